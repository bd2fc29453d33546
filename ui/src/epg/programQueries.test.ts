// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import {
  groupByStream, pickNextProgram, PROGRAMS_IN_WINDOW_SQL, PROGRAMS_OF_STREAMS_SQL, readPrograms, trimProgramMap, type ProgramRow,
} from './programQueries';

const row = (stream_id: string, start: string, end = start): ProgramRow => ({
  id: `${stream_id}_${start}`,
  stream_id,
  title: 'Show',
  subtitle: null,
  description: null,
  start,
  end,
  raw_start: start,
  source_id: 's',
  is_custom: 0,
});

describe('readPrograms', () => {
  it.each([
    [1200, [500, 500, 200]],
    [500, [500]],
    [0, []],
  ])('reads %s ids in queries of %j ids, each list one JSON array, the window bound after it', async (count, sizes) => {
    const queries: { sql: string; params: readonly SqlValue[] }[] = [];
    const ids = Array.from({ length: count }, (_, i) => `c${i}`);
    await readPrograms(ids, { start: '2024-03-01T10:00:00.000Z', end: '2024-03-01T13:00:00.000Z' }, async (sql, params) => {
      queries.push({ sql, params });
      return [];
    });
    expect(queries.map((q) => (JSON.parse(String(q.params[0])) as string[]).length)).toEqual(sizes);
    expect(queries.flatMap((q) => JSON.parse(String(q.params[0])) as string[])).toEqual(ids);
    for (const q of queries) {
      expect(q.sql).toBe(PROGRAMS_IN_WINDOW_SQL);
      expect(q.params.slice(1)).toEqual(['2024-03-01T13:00:00.000Z', '2024-03-01T10:00:00.000Z']);
    }
  });
});

describe('the channel reads against programs_effective', () => {
  const database = useTestDatabase(() => {
    const raw = database.t.connection.raw;
    // s1 moves its guide 2 hours on; channel b moves 1.5 hours back on top of s2's 0; c's -2 cancels s1's +2.
    raw.exec(`INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s1', 2), ('s2', 0);
      INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES ('b', -1.5), ('c', -2), ('d', NULL);`);
    const program = raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)');
    for (const [id, stream, start, end, source] of [
      ['a1', 'a', '07:00', '08:00', 's1'], // shown 09:00-10:00: shifted into the window
      ['a2', 'a', '11:00', '12:00', 's1'], // shown 13:00-14:00: shifted out of it
      ['b1', 'b', '13:00', '14:00', 's2'], // shown 11:30-12:30: shifted in
      ['b2', 'b', '09:00', '10:00', 's2'], // shown 07:30-08:30: shifted out
      ['c1', 'c', '10:00', '11:00', 's1'], // unshifted, stored text kept
      ['d1', 'd', '10:00', '11:00', 's2'], // title edited
      ['d2', 'd', '20:00', '21:00', 's2'], // moved into the window by an edit
      ['d3', 'd', '10:30', '11:30', 's2'], // deleted
      ['d4', 'd', '08:00', '09:00', 's2'], // ends where the window starts
      ['x1', 'x', '10:00', '11:00', 's2'], // a channel not asked for
    ]) program.run(id, stream, `Show ${id}`, `2024-03-01T${start}:00.000Z`, `2024-03-01T${end}:00.000Z`, source);
    raw.exec(`INSERT INTO epg_program_overrides (id, stream_id, title, start, "end", is_deleted, is_custom) VALUES
      ('d1', 'd', 'Edited', NULL, NULL, 0, 0),
      ('d2', 'd', NULL, '2024-03-01T12:00:00Z', '2024-03-01T12:30:00Z', 0, 0),
      ('d3', 'd', NULL, NULL, NULL, 1, 0),
      ('add1', 'd', 'Added', '2024-03-01T10:00:00Z', '2024-03-01T10:15:00Z', 0, 1),
      ('add2', 'd', 'Added and deleted', '2024-03-01T10:00:00Z', '2024-03-01T10:15:00Z', 1, 1),
      ('add3', 'x', 'Added elsewhere', '2024-03-01T10:00:00Z', '2024-03-01T10:15:00Z', 0, 1);`);
  });

  const VIEW = 'SELECT * FROM programs_effective WHERE stream_id IN (SELECT value FROM json_each($1))';
  const window = { start: '2024-03-01T09:00:00.000Z', end: '2024-03-01T13:00:00.000Z' };
  const everyChannel = ['a', 'b', 'c', 'd', 'e'];

  it.each([
    ['every asked channel in a window', everyChannel, window, ['a1', 'c1', 'd1', 'add1', 'b1', 'd2']],
    ['every programme of the channels', everyChannel, null, ['b2', 'd4', 'a1', 'c1', 'd1', 'add1', 'b1', 'd2', 'a2']],
    ['ids given twice and unknown ids', ['d', 'd', 'nobody'], window, ['d1', 'add1', 'd2']],
    ['no ids', [], null, []],
  ])('%s: the rows and order of the view', async (_, ids, bounds, expected) => {
    const json = JSON.stringify(ids);
    const read = (sql: string) => db.query<ProgramRow>(sql, bounds === null ? [json] : [json, bounds.end, bounds.start]);
    const rows = await read(bounds === null ? PROGRAMS_OF_STREAMS_SQL : PROGRAMS_IN_WINDOW_SQL);
    const viewRows = await read(bounds === null ? `${VIEW} ORDER BY start` : `${VIEW} AND start < $2 AND "end" > $3 ORDER BY start`);
    // c1 and d1 start at the same time: apart from such ties the order is the statement's own.
    const tieFree = (list: ProgramRow[]) => [...list].sort((x, y) => x.start.localeCompare(y.start) || x.id.localeCompare(y.id));
    expect(tieFree(rows)).toEqual(tieFree(viewRows));
    expect(rows.map((r) => r.start)).toEqual(viewRows.map((r) => r.start));
    expect(tieFree(rows).map((r) => r.id)).toEqual(expected);
  });
});

describe('groupByStream and trimProgramMap', () => {
  it('lists every requested stream, each by start, and drops unrequested streams beyond the limit', () => {
    const map = groupByStream([row('a', '2024-03-01T11:00:00Z'), row('a', '2024-03-01T10:00:00Z'), row('x', '2024-03-01T10:00:00Z')], ['a', 'b']);
    expect([...map.entries()].map(([id, rows]) => [id, rows.map((r) => r.start)])).toEqual([
      ['a', ['2024-03-01T10:00:00Z', '2024-03-01T11:00:00Z']],
      ['b', []],
    ]);
    map.set('old1', []);
    map.set('old2', []);
    trimProgramMap(map, new Set(['a', 'b']), 3);
    expect([...map.keys()]).toEqual(['a', 'b', 'old2']);
  });
});

describe('pickNextProgram', () => {
  const at = Date.parse('2024-03-01T10:30:00Z');
  it.each([
    ['the first one starting at or after the current one’s end', [row('a', '2024-03-01T12:00:00Z'), row('a', '2024-03-01T10:00:00Z', '2024-03-01T11:00:00Z'), row('a', '2024-03-01T11:00:00Z')], '2024-03-01T11:00:00Z'],
    ['with nothing on, the first starting at or after now', [row('a', '2024-03-01T12:00:00Z'), row('a', '2024-03-01T10:45:00Z')], '2024-03-01T10:45:00Z'],
    ['none when nothing comes', [row('a', '2024-03-01T09:00:00Z', '2024-03-01T10:00:00Z')], null],
  ])('%s', (_, rows, start) => {
    expect(pickNextProgram(rows, at)?.start ?? null).toBe(start);
  });
});
