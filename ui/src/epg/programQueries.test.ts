// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { SqlValue } from '../bridge/sql';
import { groupByStream, pickNextProgram, readPrograms, trimProgramMap, type ProgramRow } from './programQueries';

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
      expect(q.sql).toBe('SELECT * FROM programs_effective WHERE stream_id IN (SELECT value FROM json_each($1)) AND start < $2 AND "end" > $3 ORDER BY start');
      expect(q.params.slice(1)).toEqual(['2024-03-01T13:00:00.000Z', '2024-03-01T10:00:00.000Z']);
    }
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
