import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const spatial = vi.hoisted(() => ({ navigate: vi.fn(), dropOffscreen: vi.fn() }));
vi.mock('../../spatial', () => ({ spatialNavigate: spatial.navigate, dropOffscreenFocus: spatial.dropOffscreen }));

import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { isRemoteLastSource, resetDebounceForTests } from './actions';
import { handleNativeButton } from './native';
import { handlePhoneNavMessage } from './phone';
import { clearModifiers, repeatSchedule, stopAllHolds } from './resolve';
import { stickScrollAmount } from './scroll';
import { resetControllerStateForTests } from './state';

const events: { name: string; detail: unknown }[] = [];
const NAMES = [
  'zelmo:gamepad-channel-step', 'zelmo:gamepad-toggle-overlay', 'zelmo:gamepad-open-subtitles', 'zelmo:navigate-view',
  'zelmo:remote-text-input', 'zelmo:remote-search-query', 'zelmo:gamepad-seek',
];
const record = (event: Event) => events.push({ name: event.type, detail: (event as CustomEvent).detail });

const press = (action: string, pressed = true, name = 'Xbox Controller') =>
  handleNativeButton({ action, button: action, pressed, gamepad_id: 0, gamepad_name: name });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  resetDebounceForTests();
  resetControllerStateForTests();
  clearModifiers();
  spatial.navigate.mockReset();
  events.length = 0;
  NAMES.forEach((name) => window.addEventListener(name, record));
  useSettingsStore.setState({ controllerEnabled: true } as never);
});

afterEach(() => {
  stopAllHolds();
  NAMES.forEach((name) => window.removeEventListener(name, record));
  useSettingsStore.setState({ controllerEnabled: false } as never);
  vi.useRealTimers();
});

describe('mappings and chords', () => {
  it('a held bumper turns west into the overlay toggle, and the bumper alone steps the channel', () => {
    press('left_bumper');
    expect(events).toEqual([{ name: 'zelmo:gamepad-channel-step', detail: { step: -1 } }]);
    press('west');
    expect(events[1].name).toBe('zelmo:gamepad-toggle-overlay');
    press('west', false);
    press('left_bumper', false);
    vi.advanceTimersByTime(100);
    press('west');
    expect(events[2].name).toBe('zelmo:gamepad-open-subtitles');
  });

  it('the modifier pressed last decides the chord', () => {
    press('left_trigger');
    vi.advanceTimersByTime(100);
    press('left_bumper');
    press('east');
    expect(events.at(-1)).toEqual({ name: 'zelmo:navigate-view', detail: { view: 'movies' } });
  });

  it('a stored mapping lies over the defaults without losing the others', () => {
    useSettingsStore.setState({ controllerMappings: { south: 'play_pause' } } as never);
    try {
      press('dpad_up');
      expect(spatial.navigate).toHaveBeenCalledWith('up');
    } finally {
      useSettingsStore.setState({ controllerMappings: {} } as never);
    }
  });

  it('with controller navigation off pads move nothing but phones still do', () => {
    useSettingsStore.setState({ controllerEnabled: false } as never);
    press('dpad_down');
    vi.advanceTimersByTime(1000);
    expect(spatial.navigate).not.toHaveBeenCalled();
    handlePhoneNavMessage({ type: 'nav', key: 'down' });
    expect(spatial.navigate).toHaveBeenCalledWith('down');
  });
});

describe('hold-repeat and debounce', () => {
  it('a held d-pad acts at 0, 350, 555, 745, 920 ms, then every 60 ms, and stops on release', () => {
    const times: number[] = [];
    spatial.navigate.mockImplementation(() => times.push(Date.now() - 1_000_000));
    press('dpad_down');
    vi.advanceTimersByTime(3000);
    expect(times.slice(0, 5)).toEqual([0, 350, 555, 745, 920]);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    expect(gaps.slice(-10)).toEqual(Array(10).fill(60));
    press('dpad_down', false);
    const count = times.length;
    vi.advanceTimersByTime(1000);
    expect(times.length).toBe(count);
  });

  it('two presses within 60 ms act once; after 60 ms again', () => {
    press('south');
    press('south', false);
    vi.advanceTimersByTime(59);
    press('south');
    expect(spatial.navigate).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    press('south');
    expect(spatial.navigate).toHaveBeenCalledTimes(2);
  });

  it('a left-stick event from the desktop starts no local repeat', () => {
    handleNativeButton({ action: 'dpad_up', button: 'LeftStickUp', pressed: true, gamepad_name: 'Pad' });
    vi.advanceTimersByTime(2000);
    expect(spatial.navigate).toHaveBeenCalledTimes(1);
  });

  it.each([
    [220, { first: 220, step: 15, floor: 60 }],
    [20, { first: 40, step: 5, floor: 11 }],
  ])('the repeat schedule for an interval of %i ms', (interval, wanted) => {
    expect(repeatSchedule(interval)).toEqual(wanted);
  });
});

describe('right-stick scrolling', () => {
  it.each([
    [0.45, 0],
    [1.0, 22],
    [-1.0, -22],
    [0.2, 0],
  ])('%f with dead zone 0.45 scrolls %f px', (value, px) => {
    expect(stickScrollAmount(value, 0.45)).toBeCloseTo(px, 6);
  });

  it('follows the curve in between', () => {
    expect(stickScrollAmount(0.725, 0.45)).toBeCloseTo(Math.pow(0.5, 1.6) * 22, 6);
  });
});

describe('the phone', () => {
  it('nav goes to the focus engine and openView to the shell', () => {
    handlePhoneNavMessage({ type: 'nav', key: 'left' });
    expect(spatial.navigate).toHaveBeenCalledWith('left');
    handlePhoneNavMessage({ type: 'openView', view: 'movies' });
    expect(events).toEqual([{ name: 'zelmo:navigate-view', detail: { view: 'movies' } }]);
    expect(isRemoteLastSource()).toBe(true);
  });

  it('after the phone back the last source is the controller', () => {
    handlePhoneNavMessage({ type: 'nav', key: 'up' });
    handlePhoneNavMessage({ type: 'button', action: 'back' });
    expect(spatial.navigate).toHaveBeenLastCalledWith('back');
    expect(window.__zelmoLastNavSource).toBe('controller');
  });

  it('text and search messages carry only texts and true flags', () => {
    handlePhoneNavMessage({ type: 'textInput', fieldId: 'f1', text: 5, commit: 'true', cancel: true });
    handlePhoneNavMessage({ type: 'searchQuery', query: 'news', commit: true });
    expect(events).toEqual([
      { name: 'zelmo:remote-text-input', detail: { fieldId: 'f1', text: '', commit: false, cancel: true } },
      { name: 'zelmo:remote-search-query', detail: { query: 'news', commit: true } },
    ]);
  });

  it('an unknown key or a null message does nothing', () => {
    handlePhoneNavMessage(null);
    handlePhoneNavMessage({ type: 'nav', key: 'sideways' });
    expect(spatial.navigate).not.toHaveBeenCalled();
  });
});
