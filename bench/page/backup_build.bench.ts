// Building the backup document of a large library: 20,000 favourites, 200
// custom groups of 100 channels and 50,000 history rows, on the real schema
// in the SQLite of better-sqlite3, including the JSON text the file gets.
// Target: under 3 s per build.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { backupText, buildBackupData } from '../../ui/src/settings/backup';

const FAVORITES = 20_000;
const GROUPS = 200;
const GROUP_CHANNELS = 100;
const HISTORY = 50_000;

const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
raw.transaction(() => {
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, is_favorite, fav_order, enabled) VALUES (?, ?, ?, ?, ?, 1)');
  // Favourites among a library five times as big.
  for (let c = 0; c < FAVORITES * 5; c++) channel.run(`s1_${c}`, 's1', `Channel ${c}`, c % 5 === 0 ? 1 : 0, c % 5 === 0 ? c / 5 : null);
  const group = raw.prepare('INSERT INTO custom_groups (group_id, name, display_order, created_at) VALUES (?, ?, ?, 0)');
  const member = raw.prepare('INSERT INTO custom_group_channels (group_id, stream_id, display_order, added_at) VALUES (?, ?, ?, 0)');
  for (let g = 0; g < GROUPS; g++) {
    group.run(`g${g}`, `Group ${g}`, g);
    for (let m = 0; m < GROUP_CHANNELS; m++) member.run(`g${g}`, `s1_${(g * 37 + m * 101) % (FAVORITES * 5)}`, GROUP_CHANNELS - m);
  }
  const history = raw.prepare(
    'INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration) VALUES (?, ?, ?, ?, ?, ?, ?)');
  for (let h = 0; h < HISTORY; h++) history.run(`m${h}`, h % 3 === 0 ? 'series' : 'movie', 's1', `Title ${h}`, h, h % 5400, 5400);
})();

window.storage = {
  getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Big', type: 'xtream', url: 'http://127.0.0.1:9', username: 'u', password: 'p' }] }),
  getSettings: async () => ({ success: true, data: { language: 'en', tmdbApiKey: 'k' } }),
} as unknown as typeof window.storage;

const text = backupText(await buildBackupData());
console.log(`backup document: ${(text.length / 1e6).toFixed(1)} MB`);

describe(`backup document: ${FAVORITES.toLocaleString('en')} favourites, ${GROUPS} groups of ${GROUP_CHANNELS}, ${HISTORY.toLocaleString('en')} history rows`, () => {
  afterAll(() => database.connection.dispose());

  bench('build and text of the document (target < 3 s)', async () => {
    backupText(await buildBackupData());
  }, { time: 5000, warmupTime: 1000 });
});
