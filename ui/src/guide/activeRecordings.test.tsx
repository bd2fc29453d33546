// The guide's recording marks from the DVR's schedules on the real schema: a
// running schedule marks its programme block and the channel cell, a planned
// one its block, and a failed poll keeps the marks that were shown.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { SCHEDULE_POLL_MS } from '../dvr/useRecordingSchedules';
import { until } from '../dvr/testing/until';
import type { ProgramRow } from '../epg';
import { i18nSetup } from '../i18n';
import { GuideLane } from './GuideLane';
import { useActiveRecordings } from './useActiveRecordings';

i18nSetup();
useTestDatabase();

const HOUR = 3_600_000;
const anchor = Math.floor(Date.now() / HOUR) * HOUR;
const iso = (ms: number) => new Date(ms).toISOString();
const channel = { stream_id: 'src_1', source_id: 'src', name: 'News' };
const program = (id: string, title: string, hour: number): ProgramRow => ({
  id, stream_id: 'src_1', title, subtitle: null, description: null, start: iso(anchor + hour * HOUR), end: iso(anchor + (hour + 1) * HOUR),
  raw_start: null, source_id: 'src', is_custom: 0,
});
const programs = [program('p0', 'Morning', 0), program('p1', 'Later', 1), program('p2', 'Night', 2)];

function Lane() {
  const recordings = useActiveRecordings();
  return (
    <GuideLane
      channel={channel} index={0} programs={programs} windowStart={new Date(anchor)} windowEnd={new Date(anchor + 3 * HOUR)}
      pixelsPerHour={200} visibleHours={3} isCurrent={false} recordings={recordings} onActivate={() => undefined}
      onGridKeyDown={() => undefined} onGridFocus={() => undefined} threeColumn={false} now={0} showPlaylistName={false}
      sourceNames={new Map()} t={((key: string) => key) as never} clockFormat="24h"
    />
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const schedule = (title: string, status: string, start: number, end: number, padding = 0) =>
  db.dvrSchedules.add({
    source_id: 'src', channel_id: 'src_1', channel_name: 'News', program_title: title,
    scheduled_start: start / 1000 - padding, scheduled_end: end / 1000 + padding,
    start_padding_sec: padding, end_padding_sec: padding, status, created_at: 1,
  });

const block = (container: HTMLElement, id: string) => container.querySelector(`[data-program-id="${id}"]`) as HTMLElement;

it('marks the recorded and the planned programme, and keeps the marks when a poll fails', async () => {
  await schedule('Morning', 'recording', anchor, anchor + HOUR);
  await schedule('Night', 'scheduled', anchor + 2 * HOUR, anchor + 3 * HOUR);
  const { container } = render(<Lane />);
  await until(() => expect(block(container, 'p0').classList.contains('is-recording')).toBe(true));
  expect(block(container, 'p1').className).not.toMatch(/is-(recording|scheduled)/);
  expect(block(container, 'p2').classList.contains('is-scheduled')).toBe(true);
  expect(container.querySelector('.guide-channel-cell')?.classList.contains('is-recording')).toBe(true);

  vi.spyOn(db.dvrSchedules, 'where').mockImplementation(() => {
    throw new Error('database is locked');
  });
  await act(async () => vi.advanceTimersByTime(SCHEDULE_POLL_MS * 2));
  expect(block(container, 'p0').classList.contains('is-recording')).toBe(true);
  expect(block(container, 'p2').classList.contains('is-scheduled')).toBe(true);
});
