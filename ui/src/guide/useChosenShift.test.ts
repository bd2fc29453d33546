import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useChosenShift } from './useChosenShift';

// A save that waits until the test lets it end.
function slowSaves() {
  const calls: number[] = [];
  const ends: Array<() => void> = [];
  const apply = (_source: string, hours: number) =>
    new Promise<void>((resolve) => {
      calls.push(hours);
      ends.push(resolve);
    });
  return { apply, calls, endNext: async () => act(async () => ends.shift()?.()) };
}

describe('useChosenShift', () => {
  it('keeps quick choices in order while an earlier save lands and the stored value moves', async () => {
    const saves = slowSaves();
    const { result, rerender } = renderHook(({ stored }) => useChosenShift('lv', stored, saves.apply), {
      initialProps: { stored: -3 },
    });
    expect(result.current[0]).toBe(-3);
    // Three clicks up, each from the value shown.
    for (let i = 0; i < 3; i += 1) act(() => result.current[1](result.current[0] + 1));
    expect(result.current[0]).toBe(0);
    await act(async () => {});
    expect(saves.calls).toEqual([-2]);
    // The first save lands and the stored value reads -2: the last choice stays on screen.
    await saves.endNext();
    rerender({ stored: -2 });
    expect(result.current[0]).toBe(0);
    await saves.endNext();
    await saves.endNext();
    rerender({ stored: 0 });
    expect(result.current[0]).toBe(0);
    // One save at a time, in the order chosen: the last one stored is the last choice.
    expect(saves.calls).toEqual([-2, -1, 0]);
  });

  it('shows the stored value again after a failed save, and a value changed elsewhere once nothing is saving', async () => {
    const { result, rerender } = renderHook(({ stored }) => useChosenShift('lv', stored, () => Promise.reject(new Error('no disk'))), {
      initialProps: { stored: 2 },
    });
    await act(async () => result.current[1](5));
    expect(result.current[0]).toBe(2);
    rerender({ stored: 4 });
    expect(result.current[0]).toBe(4);
  });

  it('clamps to twelve hours either way and ignores choices without a source', () => {
    const calls: number[] = [];
    const apply = async (_source: string, hours: number) => void calls.push(hours);
    const { result } = renderHook(() => useChosenShift('lv', 0, apply));
    act(() => result.current[1](40));
    expect(result.current[0]).toBe(12);
    const none = renderHook(() => useChosenShift(null, 0, apply));
    act(() => none.result.current[1](3));
    expect(none.result.current[0]).toBe(0);
  });
});
