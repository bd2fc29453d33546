import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useViewState } from './useViewState';

describe('the controls hiding by themselves', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useSettingsStore.setState({ overlayAutohideTimer: 5, overlayOnClickOnly: false });
  });
  afterEach(() => vi.useRealTimers());

  const start = (playing = true) => renderHook(({ playing: p }) => useViewState({ playing: p }), { initialProps: { playing } });
  const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  it('hide 5 s after the last mouse move while playing full-window', () => {
    const { result } = start();
    act(() => result.current.handleMouseMove());
    wait(4000);
    act(() => result.current.handleMouseMove());
    wait(4900);
    expect(result.current.showControls).toBe(true);
    wait(200);
    expect(result.current.showControls).toBe(false);
    act(() => result.current.handleMouseMove());
    expect(result.current.showControls).toBe(true);
  });

  it('stay while the pointer rests on the bar, and go once it leaves', () => {
    const { result } = start();
    act(() => result.current.handleMouseMove());
    result.current.controlsHoveredRef.current = true;
    wait(20_000);
    expect(result.current.showControls).toBe(true);
    result.current.controlsHoveredRef.current = false;
    wait(5100);
    expect(result.current.showControls).toBe(false);
  });

  it('never hide with the strip open, in another view, or while nothing plays', () => {
    const { result, rerender } = start();
    act(() => result.current.commit({ ...result.current.nav, categoriesOpen: true }));
    wait(20_000);
    expect(result.current.showControls).toBe(true);
    act(() => result.current.commit({ ...result.current.nav, categoriesOpen: false, activeView: 'guide' }));
    wait(20_000);
    expect(result.current.showControls).toBe(true);
    act(() => result.current.commit({ ...result.current.nav, activeView: 'none' }));
    rerender({ playing: false });
    wait(20_000);
    expect(result.current.showControls).toBe(true);
    // Hidden while playing, then shown again the moment playback pauses.
    rerender({ playing: true });
    wait(5100);
    expect(result.current.showControls).toBe(false);
    rerender({ playing: false });
    expect(result.current.showControls).toBe(true);
  });

  it('with click-only controls a click on the video toggles them and a mouse move does nothing', () => {
    useSettingsStore.setState({ overlayOnClickOnly: true });
    const { result } = start();
    wait(20_000);
    expect(result.current.showControls).toBe(true);
    act(() => result.current.handleVideoClick());
    expect(result.current.showControls).toBe(false);
    act(() => result.current.handleMouseMove());
    expect(result.current.showControls).toBe(false);
    act(() => result.current.handleVideoClick());
    expect(result.current.showControls).toBe(true);
  });
});
