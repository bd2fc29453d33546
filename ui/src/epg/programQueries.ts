// The guide's programme reads: the programme on air and the next one of a
// channel, the programmes of many channels in a time window, and all
// programmes of some channels. Always by the rules of `programs_effective`,
// where the time shifts and the user's programme edits apply.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { effectiveProgramsSql } from '../data/layout';
import { chunks } from '../data/sqlText';
import { useDbQuery } from '../data/useDbQuery';
import { decodeDescription, pickCurrentProgram, toTimeMs } from './programText';

export interface ProgramRow {
  id: string;
  stream_id: string;
  title: string | null;
  subtitle: string | null;
  description: string | null;
  start: string;
  end: string;
  raw_start: string | null;
  source_id: string | null;
  is_custom: number;
}

export type ProgramMap = Map<string, ProgramRow[]>;
type Select = (sql: string, params: readonly SqlValue[]) => Promise<ProgramRow[]>;

export const PROGRAM_QUERY_CHUNK = 500;
export const WINDOW_CACHE_LIMIT = 2000;
export const REFRESH_TICK_MS = 60_000;
export const BOUNDARY_DELAY_MS = 2_000;
const LOOKBACK_MS = 48 * 3_600_000;
const LOOKAHEAD_MS = 7 * 24 * 3_600_000;
const MAX_TIMER_MS = 2_147_483_647;

const selectFromDb: Select = (sql, params) => db.query<ProgramRow>(sql, params);
const byStart = (a: ProgramRow, b: ProgramRow) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0);

async function decoded(row: ProgramRow): Promise<ProgramRow> {
  return { ...row, description: await decodeDescription(row.description) };
}

// The view's rows of the channels, the channel list applied in each of its
// parts so that they read the stream indexes in SQLite 3.40 as in later ones.
const OF_STREAMS = `SELECT * FROM (${effectiveProgramsSql((table) => `${table}.stream_id IN (SELECT value FROM json_each($1))`)})`;
/** $1 the JSON array of stream ids. */
export const PROGRAMS_OF_STREAMS_SQL = `${OF_STREAMS} ORDER BY start`;
/** $1 the JSON array of stream ids, $2 the window's end, $3 its start. */
export const PROGRAMS_IN_WINDOW_SQL = `${OF_STREAMS} WHERE start < $2 AND "end" > $3 ORDER BY start`;

/**
 * Rows of the given streams (500 ids a query), optionally only those
 * overlapping [start, end), descriptions decoded. The ids go as one JSON array
 * read through json_each, so no list meets the bound-variable limit.
 */
export async function readPrograms(
  streamIds: readonly string[],
  window: { start: string; end: string } | null,
  select: Select = selectFromDb,
): Promise<ProgramRow[]> {
  const rows: ProgramRow[] = [];
  for (const part of chunks(streamIds, PROGRAM_QUERY_CHUNK)) {
    const sql = window === null ? PROGRAMS_OF_STREAMS_SQL : PROGRAMS_IN_WINDOW_SQL;
    const params: SqlValue[] = window === null ? [JSON.stringify(part)] : [JSON.stringify(part), window.end, window.start];
    for (const row of await select(sql, params)) rows.push(await decoded(row));
  }
  return rows;
}

/** Groups rows by stream, every requested stream present, each list by start. */
export function groupByStream(rows: readonly ProgramRow[], streamIds: readonly string[], into: ProgramMap = new Map()): ProgramMap {
  for (const id of streamIds) into.set(id, []);
  for (const row of rows) into.get(row.stream_id)?.push(row);
  for (const id of streamIds) into.get(id)?.sort(byStart);
  return into;
}

const sameRows = (a: readonly ProgramRow[], b: readonly ProgramRow[]) =>
  a.length === b.length && a.every((row, i) => row.id === b[i].id && row.start === b[i].start && row.end === b[i].end && row.title === b[i].title);

/** Puts back the earlier list of each stream whose rows did not change. */
export function keepUnchangedLists(map: ProgramMap, earlier: ProgramMap, streamIds: readonly string[]): void {
  for (const id of streamIds) {
    const before = earlier.get(id);
    const now = map.get(id);
    if (before !== undefined && now !== undefined && sameRows(before, now)) map.set(id, before);
  }
}

/** Drops streams not requested until the map holds at most `limit`. */
export function trimProgramMap(map: ProgramMap, requested: ReadonlySet<string>, limit = WINDOW_CACHE_LIMIT): void {
  for (const id of map.keys()) {
    if (map.size <= limit) return;
    if (!requested.has(id)) map.delete(id);
  }
}

/** The first programme starting at or after the current one's end (or now, when nothing is on). */
export function pickNextProgram<T extends { start?: string | null; end?: string | null }>(rows: readonly T[], at: number = Date.now()): T | null {
  const current = pickCurrentProgram(rows, at);
  const from = current === null ? at : toTimeMs(current.end);
  let next: T | null = null;
  let nextStart = Infinity;
  for (const row of rows) {
    const start = toTimeMs(row.start);
    if (!Number.isNaN(start) && start >= from && start < nextStart) {
      next = row;
      nextStart = start;
    }
  }
  return next;
}

/** A tick that rises every minute, and a way to make it rise just after a given time (a programme boundary). */
export function useProgramRefreshTick(): { tick: number; scheduleAt: (time: string | number | null | undefined) => void } {
  const [tick, setTick] = useState(0);
  const boundary = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    const minute = setInterval(() => setTick((value) => value + 1), REFRESH_TICK_MS);
    return () => {
      clearInterval(minute);
      if (boundary.current !== undefined) clearTimeout(boundary.current);
    };
  }, []);
  const scheduleAt = useCallback((time: string | number | null | undefined) => {
    if (boundary.current !== undefined) clearTimeout(boundary.current);
    boundary.current = undefined;
    if (time === null || time === undefined) return;
    const delay = toTimeMs(time) + BOUNDARY_DELAY_MS - Date.now();
    if (!(delay > 0) || delay > MAX_TIMER_MS) return;
    boundary.current = setTimeout(() => {
      boundary.current = undefined;
      setTick((value) => value + 1);
    }, delay);
  }, []);
  return { tick, scheduleAt };
}

async function channelRowsAroundNow(streamId: string): Promise<ProgramRow[]> {
  const now = Date.now();
  return db.query<ProgramRow>('SELECT * FROM programs_effective WHERE stream_id = ? AND start < ? AND "end" > ? ORDER BY start', [
    streamId,
    new Date(now + LOOKAHEAD_MS).toISOString(),
    new Date(now - LOOKBACK_MS).toISOString(),
  ]);
}

function useChannelProgram(streamId: string | null | undefined, pick: (rows: ProgramRow[]) => ProgramRow | null, boundaryOf: (row: ProgramRow) => string) {
  const { tick, scheduleAt } = useProgramRefreshTick();
  const program = useDbQuery<ProgramRow | null>(
    async () => {
      if (!streamId) return null;
      const row = pick(await channelRowsAroundNow(streamId));
      return row === null ? null : decoded(row);
    },
    [streamId, tick],
    null,
  );
  useEffect(() => scheduleAt(program ? boundaryOf(program) : null), [program, scheduleAt, boundaryOf]);
  return program ?? null;
}

const endOf = (row: ProgramRow) => row.end;
const startOf = (row: ProgramRow) => row.start;

/** The programme on air on the channel, re-read each minute and just after it ends. */
export function useCurrentProgram(streamId: string | null | undefined): ProgramRow | null {
  return useChannelProgram(streamId, (rows) => pickCurrentProgram(rows, Date.now()), endOf);
}

/** The channel's next programme, re-read each minute and just after it starts. */
export function useNextProgram(streamId: string | null | undefined): ProgramRow | null {
  return useChannelProgram(streamId, (rows) => pickNextProgram(rows, Date.now()), startOf);
}

const toIso = (time: Date | string | number) => new Date(toTimeMs(time)).toISOString();

/**
 * The programmes of the streams overlapping the window, per stream. Rows of
 * an unchanged window are carried over, and the map keeps at most 2,000
 * streams.
 */
export function useProgramsInWindow(streamIds: readonly string[], start: Date | string | number, end: Date | string | number, skip = false): ProgramMap {
  const last = useRef<{ start: string; end: string; map: ProgramMap } | null>(null);
  const key = streamIds.join('\u0000');
  const startIso = skip ? '' : toIso(start);
  const endIso = skip ? '' : toIso(end);
  const result = useDbQuery<ProgramMap>(
    async () => {
      if (skip || streamIds.length === 0) return new Map();
      const carried = last.current !== null && last.current.start === startIso && last.current.end === endIso;
      const map: ProgramMap = carried ? new Map(last.current!.map) : new Map();
      const rows = await readPrograms(streamIds, { start: startIso, end: endIso });
      groupByStream(rows, streamIds, map);
      // A stream whose rows are the ones it had keeps its list, so its lane is not drawn again.
      if (carried) keepUnchangedLists(map, last.current!.map, streamIds);
      trimProgramMap(map, new Set(streamIds));
      last.current = { start: startIso, end: endIso, map };
      return map;
    },
    [key, startIso, endIso, skip],
    new Map(),
    0,
    'programs',
  );
  return result ?? new Map();
}

/** Every programme of the streams, per stream, each list by start. */
export function useAllPrograms(streamIds: readonly string[], skip = false): ProgramMap {
  const key = streamIds.join('\u0000');
  const result = useDbQuery<ProgramMap>(
    async () => (skip || streamIds.length === 0 ? new Map() : groupByStream(await readPrograms(streamIds, null), streamIds)),
    [key, skip],
    new Map(),
    0,
    'programs',
  );
  return result ?? new Map();
}
