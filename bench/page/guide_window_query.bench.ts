// The guide's window read on a large library: 1,000,000 programme rows
// (10,000 channels, 100 half-hour programmes each, about two days), and the
// programmes of 500 channels over 6 hours, the statement the guide sends per
// chunk of 500 ids (through programs_effective, the ids as one JSON array).
// Target: under 50 ms per query. The statement runs on the real schema in the
// SQLite of better-sqlite3 (the same statement and plan as the desktop's).
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { PROGRAMS_IN_WINDOW_SQL } from '../../ui/src/epg/programQueries';
import { rewriteParameters } from '../../ui/src/data/testing/sqliteConnection';

const CHANNELS = 10_000;
const PER_CHANNEL = 100;
const SLOT_MS = 30 * 60_000;
const IDS_PER_QUERY = 500;
const WINDOW_HOURS = 6;
const DAY_START = Date.UTC(2026, 2, 10);

// The library is filled once, before the cases are collected (a hook would
// meet the hook time limit: a million rows take some seconds to write).
const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
raw.prepare("INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s', 0)").run();
const insert = raw.prepare('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
raw.transaction(() => {
  for (let c = 0; c < CHANNELS; c++) {
    for (let p = 0; p < PER_CHANNEL; p++) {
      const start = DAY_START + p * SLOT_MS;
      insert.run(`s_${c}_${p}`, `s_${c}`, `Programme ${p}`, 'A description of some length that a guide usually carries.',
        new Date(start).toISOString(), new Date(start + SLOT_MS).toISOString(), 's');
    }
  }
})();
raw.prepare('ANALYZE').run();
// Other ids and another window each time, so no query is answered from the pages the last one read.
const windows = Array.from({ length: 20 }, (_, i) => {
  const first = (i * 997) % (CHANNELS - IDS_PER_QUERY);
  const start = DAY_START + (6 + i) * 3_600_000;
  return {
    ids: JSON.stringify(Array.from({ length: IDS_PER_QUERY }, (_, k) => `s_${first + k}`)),
    start: new Date(start).toISOString(),
    end: new Date(start + WINDOW_HOURS * 3_600_000).toISOString(),
  };
});
const { sql } = rewriteParameters(PROGRAMS_IN_WINDOW_SQL, ['', '', '']);
const statement = raw.prepare(sql);
const run = (offset: number) => {
  const w = windows[offset % windows.length];
  return statement.all(w.ids, w.end, w.start);
};
const plan = raw.prepare(`EXPLAIN QUERY PLAN ${sql}`).all(windows[0].ids, windows[0].end, windows[0].start) as { detail: string }[];
console.log(`plan: ${plan.map((row) => row.detail).join(' | ')}`);
console.log(`rows per query: ${run(0).length} (${IDS_PER_QUERY} channels, the half-hour programmes overlapping the window)`);

describe(`guide window query: ${IDS_PER_QUERY} ids, ${WINDOW_HOURS} hours, ${(CHANNELS * PER_CHANNEL).toLocaleString('en')} programme rows`, () => {
  afterAll(() => database.connection.dispose());

  let call = 0;
  bench('window read of 500 channels over 6 hours (target < 50 ms)', () => {
    run(call++);
  }, { time: 3000, warmupTime: 500 });
});
