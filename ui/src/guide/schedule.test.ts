// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ProgramRow } from '../epg/programQueries';
import { scheduleItems } from './schedule';

const HOUR = 3_600_000;
const now = new Date(2026, 2, 10, 22, 30).getTime();
const program = (id: string, start: number, end: number): ProgramRow => ({
  id, stream_id: 's1_1', title: id, subtitle: null, description: null, start: new Date(start).toISOString(), end: new Date(end).toISOString(),
  raw_start: null, source_id: 's1', is_custom: 0,
});
const shape = (items: ReturnType<typeof scheduleItems>) =>
  items.map((i) => (i.kind === 'day' ? `day ${i.key} ${i.daysAgo}` : `${i.program.id}${i.current ? ' (on air)' : ''}`));

describe('scheduleItems', () => {
  it('starts with the programme on air, skips earlier and unreadable ones and heads each day', () => {
    const items = scheduleItems(
      [
        program('tomorrow', now + 2 * HOUR, now + 3 * HOUR),
        program('over', now - 3 * HOUR, now - 2 * HOUR),
        { ...program('broken', now + HOUR, now + 2 * HOUR), start: 'soon' },
        program('on', now - HOUR, now + HOUR / 2),
        program('next', now + HOUR / 2, now + HOUR),
      ],
      now,
    );
    expect(shape(items)).toEqual(['day 2026-03-10 0', 'on (on air)', 'next', 'day 2026-03-11 -1', 'tomorrow']);
  });

  it.each([
    ['a running fallback leads', program('fb', now - HOUR, now + HOUR), ['day 2026-03-10 0', 'fb (on air)', 'later']],
    ['an ended fallback is left out', program('fb', now - 2 * HOUR, now - HOUR), ['day 2026-03-10 0', 'later']],
  ])('when nothing loaded is on air, %s', (_, fallback, expected) => {
    expect(shape(scheduleItems([program('later', now + 10 * 60_000, now + 20 * 60_000)], now, fallback))).toEqual(expected);
  });

  it('keeps at most 1000 programmes and reads nothing for none', () => {
    const many = Array.from({ length: 1500 }, (_, i) => program(`p${i}`, now + (i + 1) * 60_000, now + (i + 2) * 60_000));
    expect(scheduleItems(many, now).filter((i) => i.kind === 'program')).toHaveLength(1000);
    expect(scheduleItems([], now)).toEqual([]);
  });
});
