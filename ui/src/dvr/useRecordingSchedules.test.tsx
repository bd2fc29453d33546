// The shared poll of the schedules, on the real schema with the clock's
// intervals faked.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi, type MockInstance } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { SCHEDULE_POLL_MS, useRecordingSchedules } from './useRecordingSchedules';
import { until } from './testing/until';

useTestDatabase();
let reads: MockInstance<typeof db.dvrSchedules.where>;

beforeEach(() => {
  // Only the poll's interval is faked: the database's own promises and timers run.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  reads = vi.spyOn(db.dvrSchedules, 'where');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const schedule = (title: string, status: string, start: number) =>
  db.dvrSchedules.add({
    source_id: 'src', channel_id: 'src_1', channel_name: 'Ch', program_title: title,
    scheduled_start: start, scheduled_end: start + 60, status, created_at: 1,
  });

it('two readers share one read every 5 s, and the poll stops when both are gone', async () => {
  await schedule('Later', 'scheduled', 500);
  const first = renderHook(() => useRecordingSchedules());
  const second = renderHook(() => useRecordingSchedules());
  await until(() => expect(second.result.current.schedules.map((row) => row.program_title)).toEqual(['Later']));
  expect(first.result.current.isRecording).toBe(false);
  expect(reads).toHaveBeenCalledTimes(1);

  await schedule('Now', 'recording', 100);
  await act(async () => vi.advanceTimersByTime(SCHEDULE_POLL_MS));
  await until(() => expect(first.result.current.isRecording).toBe(true));
  expect(second.result.current.schedules.map((row) => row.program_title)).toEqual(['Now', 'Later']);
  expect(reads).toHaveBeenCalledTimes(2);

  await act(async () => vi.advanceTimersByTime(SCHEDULE_POLL_MS * 2));
  expect(reads).toHaveBeenCalledTimes(4);

  first.unmount();
  await act(async () => vi.advanceTimersByTime(SCHEDULE_POLL_MS));
  expect(reads).toHaveBeenCalledTimes(5);
  second.unmount();
  await act(async () => vi.advanceTimersByTime(SCHEDULE_POLL_MS * 3));
  expect(reads).toHaveBeenCalledTimes(5);
});
