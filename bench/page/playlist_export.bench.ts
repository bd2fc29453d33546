// The M3U export of a real source with 50,000 channels in 500 categories,
// with the user's additions (a linked category of another source, a stored
// order of one category, loose channels) and channels without a category,
// through the interface's own export on the real schema in the SQLite of
// better-sqlite3. Target: under 1 s per export.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { generateM3uForPlaylist } from '../../ui/src/live/playlistEditor/playlist-export';
import { seededRandom } from './seededRandom';

const CHANNELS = 50_000;
const CATEGORIES = 500;
const WORDS = ['News', 'Sport', 'Kino', 'Music', 'Kids', 'Discovery', 'History', 'Travel', 'Nature', 'Science', 'HD', 'FHD', 'Plus', 'Первый', 'Канал'];
const { pick, next } = seededRandom(4242);

const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
const source = { id: 's1', name: 'Big Source', type: 'xtream', url: 'http://127.0.0.1:9', username: 'user', password: 'secret' };
raw.transaction(() => {
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES (?, ?, ?, ?)');
  for (let k = 0; k < CATEGORIES; k++) category.run(`s1_cat${k}`, 's1', `Category ${k}`, k % 7 === 0 ? null : k);
  category.run('s2_cat0', 's2', 'Guests', 0);
  const channel = raw.prepare(
    `INSERT INTO channels (stream_id, source_id, category_ids, name, enabled, provider_order, stream_icon, epg_channel_id, direct_url)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`);
  for (let c = 0; c < CHANNELS; c++) {
    // One channel in a hundred has no category; one in fifty is hidden.
    const categories = c % 100 === 99 ? [] : [`s1_cat${c % CATEGORIES}`];
    channel.run(`s1_${c}`, 's1', JSON.stringify(categories), `${pick(WORDS)} ${pick(WORDS)}, ${c}`, c % 50 === 0 ? 0 : 1, next() % 100_000,
      `http://127.0.0.1:9/logo/${c}.png`, `ch${c}.epg`, `http://127.0.0.1:9/live/user/secret/${c}.ts`);
  }
  for (let c = 0; c < 200; c++) channel.run(`s2_${c}`, 's2', '["s2_cat0"]', `Guest ${c}`, 1, c, null, null, `http://127.0.0.1:9/g/${c}.ts`);
  raw.prepare("INSERT INTO playlist_category_links (playlist_id, source_id, category_id, display_order, added_at) VALUES ('s1', 's2', 's2_cat0', 3, 0)").run();
  const placed = raw.prepare('INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES (?, ?, ?, ?, 0)');
  for (let i = 0; i < 100; i++) placed.run('s1', `s1_${(99 - i) * CATEGORIES + 5}`, 's1_cat5', i);
  for (let i = 0; i < 50; i++) placed.run('s1', `s2_${150 + i}`, null, i);
})();
raw.prepare('ANALYZE').run();

const text = await generateM3uForPlaylist('s1', [source]);
console.log(`playlist export: ${text.split('\n').length.toLocaleString('en')} lines, ${(text.length / 1e6).toFixed(1)} MB`);

describe(`playlist export: a source of ${CHANNELS.toLocaleString('en')} channels in ${CATEGORIES} categories`, () => {
  afterAll(() => database.connection.dispose());

  bench('export of the whole source (target < 1 s)', async () => {
    await generateM3uForPlaylist('s1', [source]);
  }, { time: 5000, warmupTime: 1000 });
});
