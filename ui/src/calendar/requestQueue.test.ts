// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRequestQueue } from './requestQueue';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe('the TVmaze request queue', () => {
  it('lets 20 requests start in 10 s and the 21st 10 s after the oldest, plus 50 ms', async () => {
    const queue = createRequestQueue();
    const started: number[] = [];
    const tasks = Array.from({ length: 22 }, () => queue.add(async () => started.push(Date.now())));
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toEqual(Array(20).fill(0));
    await vi.advanceTimersByTimeAsync(10_049);
    expect(started).toHaveLength(20);
    await vi.advanceTimersByTimeAsync(1);
    expect(started.slice(20)).toEqual([10_050, 10_050]);
    await Promise.all(tasks);
    expect(queue.idle()).toBe(true);
  });

  it('runs one task after another, and a failing task fails only its own caller', async () => {
    const queue = createRequestQueue();
    const order: string[] = [];
    const slow = queue.add(async () => {
      order.push('slow start');
      await new Promise((done) => setTimeout(done, 500));
      order.push('slow end');
    });
    const failing = queue
      .add(async () => {
        order.push('failing');
        throw new Error('refused');
      })
      .catch((error: Error) => error.message);
    const last = queue.add(async () => 'last');
    expect(queue.idle()).toBe(false);
    await vi.advanceTimersByTimeAsync(500);
    expect(await failing).toBe('refused');
    expect(await last).toBe('last');
    await slow;
    expect(order).toEqual(['slow start', 'slow end', 'failing']);
  });
});
