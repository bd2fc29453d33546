// The control pill: its title, its fading after 2000 ms of no activity, a
// drag that keeps it 10 px inside the page, and its controls.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../../i18n';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { PopoutControlPill } from './PopoutControlPill';
import { pillPosition } from './popoutPill';
import type { PopoutPlayer } from './usePopoutPlayer';

function fakePopout(overrides: Partial<PopoutPlayer> = {}): PopoutPlayer {
  const action = () => vi.fn(async () => undefined);
  return {
    isOpen: true,
    content: { type: 'channel', channel: { stream_id: '1', name: 'News 24', source_id: 's', direct_url: 'http://127.0.0.1:9/1.ts' } },
    isLoading: false,
    openPopout: action(),
    swapChannel: action(),
    swapVod: action(),
    closePopout: action(),
    togglePause: action(),
    stopPlayback: action(),
    toggleFullscreen: action(),
    setPopoutVolume: action(),
    setPopoutMuted: action(),
    seekPopout: action(),
    ...overrides,
  };
}

const pill = () => screen.getByRole('group', { name: 'Popout Player' });

beforeAll(() => i18nSetup());
beforeEach(() => {
  vi.useFakeTimers();
  useSettingsStore.setState({ popoutAlwaysOnTop: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('pillPosition', () => {
  it.each([
    [{ x: 300, y: 200 }, { x: 280, y: 180 }],
    [{ x: 0, y: 0 }, { x: 10, y: 10 }],
    [{ x: 5000, y: 5000 }, { x: 1000 - 240 - 10, y: 800 - 100 - 10 }],
  ])('puts the pill for a pointer at %o at %o', (pointer, expected) => {
    expect(pillPosition(pointer, { x: 20, y: 20 }, { width: 240, height: 100 }, { width: 1000, height: 800 })).toEqual(expected);
  });
});

describe('PopoutControlPill', () => {
  it('shows what plays, and nothing while no pop-out is open', () => {
    const { rerender } = render(<PopoutControlPill popout={fakePopout()} />);
    expect(pill().textContent).toContain('News 24');
    rerender(<PopoutControlPill popout={fakePopout({ content: null })} />);
    expect(pill().textContent).toContain('Popout Active');
    rerender(<PopoutControlPill popout={fakePopout({ isOpen: false })} />);
    expect(screen.queryByRole('group', { name: 'Popout Player' })).toBeNull();
  });

  it('fades 2000 ms after the last activity and comes back on pointer movement', () => {
    render(<PopoutControlPill popout={fakePopout()} />);
    act(() => vi.advanceTimersByTime(1999));
    expect(pill().className).not.toContain('popout-pill-faded');
    act(() => vi.advanceTimersByTime(1));
    expect(pill().className).toContain('popout-pill-faded');
    act(() => void fireEvent.mouseMove(window));
    expect(pill().className).not.toContain('popout-pill-faded');
    act(() => vi.advanceTimersByTime(2000));
    expect(pill().className).toContain('popout-pill-faded');
    act(() => void window.dispatchEvent(new CustomEvent('zelmo:spatial-activity')));
    expect(pill().className).not.toContain('popout-pill-faded');
  });

  it('stays while the pointer is over it', () => {
    render(<PopoutControlPill popout={fakePopout()} />);
    fireEvent.mouseEnter(pill());
    act(() => vi.advanceTimersByTime(5000));
    expect(pill().className).not.toContain('popout-pill-faded');
  });

  it('is dragged by its body, never past 10 px from the edges, and goes back to its corner after a close', () => {
    const { rerender } = render(<PopoutControlPill popout={fakePopout()} />);
    fireEvent.pointerDown(pill(), { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: -50, clientY: -50 });
    expect(pill().style.left).toBe('10px');
    expect(pill().style.top).toBe('10px');
    fireEvent.pointerMove(window, { clientX: 99999, clientY: 99999 });
    expect(pill().style.left).toBe(`${window.innerWidth - 10}px`);
    fireEvent.pointerUp(window);
    fireEvent.pointerMove(window, { clientX: 200, clientY: 200 });
    expect(pill().style.left).toBe(`${window.innerWidth - 10}px`);
    // A press on a button is that button's, not a drag.
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Stop' }), { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 300, clientY: 300 });
    expect(pill().style.left).toBe(`${window.innerWidth - 10}px`);
    rerender(<PopoutControlPill popout={fakePopout({ isOpen: false })} />);
    rerender(<PopoutControlPill popout={fakePopout()} />);
    expect(pill().style.left).toBe('');
  });

  it('sends its controls to the pop-out', () => {
    const popout = fakePopout();
    render(<PopoutControlPill popout={popout} />);
    fireEvent.click(screen.getByRole('button', { name: 'Play / Pause' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mute (M)' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '35' } });
    fireEvent.click(screen.getByRole('button', { name: 'Close popout' }));
    expect(popout.togglePause).toHaveBeenCalledOnce();
    expect(popout.stopPlayback).toHaveBeenCalledOnce();
    expect(popout.setPopoutMuted).toHaveBeenCalledWith(true);
    expect(popout.setPopoutVolume).toHaveBeenCalledWith(35);
    expect(popout.closePopout).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole('button', { name: 'Enable Always on top' }));
    expect(useSettingsStore.getState().popoutAlwaysOnTop).toBe(true);
    expect(screen.getByRole('button', { name: 'Disable Always on top' })).toBeTruthy();
  });
});
