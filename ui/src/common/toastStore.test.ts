// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOAST_DISPLAY_MS, TOAST_MAX_LINES, useToastStore, type ToastType } from './toastStore';

const toasts = () => useToastStore.getState().toasts;
const add = (message: unknown, type: ToastType) => useToastStore.getState().addToast(message, type);

beforeEach(() => {
  vi.useFakeTimers();
  for (const toast of toasts()) useToastStore.getState().removeToast(toast.id);
});
afterEach(() => vi.useRealTimers());

describe('toast grouping', () => {
  it.each<[string, [string, ToastType][], { type: ToastType; message: string; count?: number }[]]>([
    [
      'three errors fold into one toast',
      [['a', 'error'], ['b', 'error'], ['c', 'error']],
      [{ type: 'error', message: 'a\nb\nc', count: 3 }],
    ],
    [
      'error, success, error: the second error joins the newest error toast',
      [['a', 'error'], ['ok', 'success'], ['b', 'error']],
      [
        { type: 'error', message: 'a\nb', count: 2 },
        { type: 'success', message: 'ok' },
      ],
    ],
    [
      'successes are never grouped',
      [['saved', 'success'], ['saved', 'success']],
      [
        { type: 'success', message: 'saved' },
        { type: 'success', message: 'saved' },
      ],
    ],
  ])('%s', (_name, calls, expected) => {
    for (const [message, type] of calls) add(message, type);
    expect(toasts().map(({ type, message, count }) => (count === undefined ? { type, message } : { type, message, count }))).toEqual(expected);
    const ids = toasts().map((toast) => toast.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('keeps a grouped toast 6000 ms after its last message, then removes all of it', () => {
    add('a', 'error');
    vi.advanceTimersByTime(5000);
    add('b', 'error');
    vi.advanceTimersByTime(5000);
    add('c', 'error');
    vi.advanceTimersByTime(TOAST_DISPLAY_MS - 1);
    expect(toasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toasts()).toEqual([]);
  });

  it('keeps counting but shows only the newest lines of a long group', () => {
    const total = TOAST_MAX_LINES + 15;
    for (let i = 1; i <= total; i += 1) add(`failure ${i}`, 'error');
    const [toast] = toasts();
    expect(toast.count).toBe(total);
    const lines = toast.message.split('\n');
    expect(lines).toHaveLength(TOAST_MAX_LINES);
    expect(lines[lines.length - 1]).toBe(`failure ${total}`);
  });

  it('turns any message into text and removes by id, ignoring unknown ids', () => {
    add(404, 'success');
    const [toast] = toasts();
    expect(toast.message).toBe('404');
    useToastStore.getState().removeToast(toast.id + 1000);
    expect(toasts()).toHaveLength(1);
    useToastStore.getState().removeToast(toast.id);
    expect(toasts()).toEqual([]);
    // Its timer is gone with it: nothing fires later.
    add('next', 'success');
    vi.advanceTimersByTime(TOAST_DISPLAY_MS - 1);
    expect(toasts()).toHaveLength(1);
  });
});
