import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const spatial = vi.hoisted(() => ({ navigate: vi.fn() }));
vi.mock('../../spatial', () => ({ spatialNavigate: spatial.navigate, dropOffscreenFocus: vi.fn() }));
const bridge = vi.hoisted(() => ({
  handlers: new Map<string, (payload: unknown) => void>(),
  connected: [] as unknown[],
}));
vi.mock('../../bridge', () => ({
  listenAll: (list: [string, (payload: unknown) => void][]) => {
    list.forEach(([name, handler]) => bridge.handlers.set(name, handler));
    return { stop: () => bridge.handlers.clear(), registered: Promise.resolve(true) };
  },
  invoke: vi.fn(async (cmd: string) => (cmd === 'get_connected_gamepads' ? bridge.connected : false)),
}));

import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { resetDebounceForTests } from './actions';
import { buttonName, hatDirection, type PadLike } from './poller';
import { clearModifiers } from './resolve';
import { resetControllerStateForTests } from './state';
import { startControllerInput } from './useControllerInput';

const NATIVE = 'DualSense Wireless Controller (HID 054c:0ce6)';
const BROWSER = 'Sony Interactive Entertainment DualSense Wireless Controller';

function pad(id: string, pressed: number[] = [], axes: number[] = [0, 0, 0, 0]): PadLike {
  const buttons = Array.from({ length: 18 }, (_, i) => ({ pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 }));
  return { index: 0, id, mapping: 'standard', connected: true, buttons, axes };
}

let pads: (PadLike | null)[] = [];
let frames: FrameRequestCallback[] = [];
let stop: () => void = () => undefined;

function frame(): void {
  const due = frames;
  frames = [];
  due.forEach((callback) => callback(performance.now()));
}

async function start(connected: unknown[]): Promise<void> {
  bridge.connected = connected;
  stop = startControllerInput();
  await vi.waitFor(() => expect(bridge.handlers.size).toBeGreaterThan(0));
  await Promise.resolve();
  await Promise.resolve();
}

beforeEach(() => {
  resetDebounceForTests();
  resetControllerStateForTests();
  clearModifiers();
  spatial.navigate.mockReset();
  pads = [];
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
  Object.defineProperty(navigator, 'getGamepads', { value: () => pads, configurable: true });
  useSettingsStore.setState({ controllerEnabled: true } as never);
});

afterEach(() => {
  bridge.handlers.get('zelmo://gamepad-status')?.({ gamepads: [] });
  stop();
  vi.unstubAllGlobals();
  useSettingsStore.setState({ controllerEnabled: false } as never);
});

describe('a pad seen by the desktop and by the web view', () => {
  it('acts once per press, through the desktop event', async () => {
    await start([{ id: 0, name: NATIVE, is_connected: true, uuid: 'u' }]);
    const native = bridge.handlers.get('zelmo://gamepad')!;
    for (let i = 0; i < 3; i += 1) {
      native({ action: 'south', button: 'Cross', pressed: true, gamepad_id: 0, gamepad_name: NATIVE });
      // The web view's poll may see the press later than the desktop, past the debounce.
      await new Promise((resolve) => setTimeout(resolve, 70));
      pads = [pad(BROWSER, [0])];
      frame();
      native({ action: 'south', button: 'Cross', pressed: false, gamepad_id: 0, gamepad_name: NATIVE });
      pads = [pad(BROWSER)];
      frame();
      await new Promise((resolve) => setTimeout(resolve, 70));
    }
    expect(spatial.navigate.mock.calls).toEqual([['select'], ['select'], ['select']]);
  });

  it('a browser pad whose name the desktop reported is claimed even before the list arrives', async () => {
    await start([]);
    bridge.handlers.get('zelmo://gamepad')!({ action: 'east', button: 'Circle', pressed: false, gamepad_name: NATIVE });
    pads = [pad(BROWSER, [0])];
    frame();
    expect(spatial.navigate).not.toHaveBeenCalled();
  });

  it('a browser-only pad acts when the desktop lists none', async () => {
    await start([]);
    pads = [pad('Generic USB Joystick', [0])];
    frame();
    pads = [pad('Generic USB Joystick', [])];
    frame();
    pads = [pad('Generic USB Joystick', [13])];
    frame();
    expect(spatial.navigate.mock.calls).toEqual([['select'], ['down']]);
  });

  it('a browser pad acts again once the desktop reports its pads gone', async () => {
    await start([{ id: 0, name: 'Xbox Wireless Controller', is_connected: true, uuid: 'u' }]);
    pads = [pad('Generic USB Joystick', [0])];
    frame();
    expect(spatial.navigate).not.toHaveBeenCalled();
    bridge.handlers.get('zelmo://gamepad-status')!({ gamepads: [] });
    pads = [pad('Generic USB Joystick', [])];
    frame();
    pads = [pad('Generic USB Joystick', [0])];
    frame();
    expect(spatial.navigate).toHaveBeenCalledWith('select');
  });
});

describe('the window in the background', () => {
  it('pads act only while the desktop says the window has the focus, unless background listening is on', async () => {
    await start([]);
    const native = bridge.handlers.get('zelmo://gamepad')!;
    const focus = bridge.handlers.get('zelmo://window-focus')!;
    focus(false);
    native({ action: 'south', pressed: true, gamepad_name: 'Pad' });
    expect(spatial.navigate).not.toHaveBeenCalled();
    useSettingsStore.setState({ controllerBackgroundListening: true } as never);
    try {
      native({ action: 'east', pressed: true, gamepad_name: 'Pad' });
      expect(spatial.navigate).toHaveBeenCalledWith('back');
    } finally {
      useSettingsStore.setState({ controllerBackgroundListening: false } as never);
      focus(true);
    }
  });
});

describe('button tables', () => {
  it.each([
    [0, false, 'south'],
    [0, true, 'west'],
    [1, true, 'south'],
    [12, false, 'dpad_up'],
    [14, true, 'dpad_up'],
    [20, false, 'button_20'],
  ])('index %i (PlayStation order %s) is %s', (index, playStation, wanted) => {
    expect(buttonName(index, playStation)).toBe(wanted);
  });

  it.each([
    [-1, 'dpad_up'],
    [-0.43, 'dpad_right'],
    [0.14, 'dpad_down'],
    [0.71, 'dpad_left'],
    [0.4, undefined],
    [1.2, undefined],
  ])('hat value %f reads as %s', (value, wanted) => {
    expect(hatDirection(value)).toBe(wanted);
  });
});
