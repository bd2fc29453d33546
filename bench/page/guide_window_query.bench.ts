// The guide's window read on a large library: 1,000,000 programme rows
// (10,000 channels, 100 half-hour programmes each, about two days), and the
// programmes of 500 channels over 6 hours, the statement the guide sends per
// chunk of 500 ids (the rules of programs_effective, the ids as one JSON
// array). Target: under 50 ms per query. The statement runs on the real
// schema in the SQLite of better-sqlite3 and, on the same file, in the
// desktop's: Debian's SQLite 3.40 through its command-line tool, whose plans
// differ (3.40 keeps a channel list with a subquery out of a view's parts).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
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
// The statement names the id list more than once: each window's values in the statement's order.
const bound = windows.map((w) => rewriteParameters(PROGRAMS_IN_WINDOW_SQL, [w.ids, w.end, w.start]));
const statement = raw.prepare(bound[0].sql);
const run = (offset: number) => statement.all(...bound[offset % windows.length].args);
const plan = raw.prepare(`EXPLAIN QUERY PLAN ${bound[0].sql}`).all(...bound[0].args) as { detail: string }[];
console.log(`plan (SQLite ${String(raw.prepare('SELECT sqlite_version() AS v').pluck().get())}): ${plan.map((row) => row.detail).join(' | ')}`);
console.log(`rows per query: ${run(0).length} (${IDS_PER_QUERY} channels, the half-hour programmes overlapping the window)`);

// The desktop's SQLite on the same file: each window twice, every statement
// timed by the tool itself, its rows written to /dev/null.
const DESKTOP_SQLITE = '/usr/bin/sqlite3';
const literal = (text: string) => `'${text.replaceAll("'", "''")}'`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
if (existsSync(DESKTOP_SQLITE)) {
  raw.pragma('wal_checkpoint(TRUNCATE)');
  const bind = (w: (typeof windows)[number]) =>
    `.parameter set $1 ${literal(w.ids)}\n.parameter set $2 ${literal(w.end)}\n.parameter set $3 ${literal(w.start)}\n`;
  const oneLine = PROGRAMS_IN_WINDOW_SQL.replace(/\s+/g, ' ');
  const script = [
    `.parameter init\n${bind(windows[0])}SELECT 'version ' || sqlite_version();\nEXPLAIN QUERY PLAN ${oneLine};\n.timer on\n`,
    ...[...windows, ...windows].map((w) => `${bind(w)}.once /dev/null\n${oneLine};\n`),
  ].join('');
  const output = execFileSync(DESKTOP_SQLITE, ['-readonly', database.connection.file], { input: script, encoding: 'utf8', maxBuffer: 1 << 26 });
  const times = [...output.matchAll(/^Run Time: real ([\d.]+)/gm)].map((m) => Number(m[1]) * 1000);
  const planLines = output.split('\n').filter((line) => /^[\s|`]*[|`]--/.test(line)).map((line) => line.replace(/^[\s|`-]+/, ''));
  console.log(`plan (SQLite ${/^version (.+)$/m.exec(output)?.[1] ?? '?'}): ${planLines.join(' | ')}`);
  console.log(`window read in the desktop's SQLite: median ${median(times).toFixed(1)} ms ` +
    `(${Math.min(...times).toFixed(1)}-${Math.max(...times).toFixed(1)} ms, ${times.length} queries), target < 50 ms`);
} else {
  console.log(`window read in the desktop's SQLite: not measured, ${DESKTOP_SQLITE} is missing`);
}

describe(`guide window query: ${IDS_PER_QUERY} ids, ${WINDOW_HOURS} hours, ${(CHANNELS * PER_CHANNEL).toLocaleString('en')} programme rows`, () => {
  afterAll(() => database.connection.dispose());

  let call = 0;
  bench('window read of 500 channels over 6 hours (target < 50 ms)', () => {
    run(call++);
  }, { time: 3000, warmupTime: 500 });
});
