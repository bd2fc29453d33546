// The programmes of one channel across days, as the "all programmes" dialog
// lists them: read once per opening, grouped by local calendar day, searched
// in memory.
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { decodeDescription, type ProgramRow, toTimeMs } from '../epg';

const DAY_MS = 24 * 3_600_000;
export const ALL_PROGRAMS_READ_LIMIT = 4000;
export const ALL_PROGRAMS_KEPT = 2000;
const LOOKAHEAD_MS = 14 * DAY_MS;
const LOOKBACK_MS = 45 * DAY_MS;

/** $1 the stream id, $2 the latest start, $3 the earliest end, $4 the row limit. No order: the rows are sorted here. */
export const ALL_PROGRAMS_SQL = 'SELECT * FROM programs_effective WHERE stream_id = $1 AND start < $2 AND "end" > $3 LIMIT $4';

type Select = (sql: string, params: readonly SqlValue[]) => Promise<ProgramRow[]>;
const selectFromDb: Select = (sql, params) => db.query<ProgramRow>(sql, params);

/**
 * Up to 2000 programmes of a channel from 45 days back to 14 days ahead, by
 * start, descriptions decoded. A failed read gives an empty list: the dialog
 * then shows its empty state.
 */
export async function readAllPrograms(streamId: string, now: number, select: Select = selectFromDb): Promise<ProgramRow[]> {
  let rows: ProgramRow[];
  try {
    rows = await select(ALL_PROGRAMS_SQL, [
      streamId,
      new Date(now + LOOKAHEAD_MS).toISOString(),
      new Date(now - LOOKBACK_MS).toISOString(),
      ALL_PROGRAMS_READ_LIMIT,
    ]);
  } catch {
    return [];
  }
  const sorted = [...rows].sort((a, b) => startOf(a) - startOf(b)).slice(0, ALL_PROGRAMS_KEPT);
  return Promise.all(sorted.map(async (row) => ({ ...row, description: await decodeDescription(row.description) })));
}

// Unreadable starts sort last, so the kept 2000 are readable ones first.
const startOf = (row: ProgramRow) => {
  const ms = toTimeMs(row.start);
  return Number.isNaN(ms) ? Number.POSITIVE_INFINITY : ms;
};

/** The local calendar day of a time as "YYYY-MM-DD". */
export function dayKey(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export interface ProgramDay {
  key: string;
  /** Local midnight of the day. */
  midnight: number;
  programs: ProgramRow[];
}

/** Programmes grouped by the local day they start on, in start order; unreadable starts are left out. */
export function groupByDay(programs: readonly ProgramRow[]): ProgramDay[] {
  const days = new Map<string, ProgramDay>();
  for (const program of programs) {
    const start = toTimeMs(program.start);
    if (Number.isNaN(start)) continue;
    const key = dayKey(start);
    let day = days.get(key);
    if (day === undefined) {
      const d = new Date(start);
      day = { key, midnight: new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime(), programs: [] };
      days.set(key, day);
    }
    day.programs.push(program);
  }
  return [...days.values()];
}

/** Whole days from the day of `midnight` back to today: 0 today, -1 tomorrow, 1 yesterday. */
export function daysBeforeToday(midnight: number, now: number): number {
  const today = new Date(now);
  const todayMidnight = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
  return Math.round((todayMidnight - midnight) / DAY_MS);
}

export const isAiring = (program: ProgramRow, now: number) => toTimeMs(program.start) <= now && now < toTimeMs(program.end);

/** The day first shown: the one with a programme on air, else today, else the first. */
export function initialDay(days: readonly ProgramDay[], now: number): string | null {
  const airing = days.find((day) => day.programs.some((p) => isAiring(p, now)));
  if (airing !== undefined) return airing.key;
  const today = days.find((day) => day.key === dayKey(now));
  return today?.key ?? days[0]?.key ?? null;
}

/** Whether a programme matches the search text (trimmed, any case) in its title, subtitle or description. */
export function matchesSearch(program: ProgramRow, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return [program.title, program.subtitle, program.description].some((text) => typeof text === 'string' && text.toLowerCase().includes(needle));
}
