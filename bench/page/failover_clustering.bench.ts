// The smart scan over a large library: 20,000 channels of four sources that
// carry the same 5,000 stations under each provider's own decorations
// ("US | ESPN HD", "[US] ESPN FHD", "ESPN East", "ESPN ᴴᴰ"), through the
// interface's own proposeFailoverGroups on the real schema in the SQLite of
// better-sqlite3. Target: under 3 s for one scan.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { proposeFailoverGroups } from '../../ui/src/failover/smartScan';

const SOURCES = 4;
const STATIONS = 5_000;
const DRESS = [(name: string) => `US | ${name} HD`, (name: string) => `[US] ${name} FHD`, (name: string) => `${name} East`, (name: string) => `${name} ᴴᴰ`];
const WORDS = ['Sport', 'News', 'Movies', 'Kids', 'Music', 'Discovery', 'History', 'Travel', 'Nature', 'Science', 'Plus', 'Premium'];

const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
window.storage = {
  getSources: async () => ({ success: true, data: Array.from({ length: SOURCES }, (_, s) => ({ id: `s${s}`, name: `Source ${s}` })) }),
} as unknown as typeof window.storage;
raw.transaction(() => {
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name) VALUES (?, ?, ?)');
  for (let s = 0; s < SOURCES; s++) category.run(`s${s}_all`, `s${s}`, 'All');
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, ?)');
  for (let s = 0; s < SOURCES; s++) {
    for (let n = 0; n < STATIONS; n++) {
      const station = `${WORDS[n % WORDS.length]} ${WORDS[(n * 7) % WORDS.length]} ${n}`;
      channel.run(`s${s}_${n}`, `s${s}`, DRESS[s](station), JSON.stringify([`s${s}_all`]));
    }
  }
})();
raw.prepare('ANALYZE').run();

const first = await proposeFailoverGroups();
console.log(`smart scan: ${first.groups.length} proposed groups of ${first.groups.reduce((sum, g) => sum + g.channels.length, 0)} channels`);

describe(`smart failover scan: ${(SOURCES * STATIONS).toLocaleString('en')} channels of ${SOURCES} sources`, () => {
  afterAll(() => database.connection.dispose());

  bench('proposeFailoverGroups with the default rules (target < 3 s)', async () => {
    await proposeFailoverGroups();
  }, { time: 3000, warmupTime: 500 });
});
