// The preview's mini bar over a fake player: the time-shift seek row's
// mapping, the buttons reaching the main player's operations, mute and
// volume through the same writes as the main bar, and the wheel's steps.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { cacheSeekSeconds, useMainPlayerStatus } from '../player';
import { PreviewMiniBar, wheelVolume } from './PreviewMiniBar';

const calls = vi.hoisted(() => [] as [string, unknown?][]);
vi.mock('../player/Bridge', () => ({
  Bridge: {
    setVolume: async (volume: number) => void calls.push(['setVolume', volume]),
    toggleMute: async () => void calls.push(['toggleMute']),
  },
}));

const operations = { togglePlay: vi.fn(), stop: vi.fn(), step: vi.fn(), seek: vi.fn() };
const report = { cacheStart: 100, cacheEnd: 160, cachedDuration: 60, timePos: 130, behindLive: 30 };

beforeEach(() => {
  calls.length = 0;
  Object.values(operations).forEach((f) => f.mockClear());
  useMainPlayerStatus.setState({ ready: true, hasChannel: true, playing: true, muted: false, volume: 40, timeshift: report, operations });
});
afterEach(cleanup);

describe('the mini bar seek row', () => {
  it.each([
    [0.25, 115],
    [0, 100],
    [1, 160],
    [1.5, 160],
  ])('a click at %d of a 60 s cache from 100 seeks to %d', (fraction, seconds) => {
    expect(cacheSeekSeconds(report, fraction)).toBe(seconds);
  });

  it('maps a click on the bar into the cache and shows where the position stands', () => {
    const { container } = render(<PreviewMiniBar visible />);
    const line = container.querySelector('.now-playing-seek') as HTMLElement;
    line.getBoundingClientRect = () => ({ left: 0, width: 400, top: 0, height: 6, right: 400, bottom: 6, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(line, { clientX: 100, pointerId: 1 });
    fireEvent.pointerUp(line, { clientX: 100, pointerId: 1 });
    expect(operations.seek).toHaveBeenCalledWith(115);
    expect(screen.getByText('0:30')).toBeTruthy();
    expect(screen.getByText('−0:30')).toBeTruthy();
  });

  it('has no seek row without a usable cache', () => {
    useMainPlayerStatus.setState({ timeshift: { ...report, cachedDuration: 1 } });
    const { container } = render(<PreviewMiniBar visible />);
    expect(container.querySelector('.now-playing-seek')).toBeNull();
  });
});

describe('the mini bar buttons', () => {
  it('steps channels, pauses and stops the main player', () => {
    render(<PreviewMiniBar visible />);
    fireEvent.click(screen.getByRole('button', { name: 'Next Channel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Previous Channel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(operations.step.mock.calls).toEqual([[1], [-1]]);
    expect(operations.togglePlay).toHaveBeenCalledTimes(1);
    expect(operations.stop).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['mutes', { muted: false, volume: 40 }, [['toggleMute']]],
    ['unmutes', { muted: true, volume: 40 }, [['toggleMute']]],
    ['unmutes at volume 0 with the volume back at 100', { muted: true, volume: 0 }, [['setVolume', 100], ['toggleMute']]],
  ] as const)('the mute button %s', (_name, state, expected) => {
    useMainPlayerStatus.setState(state);
    render(<PreviewMiniBar visible />);
    fireEvent.click(screen.getByRole('button', { name: state.muted ? 'Unmute (M)' : 'Mute (M)' }));
    expect(calls).toEqual(expected);
  });

  it('writes the volume through the main bar\'s write and unmutes above 0', () => {
    useMainPlayerStatus.setState({ muted: true });
    render(<PreviewMiniBar visible />);
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '70' } });
    expect(calls).toEqual([['setVolume', 70], ['toggleMute']]);
  });
});

describe('the wheel over the preview', () => {
  it.each([
    [40, -100, 45],
    [40, 100, 35],
    [98, -1, 100],
    [3, 1, 0],
    [40, 0, 40],
  ])('at volume %i a wheel of %i gives %i', (volume, delta, next) => expect(wheelVolume(volume, delta)).toBe(next));
});
