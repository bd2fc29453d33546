// Picture-in-picture of the main window against a recording window: entering
// from a maximized window, leaving, a stored place on a monitor that is gone,
// and a step that fails half-way.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../popout/__fixtures__/fakeShell';
import { clampIntoWorkAreas, PIP_STATE_KEY } from './pipWindow';
import { usePipMode } from './usePipMode';

const MONITOR = {
  name: 'Screen',
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
  scaleFactor: 1,
};

let shell: FakeShell;
function window_(state: { maximized?: boolean; onTop?: boolean } = {}) {
  shell.answers.set('plugin:window|is_maximized', state.maximized ?? false);
  shell.answers.set('plugin:window|is_always_on_top', state.onTop ?? false);
  shell.answers.set('plugin:window|inner_size', { width: 1000, height: 700 });
  shell.answers.set('plugin:window|outer_size', { width: 1000, height: 730 });
  shell.answers.set('plugin:window|outer_position', { x: 100, y: 50 });
  shell.answers.set('plugin:window|scale_factor', 1);
  shell.answers.set('plugin:window|current_monitor', MONITOR);
  shell.answers.set('plugin:window|available_monitors', [MONITOR]);
  shell.answers.set('mpv_get_property', 1.5);
}
/** What changed the window, in order, without the reads. */
const changes = () =>
  shell.log
    .filter(([name]) => !/\|(is_|inner_|outer_|scale_|current_|available_)/.test(name) && name !== 'mpv_get_property')
    .map(([name, args]) => {
      const { label: _label, ...rest } = (args ?? {}) as Record<string, unknown>;
      return [name.replace('plugin:window|', ''), rest];
    });
const logical = (data: object) => ({ value: { type: 'Logical', data } });

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
  localStorage.clear();
});
afterEach(() => {
  shell.remove();
  vi.useRealTimers();
});

async function toggled(hook: { current: ReturnType<typeof usePipMode> }) {
  await act(async () => {
    const done = hook.current.togglePip();
    await vi.advanceTimersByTimeAsync(100);
    await done;
  });
}

describe('usePipMode', () => {
  it('shrinks a maximized window into the corner tile, then gives it back maximized', async () => {
    window_({ maximized: true });
    const { result } = renderHook(() => usePipMode('fit'));
    await toggled(result);
    expect(result.current.pipMode).toBe(true);
    expect(changes()).toEqual([
      ['unmaximize', {}],
      ['set_min_size', logical({ width: 360, height: 203 })],
      ['set_always_on_top', { value: true }],
      ['set_size', logical({ width: 480, height: 270 })],
      // The monitor's bottom-right corner, 24 in and 56 up.
      ['set_position', logical({ x: 1920 - 480 - 24, y: 1080 - 270 - 56 })],
      ['set_pip_aspect_lock', { ratio: 1.5 }],
    ]);
    const unmaximizedAt = shell.log.findIndex(([name]) => name.endsWith('unmaximize'));
    expect(unmaximizedAt).toBeGreaterThan(-1);

    shell.log.length = 0;
    shell.answers.set('plugin:window|inner_size', { width: 512.4, height: 288.2 });
    shell.answers.set('plugin:window|outer_position', { x: 1300.6, y: 700 });
    await toggled(result);
    expect(result.current.pipMode).toBe(false);
    expect(changes()).toEqual([
      ['set_pip_aspect_lock', { ratio: null }],
      ['set_min_size', logical({ width: 400, height: 300 })],
      ['set_always_on_top', { value: false }],
      ['maximize', {}],
    ]);
    expect(JSON.parse(localStorage.getItem(PIP_STATE_KEY) ?? 'null')).toEqual({ x: 1301, y: 700, width: 512, height: 288 });
  });

  it('waits 50 ms after unmaximizing before it resizes', async () => {
    window_({ maximized: true });
    const { result } = renderHook(() => usePipMode('16:9'));
    let done: Promise<void> = Promise.resolve();
    await act(async () => {
      done = result.current.togglePip();
      await vi.advanceTimersByTimeAsync(49);
    });
    expect(changes().map(([name]) => name)).toEqual(['unmaximize']);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
      await done;
    });
    expect(changes().at(-1)).toEqual(['set_pip_aspect_lock', { ratio: 16 / 9 }]);
  });

  it('puts a normal window back at its size and place', async () => {
    window_({ onTop: true });
    const { result } = renderHook(() => usePipMode('stretch'));
    await toggled(result);
    // Not maximized: the tile goes to the window's own corner; stretch locks nothing.
    expect(changes().slice(-2)).toEqual([
      ['set_position', logical({ x: 100 + 1000 - 480 - 24, y: 50 + 730 - 270 - 56 })],
      ['set_pip_aspect_lock', { ratio: null }],
    ]);
    shell.log.length = 0;
    await act(() => result.current.exitPip());
    expect(changes().slice(2)).toEqual([
      ['set_always_on_top', { value: true }],
      ['set_size', logical({ width: 1000, height: 700 })],
      ['set_position', logical({ x: 100, y: 50 })],
    ]);
  });

  it('brings a stored place on a monitor that is gone back onto a present one', async () => {
    window_();
    localStorage.setItem(PIP_STATE_KEY, JSON.stringify({ x: 3000, y: 400, width: 400, height: 225 }));
    const { result } = renderHook(() => usePipMode('fill'));
    await toggled(result);
    expect(changes()).toContainEqual(['set_size', logical({ width: 400, height: 225 })]);
    expect(changes()).toContainEqual(['set_position', logical({ x: 1920 - 400, y: 400 })]);
  });

  it('undoes what it changed when a step fails, and stays out of PiP', async () => {
    window_({ maximized: true, onTop: false });
    shell.answers.set('plugin:window|set_size', new Error('set_size: width must be from 1'));
    const { result } = renderHook(() => usePipMode('fit'));
    await toggled(result);
    expect(result.current.pipMode).toBe(false);
    expect(changes()).toEqual([
      ['unmaximize', {}],
      ['set_min_size', logical({ width: 360, height: 203 })],
      ['set_always_on_top', { value: true }],
      ['set_size', logical({ width: 480, height: 270 })],
      ['set_always_on_top', { value: false }],
      ['set_min_size', logical({ width: 400, height: 300 })],
      ['maximize', {}],
    ]);
  });

  it('follows a change of the aspect mode while in PiP', async () => {
    window_();
    const { result, rerender } = renderHook(({ mode }) => usePipMode(mode), { initialProps: { mode: 'fit' } });
    await toggled(result);
    shell.log.length = 0;
    rerender({ mode: '4:3' });
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(changes()).toEqual([['set_pip_aspect_lock', { ratio: 4 / 3 }]]);
  });

  it('shows the controls for 1000 ms after activity', async () => {
    const { result } = renderHook(() => usePipMode('fit'));
    act(() => result.current.showPipControls());
    expect(result.current.pipControlsVisible).toBe(true);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(result.current.pipControlsVisible).toBe(false);
  });
});

describe('clampIntoWorkAreas', () => {
  const areas = [{ x: 0, y: 0, width: 1920, height: 1040 }, { x: 1920, y: 0, width: 1280, height: 1024 }];
  it.each([
    [{ x: 100, y: 100 }, { x: 100, y: 100 }],
    [{ x: 2500, y: 300 }, { x: 2500, y: 300 }],
    [{ x: 4000, y: 300 }, { x: 1920 + 1280 - 480, y: 300 }],
    [{ x: -900, y: -900 }, { x: 0, y: 0 }],
  ])('puts a tile at %o at %o', (at, expected) => {
    expect(clampIntoWorkAreas({ ...at, width: 480, height: 270 }, areas)).toEqual(expected);
  });
});
