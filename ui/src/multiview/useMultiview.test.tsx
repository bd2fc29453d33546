// The multiview hook over a recording desktop and fake timers: the canvas
// slots stopped as layouts change, the main player re-placed after a swap,
// the saved state merged and brought back, and the PiP frame's close.
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import type { SavedLayoutState } from './layoutRules';
import { MultiviewOverlay } from './MultiviewOverlay';
import { useMultiview, type MultiviewInputs } from './useMultiview';

let desktop: FakeDesktop;
const written: unknown[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  desktop = installFakeDesktop(() => null);
  written.length = 0;
  window.storage = {
    updateSettings: async (patch: Record<string, unknown>) => {
      written.push(patch.savedLayoutState);
      return { success: true };
    },
  } as unknown as Window['storage'];
  window.localStorage.clear();
  // The canvas engine, whose slots live on the desktop; the in-page engine has tests of its own.
  window.localStorage.setItem('multiviewEngineMode', 'mpv_canvas');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeDesktop();
  window.storage = undefined;
  document.body.innerHTML = '';
});

const url = (name: string) => `http://127.0.0.1:9/${name}.ts`;
const canvasCalls = () => desktop.calls.filter((call) => call.cmd.startsWith('multiview_canvas_stop')).map((call) => [call.cmd, call.args.slotId]);
const geometryCalls = () => desktop.calls.filter((call) => call.cmd === 'mpv_set_geometry');
const clearCalls = () => desktop.calls.splice(0);

const inputs = (more: Partial<MultiviewInputs> = {}): MultiviewInputs => ({
  persist: false, reopenLastOnStartup: false, savedLayoutState: null, settingsLoaded: true, mainReady: true, fullView: true, ...more,
});

function start(more: Partial<MultiviewInputs> = {}) {
  return renderHook((props: MultiviewInputs) => useMultiview(props), { initialProps: inputs(more) });
}

function fillGrid(hook: ReturnType<typeof start>) {
  act(() => hook.result.current.switchLayout('2x2'));
  act(() => {
    for (const id of [2, 3, 4]) hook.result.current.sendToSlot(id, `Ch ${id}`, url(`ch${id}`), 'Home');
  });
  act(() => void vi.advanceTimersByTime(1000));
}

describe('layout switches', () => {
  it('stop the slots a layout no longer shows, and all of them for main', () => {
    const hook = start();
    expect(canvasCalls()).toEqual([['multiview_canvas_stop_all', undefined]]);
    fillGrid(hook);
    clearCalls();
    act(() => hook.result.current.switchLayout('pip'));
    expect(canvasCalls()).toEqual([['multiview_canvas_stop', 3], ['multiview_canvas_stop', 4]]);
    expect(hook.result.current.slots.map((slot) => slot.active)).toEqual([true, false, false]);
    expect(hook.result.current.visibleSlots).toEqual([2]);
    clearCalls();
    act(() => hook.result.current.switchLayout('main'));
    expect(canvasCalls()).toEqual([['multiview_canvas_stop_all', undefined]]);
    expect(hook.result.current.slots.every((slot) => !slot.active && slot.channelUrl === null)).toBe(true);
  });

  it('place the main player now and once more 100 ms later, in the full player view only', () => {
    const hook = start();
    clearCalls();
    act(() => hook.result.current.switchLayout('2x2'));
    expect(geometryCalls()).toHaveLength(1);
    act(() => void vi.advanceTimersByTime(100));
    expect(geometryCalls()).toHaveLength(2);
    hook.rerender(inputs({ fullView: false }));
    clearCalls();
    act(() => hook.result.current.switchLayout('bigbottom'));
    act(() => void vi.advanceTimersByTime(200));
    expect(geometryCalls()).toHaveLength(0);
  });
});

describe('a swap with the main player', () => {
  function placeholder() {
    const element = document.createElement('div');
    element.className = 'layout-mpv-placeholder';
    element.getBoundingClientRect = () => ({ left: 0, top: 44, width: 800, height: 450, right: 800, bottom: 494, x: 0, y: 44, toJSON: () => ({}) });
    document.body.append(element);
  }

  it('loads the viewer into the main player, hands the main channel to the slot and re-places the main player over 3 s', () => {
    placeholder();
    const load = vi.fn();
    const hook = start({ onLoadMainChannel: load });
    fillGrid(hook);
    act(() => hook.result.current.notifyMainLoaded('Main', url('main'), 'Home'));
    clearCalls();
    act(() => hook.result.current.swapWithMain(3));
    expect(load).toHaveBeenCalledWith('Ch 3', url('ch3'), 'Home');
    expect(hook.result.current.mainChannel).toEqual({ channelName: 'Ch 3', channelUrl: url('ch3'), sourceName: 'Home' });
    expect(hook.result.current.slots[1]).toEqual({ id: 3, channelName: 'Main', channelUrl: url('main'), sourceName: 'Home', active: true });
    expect(canvasCalls()).toEqual([]);
    const placedAt: number[] = [];
    let seen = geometryCalls().length;
    expect(seen).toBe(1);
    for (let ms = 1; ms <= 3100; ms += 1) {
      act(() => void vi.advanceTimersByTime(1));
      if (geometryCalls().length > seen) placedAt.push(ms);
      seen = geometryCalls().length;
    }
    expect(placedAt).toEqual([300, 900, 1800, 3000]);
    expect(geometryCalls()[0].args).toEqual({ x: 0, y: 44, width: 800, height: 450 });
  });

  it('into an empty main player leaves the slot empty and stops its canvas', () => {
    const load = vi.fn();
    const hook = start({ onLoadMainChannel: load });
    fillGrid(hook);
    clearCalls();
    act(() => hook.result.current.swapWithMain(2));
    expect(load).toHaveBeenCalledWith('Ch 2', url('ch2'), 'Home');
    expect(canvasCalls()).toEqual([['multiview_canvas_stop', 2]]);
    expect(hook.result.current.slots[0]).toEqual({ id: 2, channelName: null, channelUrl: null, sourceName: null, active: false });
  });

  it('loads the address itself when the shell gives no loader', () => {
    const hook = start();
    fillGrid(hook);
    clearCalls();
    act(() => hook.result.current.swapWithMain(4));
    expect(desktop.calls.find((call) => call.cmd === 'mpv_load')?.args).toEqual({ url: url('ch4') });
  });
});

describe('reloading a viewer', () => {
  it('clears it and plays it again 150 ms later', () => {
    const hook = start();
    fillGrid(hook);
    act(() => hook.result.current.reloadSlot(2));
    expect(hook.result.current.slots[0]).toMatchObject({ active: false, channelUrl: null, channelName: 'Ch 2' });
    act(() => void vi.advanceTimersByTime(149));
    expect(hook.result.current.slots[0].active).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(hook.result.current.slots[0]).toMatchObject({ active: true, channelUrl: url('ch2') });
  });
});

const savedGrid: SavedLayoutState = {
  layout: '2x2',
  engineMode: 'mpv_canvas',
  mainChannel: { channelName: 'Main', channelUrl: url('main'), sourceName: 'Home' },
  slots: [2, 3, 4].map((id) => ({ id: id as 2 | 3 | 4, channelName: `Ch ${id}`, channelUrl: url(`ch${id}`), sourceName: 'Home', active: true })),
};

describe('persistence', () => {
  it('saves a merge that keeps the channels a layout change cleared', () => {
    const hook = start({ persist: true });
    fillGrid(hook);
    act(() => hook.result.current.switchLayout('pip'));
    const last = written.at(-1) as SavedLayoutState;
    expect(last.layout).toBe('pip');
    expect(last.slots.map((slot) => [slot.id, slot.channelName, slot.active])).toEqual([[2, 'Ch 2', true], [3, 'Ch 3', true], [4, 'Ch 4', true]]);
    expect(useSettingsStore.getState().savedLayoutState).toEqual(last);
  });

  it('writes nothing with persistence off', () => {
    const hook = start();
    fillGrid(hook);
    act(() => hook.result.current.switchLayout('main'));
    expect(written).toEqual([]);
  });

  it('brings the grid\'s channels back 300 ms after 2x2, main, 2x2', () => {
    const hook = start({ persist: true, savedLayoutState: savedGrid });
    fillGrid(hook);
    act(() => hook.result.current.switchLayout('main'));
    clearCalls();
    act(() => hook.result.current.switchLayout('2x2'));
    act(() => void vi.advanceTimersByTime(299));
    expect(hook.result.current.slots.some((slot) => slot.active)).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(hook.result.current.slots[0]).toMatchObject({ active: true, channelUrl: url('ch2') });
    act(() => void vi.advanceTimersByTime(400));
    expect(hook.result.current.slots.map((slot) => [slot.channelName, slot.active])).toEqual([['Ch 2', true], ['Ch 3', true], ['Ch 4', true]]);
  });

  it('restores the saved layout, main channel and viewers at start when asked to', async () => {
    const load = vi.fn();
    const hook = start({ persist: true, reopenLastOnStartup: true, savedLayoutState: savedGrid, mainReady: false, onLoadMainChannel: load });
    expect(hook.result.current.layout).toBe('main');
    hook.rerender(inputs({ persist: true, reopenLastOnStartup: true, savedLayoutState: savedGrid, mainReady: true, onLoadMainChannel: load }));
    expect(hook.result.current.layout).toBe('2x2');
    expect(hook.result.current.isRestoring).toBe(true);
    expect(desktop.calls[0].cmd).toBe('multiview_canvas_stop_all');
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    expect(load).toHaveBeenCalledWith('Main', url('main'), 'Home');
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    expect(hook.result.current.slots.filter((slot) => slot.active)).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    expect(hook.result.current.slots.every((slot) => slot.active)).toBe(true);
    await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
    expect(hook.result.current.isRestoring).toBe(false);
  });

  it('restores nothing without reopenLastOnStartup', async () => {
    const load = vi.fn();
    const hook = start({ persist: true, savedLayoutState: savedGrid, onLoadMainChannel: load });
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(hook.result.current.layout).toBe('main');
    expect(load).not.toHaveBeenCalled();
  });
});

describe('the PiP frame\'s close button', () => {
  function Screen(props: { onReady: (multiview: ReturnType<typeof useMultiview>) => void }) {
    const multiview = useMultiview(inputs());
    props.onReady(multiview);
    return <MultiviewOverlay multiview={multiview} activeView="none" withSource={false} />;
  }

  it.each([
    ['an empty slot 2 returns to main', false, 'main'],
    ['a playing slot 2 is only stopped', true, 'pip'],
  ])('%s', (_, playing, layout) => {
    let multiview!: ReturnType<typeof useMultiview>;
    render(<Screen onReady={(value) => (multiview = value)} />);
    act(() => multiview.switchLayout('pip'));
    if (playing) act(() => multiview.sendToSlot(2, 'Ch 2', url('ch2'), null));
    clearCalls();
    fireEvent.click(screen.getByRole('button', { name: 'Close and return to the main view' }));
    expect(multiview.layout).toBe(layout);
    expect(multiview.slots[0].active).toBe(false);
    expect(canvasCalls()).toContainEqual(['multiview_canvas_stop', 2]);
  });
});

describe('the viewer engine', () => {
  it('reads any stored value but the native one as the in-page engine', () => {
    window.localStorage.setItem('multiviewEngineMode', 'foo');
    expect(start().result.current.engineMode).toBe('hls');
    cleanup();
    window.localStorage.removeItem('multiviewEngineMode');
    expect(start().result.current.engineMode).toBe('hls');
  });

  it('stops the canvas slots when switched to HLS and sends the playing viewers again 300 ms later, 50 ms apart', () => {
    const hook = start({ persist: true });
    fillGrid(hook);
    clearCalls();
    written.length = 0;
    act(() => hook.result.current.setEngineMode('hls'));
    expect(canvasCalls()).toEqual([['multiview_canvas_stop_all', undefined]]);
    expect(window.localStorage.getItem('multiviewEngineMode')).toBe('hls');
    expect(written.map((state) => (state as SavedLayoutState).engineMode)).toEqual(['hls']);
    const sentAt: number[] = [];
    for (let ms = 1; ms <= 500; ms += 1) {
      const before = written.length;
      act(() => void vi.advanceTimersByTime(1));
      if (written.length > before) sentAt.push(ms);
    }
    expect(sentAt).toEqual([300, 350, 400]);
    expect(hook.result.current.slots.every((slot) => slot.active)).toBe(true);
  });

  it('sends the viewers to the canvas engine again 300 ms apart, without stopping slots that do not exist', () => {
    window.localStorage.setItem('multiviewEngineMode', 'hls');
    const hook = start({ persist: true });
    fillGrid(hook);
    clearCalls();
    written.length = 0;
    act(() => hook.result.current.setEngineMode('mpv_canvas'));
    expect(canvasCalls()).toEqual([]);
    const sentAt: number[] = [];
    for (let ms = 1; ms <= 1000; ms += 1) {
      const before = written.length;
      act(() => void vi.advanceTimersByTime(1));
      if (written.length > before) sentAt.push(ms);
    }
    expect(sentAt).toEqual([300, 600, 900]);
  });
});
