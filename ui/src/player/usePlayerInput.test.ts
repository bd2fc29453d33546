// The player's answers to the controllers' rows and the wheel, with a fake
// playback whose seeks and volume a recorder keeps.
import { cleanup, act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { emitAppEvent } from '../common/pageEvents';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { Bridge } from './Bridge';
import { wheelAction, wheelIsTheShells } from './inputRules';
import { usePlayerInput } from './usePlayerInput';

function fakePlayback(position: number, duration: number, volume: number) {
  const playback = {
    position,
    duration,
    volume,
    currentChannel: null,
    handleSeek: vi.fn((seconds: number) => void (playback.position = seconds)),
    setVolume: vi.fn((value: unknown) => void (playback.volume = Number(value))),
    handleToggleFullscreen: vi.fn(),
    handleToggleMute: vi.fn(),
    handleToggleStats: vi.fn(),
  };
  return playback;
}

afterEach(cleanup);

describe('usePlayerInput', () => {
  let sent: number[];
  beforeEach(() => {
    sent = [];
    vi.spyOn(Bridge, 'setVolume').mockImplementation(async (value) => void sent.push(Number(value)));
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, audioMaxVolume: 100 } });
  });

  it.each([
    ['+30 twice near the end stops at the duration', 3580, 3600, [30, 30], [3600, 3600]],
    ['-30 near the start stops at 0', 12, 3600, [-30], [0]],
    ['an unknown duration bounds at 999,999 s', 100, 0, [30], [130]],
  ])('a controller seek of %s', (_name, position, duration, deltas, positions) => {
    const playback = fakePlayback(position, duration, 50);
    const { rerender } = renderHook(() => usePlayerInput(playback, { playChannel: vi.fn() }));
    const seen: number[] = [];
    for (const delta of deltas) {
      act(() => emitAppEvent('zelmo:gamepad-seek', { delta }));
      seen.push(playback.position);
      rerender();
    }
    expect(seen).toEqual(positions);
  });

  it.each([
    ['98 + 5 with a maximum of 100 gives 100', 98, 5, 100, [100]],
    ['at the maximum a step up sends nothing', 100, 5, 100, []],
    ['a lower maximum bounds the step', 70, 5, 72, [72]],
    ['a step down from 3 gives 0', 3, -5, 100, [0]],
  ])('a volume step: %s', (_name, volume, delta, max, expected) => {
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, audioMaxVolume: max } });
    const playback = fakePlayback(0, 0, volume);
    renderHook(() => usePlayerInput(playback, { playChannel: vi.fn() }));
    act(() => emitAppEvent('zelmo:gamepad-volume-step', { delta }));
    expect(sent).toEqual(expected);
  });
});

describe('wheelAction', () => {
  it.each([
    ['up on a live channel is louder', -120, false, { seek: true, invert: false }, { kind: 'volume', delta: 5 }],
    ['down on a movie without wheel seeking is quieter', 120, true, { seek: false, invert: false }, { kind: 'volume', delta: -5 }],
    ['up on a movie with wheel seeking seeks forward', -120, true, { seek: true, invert: false }, { kind: 'seek', delta: 10 }],
    ['inverted, up seeks back', -120, true, { seek: true, invert: true }, { kind: 'seek', delta: -10 }],
    ['a sideways turn is nothing', 0, true, { seek: true, invert: false }, null],
  ])('%s', (_name, deltaY, onDemand, options, expected) => {
    expect(wheelAction(deltaY, onDemand, options)).toEqual(expected);
  });
});

describe('wheelIsTheShells', () => {
  function tree(overflowY: string, scrolls: boolean, inner = '<span class="target"></span>') {
    const root = document.createElement('div');
    root.innerHTML = `<div class="list" style="overflow-y: ${overflowY}">${inner}</div>`;
    const list = root.querySelector<HTMLElement>('.list')!;
    Object.defineProperty(list, 'scrollHeight', { value: scrolls ? 900 : 100 });
    Object.defineProperty(list, 'clientHeight', { value: 100 });
    document.body.append(root);
    return { root, target: root.querySelector('.target, input')! };
  }

  it.each([
    ['over the plain video', 'visible', false, undefined, true],
    ['over a list that scrolls', 'auto', true, undefined, false],
    ['over a list that fits', 'auto', false, undefined, true],
    ['over a field', 'visible', false, '<input />', false],
    ['inside an open dialog', 'visible', false, '<div role="dialog"><span class="target"></span></div>', false],
  ])('%s', (_name, overflowY, scrolls, inner, expected) => {
    const { root, target } = tree(overflowY, scrolls, inner);
    expect(wheelIsTheShells(target, root)).toBe(expected);
    root.remove();
  });
});
