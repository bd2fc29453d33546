// The picture-in-picture bar: its seek row only where seeking means something,
// and each control calling its one operation.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { PipMediaBar, type PipMediaBarProps } from './PipMediaBar';

afterEach(cleanup);

function show(patch: Partial<PipMediaBarProps>) {
  const props: PipMediaBarProps = {
    visible: true, playing: true, muted: false, volume: 60, position: 30, duration: 120, isVod: true, timeshiftState: null, aspectRatio: 'fit',
    onTogglePlay: vi.fn(), onToggleMute: vi.fn(), onVolumeChange: vi.fn(), onSeek: vi.fn(), onExitPip: vi.fn(), onSetAspectRatio: vi.fn(),
    ...patch,
  };
  const view = render(<PipMediaBar {...props} />);
  const line = view.container.querySelector('.now-playing-seek') as HTMLElement | null;
  if (line !== null) line.getBoundingClientRect = () => ({ left: 0, width: 200, top: 0, height: 6, right: 200, bottom: 6, x: 0, y: 0, toJSON: () => ({}) });
  return { props, line };
}

describe('PipMediaBar', () => {
  it.each([
    ['an on-demand item of known length', { isVod: true, duration: 120 }, ['0:30', '1:30'], 60],
    ['a time-shift cache', { isVod: false, timeshiftState: { cacheStart: 100, cacheEnd: 160, cachedDuration: 60, timePos: 140, behindLive: 20 } }, ['0:40', '0:20'], 130],
  ] as const)('seeks over %s', (_name, patch, labels, target) => {
    const { props, line } = show(patch);
    expect(screen.getByText(labels[0])).toBeTruthy();
    expect(screen.getByText(labels[1])).toBeTruthy();
    fireEvent.pointerDown(line!, { clientX: 100, pointerId: 1 });
    fireEvent.pointerUp(line!, { clientX: 100, pointerId: 1 });
    expect(props.onSeek).toHaveBeenCalledWith(target);
  });

  it.each([
    ['a live channel without a cache', { isVod: false, timeshiftState: null }],
    ['an on-demand item of unknown length', { isVod: true, duration: 0 }],
  ])('has no seek row for %s', (_name, patch) => {
    expect(show(patch).line).toBeNull();
  });

  it('calls one operation per control', () => {
    const { props } = show({ playing: false });
    fireEvent.click(screen.getByRole('button', { name: 'Play' }));
    fireEvent.click(screen.getByRole('button', { name: 'Exit Picture-in-Picture' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mute (M)' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '25' } });
    expect(props.onTogglePlay).toHaveBeenCalledTimes(1);
    expect(props.onExitPip).toHaveBeenCalledTimes(1);
    expect(props.onToggleMute).toHaveBeenCalledTimes(1);
    expect(props.onVolumeChange).toHaveBeenCalledWith(25);
    expect(screen.getByTitle('Aspect Ratio: Fit')).toBeTruthy();
  });
});
