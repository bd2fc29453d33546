// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { ProgramRow } from '../epg/programQueries';
import { daysBeforeToday, groupByDay, initialDay, matchesSearch, readAllPrograms } from './allPrograms';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const now = new Date(2026, 2, 10, 20, 30).getTime();
const iso = (ms: number) => new Date(ms).toISOString();

describe('readAllPrograms on the real schema', () => {
  const handle = useTestDatabase();
  const insert = (id: string, stream: string, start: number, end: number, title = id, description: string | null = null) =>
    handle.t.connection.raw
      .prepare('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)')
      .run(id, stream, title, description, iso(start), iso(end), 's1');

  it('keeps the channel\'s programmes from 45 days back to 14 days ahead, by start, and no other channel\'s', async () => {
    insert('late', 's1_1', now + 2 * HOUR, now + 3 * HOUR);
    insert('early', 's1_1', now - 2 * DAY, now - 2 * DAY + HOUR);
    insert('too-old', 's1_1', now - 46 * DAY, now - 46 * DAY + HOUR);
    insert('too-far', 's1_1', now + 15 * DAY, now + 15 * DAY + HOUR);
    insert('other', 's1_2', now, now + HOUR);
    insert("quote'; DROP TABLE programs;--", "s1_1'", now, now + HOUR);
    const rows = await readAllPrograms('s1_1', now);
    expect(rows.map((r) => r.id)).toEqual(['early', 'late']);
    // The id is bound, not spliced: a quote in it finds only its own row.
    expect((await readAllPrograms("s1_1'", now)).map((r) => r.id)).toEqual(["quote'; DROP TABLE programs;--"]);
  });

  it('keeps the first 2000 by start of a longer list', async () => {
    const tx = handle.t.connection.raw.transaction(() => {
      for (let i = 2499; i >= 0; i -= 1) insert(`p${i}`, 's1_1', now - 20 * DAY + i * 10 * 60_000, now - 20 * DAY + (i + 1) * 10 * 60_000);
    });
    tx();
    const rows = await readAllPrograms('s1_1', now);
    expect(rows).toHaveLength(2000);
    expect(rows[0].id).toBe('p0');
    expect(rows[1999].id).toBe('p1999');
  });

  it('gives an empty list when the read fails', async () => {
    expect(await readAllPrograms('s1_1', now, async () => Promise.reject(new Error('gone')))).toEqual([]);
  });
});

const program = (id: string, start: number, end: number, fields: Partial<ProgramRow> = {}): ProgramRow => ({
  id, stream_id: 's1_1', title: id, subtitle: null, description: null, start: iso(start), end: iso(end),
  raw_start: null, source_id: 's1', is_custom: 0, ...fields,
});

describe('days of the dialog', () => {
  const midnight = new Date(2026, 2, 10).getTime();
  it('groups by local day in start order and skips unreadable starts', () => {
    const days = groupByDay([
      program('a', midnight - HOUR, midnight),
      program('bad', midnight, midnight),
      program('b', midnight + HOUR, midnight + 2 * HOUR),
      program('c', midnight + 23 * HOUR, midnight + DAY),
    ].map((p) => (p.id === 'bad' ? { ...p, start: 'not a date' } : p)));
    expect(days.map((d) => [d.key, d.programs.map((p) => p.id)])).toEqual([
      ['2026-03-09', ['a']],
      ['2026-03-10', ['b', 'c']],
    ]);
    expect(days.map((d) => daysBeforeToday(d.midnight, now))).toEqual([1, 0]);
  });

  it.each([
    ['the day of the programme on air', [program('y', midnight - 3 * HOUR, now + HOUR), program('t', now + HOUR, now + 2 * HOUR)], '2026-03-09'],
    ['today without one on air', [program('y', midnight - 3 * HOUR, midnight - 2 * HOUR), program('t', now + HOUR, now + 2 * HOUR)], '2026-03-10'],
    ['the first day otherwise', [program('n', midnight + 3 * DAY, midnight + 3 * DAY + HOUR), program('m', midnight + 4 * DAY, midnight + 4 * DAY + HOUR)], '2026-03-13'],
    ['nothing for no programmes', [], null],
  ])('starts on %s', (_, programs, key) => {
    expect(initialDay(groupByDay(programs), now)).toBe(key);
  });

  it('finds a word that only the description holds, trimmed and in any case', () => {
    const p = program('x', now, now + HOUR, { title: 'Match', description: 'Live from the Stadium' });
    expect(matchesSearch(p, '  STADIUM ')).toBe(true);
    expect(matchesSearch(p, 'arena')).toBe(false);
    expect(matchesSearch(p, '   ')).toBe(true);
  });
});
