import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearScrollPositions, gridScrollKey, useScrollRestore } from './useScrollRestore';

/** A scroll box whose content height the test sets, as a grid's rows arrive. */
function scrollBox(scrollHeight: number) {
  const box = { scrollTop: 0, scrollHeight, clientHeight: 500 };
  return {
    box,
    ref: { current: box as unknown as HTMLElement },
    scrollTo(top: number) {
      box.scrollTop = Math.min(top, box.scrollHeight - box.clientHeight);
    },
  };
}

const frames = (n: number) => vi.advanceTimersByTime(16 * n);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
  clearScrollPositions();
});
afterEach(() => vi.useRealTimers());

function open(box: ReturnType<typeof scrollBox>, key: string, ready = true) {
  const noSaved = vi.fn();
  const hook = renderHook(({ k, r }) => useScrollRestore(k, box.ref, r, noSaved), { initialProps: { k: key, r: ready } });
  return { hook, noSaved };
}

/** Opens a list, scrolls it to `top` and leaves it. */
function leaveAt(box: ReturnType<typeof scrollBox>, key: string, top: number) {
  const first = open(box, key);
  frames(2);
  box.scrollTo(top);
  first.hook.result.current();
  first.hook.unmount();
  box.scrollTo(0);
}

describe('useScrollRestore', () => {
  const action = gridScrollKey('movie', '5', '');

  it('names a grid by kind, category and search', () => {
    expect([action, gridScrollKey('series', null, 'dark')]).toEqual(['vod:movie:cat:5:q:', 'vod:series:all:q:dark']);
  });

  it('brings a category back to where it was left, once its rows are tall enough', () => {
    const box = scrollBox(5000);
    const first = open(box, action);
    frames(2);
    expect(first.noSaved).toHaveBeenCalledTimes(1);
    box.scrollTo(1200);
    first.hook.result.current();
    // Another category starts at its top.
    first.hook.rerender({ k: gridScrollKey('movie', '6', ''), r: true });
    frames(2);
    expect(first.noSaved).toHaveBeenCalledTimes(2);
    box.scrollTo(0);
    // Back to the first one: its rows arrive in steps.
    box.box.scrollHeight = 900;
    first.hook.rerender({ k: action, r: true });
    frames(3);
    expect(box.box.scrollTop).toBe(0);
    box.box.scrollHeight = 5000;
    frames(2);
    expect(box.box.scrollTop).toBe(1200);
    expect(first.noSaved).toHaveBeenCalledTimes(2);
  });

  it('a list left at its bottom follows the bottom as it grows', () => {
    const box = scrollBox(3000);
    leaveAt(box, action, 2500);
    box.box.scrollHeight = 4000;
    open(box, action);
    frames(1);
    expect(box.box.scrollTop).toBe(3500);
    box.box.scrollHeight = 6000;
    frames(1);
    expect(box.box.scrollTop).toBe(5500);
    frames(5);
    box.box.scrollHeight = 8000;
    frames(5);
    // Restoring ended once the height held still for two frames.
    expect(box.box.scrollTop).toBe(5500);
  });

  it('stops restoring as soon as the user scrolls elsewhere', () => {
    const box = scrollBox(5000);
    leaveAt(box, action, 3000);
    box.box.scrollHeight = 6000;
    const again = open(box, action);
    box.box.scrollHeight = 1000;
    frames(1);
    box.scrollTo(100);
    again.hook.result.current();
    box.box.scrollHeight = 6000;
    frames(10);
    expect(box.box.scrollTop).toBe(100);
  });
});
