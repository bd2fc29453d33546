// The rows of the three-column view's schedule: the programme on air, then
// every programme still to come, with a heading before each new local day.
import { pickCurrentProgram, type ProgramRow, toTimeMs } from '../epg';
import { daysBeforeToday, dayKey } from './allPrograms';

export const SCHEDULE_LIMIT = 1000;

export type ScheduleItem =
  | { kind: 'day'; key: string; midnight: number; daysAgo: number }
  | { kind: 'program'; program: ProgramRow; current: boolean };

/**
 * The schedule of a channel at `now`: the programme on air (else the given
 * fallback when it is still running) and the ones starting later, by start,
 * at most 1000 programmes; unreadable times are skipped.
 */
export function scheduleItems(programs: readonly ProgramRow[], now: number, fallback: ProgramRow | null = null): ScheduleItem[] {
  const readable = programs.filter((p) => !Number.isNaN(toTimeMs(p.start)) && !Number.isNaN(toTimeMs(p.end)));
  let current = pickCurrentProgram(readable, now);
  if (current === null && fallback !== null && toTimeMs(fallback.end) > now && !Number.isNaN(toTimeMs(fallback.start))) current = fallback;
  const later = readable.filter((p) => toTimeMs(p.start) > now).sort((a, b) => toTimeMs(a.start) - toTimeMs(b.start));
  const rows = (current === null ? later : [current, ...later.filter((p) => p !== current)]).slice(0, SCHEDULE_LIMIT);
  const items: ScheduleItem[] = [];
  let lastDay: string | null = null;
  for (const program of rows) {
    const start = toTimeMs(program.start);
    const key = dayKey(start);
    if (key !== lastDay) {
      const d = new Date(start);
      const midnight = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
      items.push({ kind: 'day', key, midnight, daysAgo: daysBeforeToday(midnight, now) });
      lastDay = key;
    }
    items.push({ kind: 'program', program, current: program === current });
  }
  return items;
}
