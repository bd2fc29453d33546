// The stream search of one game on a large library: the phrases of a team game
// searched by channel name over 100,000 channels and by the title of the
// programmes not yet over among 1,000,000 (10,000 channels, 100 half-hour
// programmes each), on the real schema, the cache emptied before each run.
// Target: under 150 ms per game.
import { bench, describe } from 'vitest';
import { openTestDatabase } from '../../ui/src/data/testing/testDatabase';
import { useSyncUI } from '../../ui/src/sources';
import { buildGameSearchTerms } from '../../ui/src/sports/channels/gameSearchTerms';
import { searchGameStreams } from '../../ui/src/sports/channels/gameStreamSearch';
import { seededRandom } from './seededRandom';

const CHANNELS = 100_000;
const PROGRAM_CHANNELS = 10_000;
const PER_CHANNEL = 100;
const SLOT_MS = 30 * 60_000;
const DAY_START = Date.UTC(2026, 2, 10);
const NOW = new Date(DAY_START + 24 * 3_600_000);

const WORDS = ['News', 'Cine', 'Arena', 'Kids', 'Music', 'Sport', 'History', 'Travel', 'Nature', 'Premiere', 'HD', 'FHD', 'Plus', 'Max'];
const TITLES = ['Evening News', 'Morning Show', 'NBA Basketball', 'Football Night', 'Cooking', 'Nature Watch', 'Quiz', 'Talk Show'];
const pick = (list: readonly string[], n: number) => list[n % list.length];
const { next } = seededRandom(4242);

const database = await openTestDatabase();
const raw = database.connection.raw;
raw.transaction(() => {
  raw.prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('sports', 's1', 'Sports'), ('misc', 's1', 'Misc')").run();
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, ?)');
  for (let c = 0; c < CHANNELS; c++) {
    // One channel in 2,000 names the game.
    const name = c % 2000 === 0 ? `NBA ${c}: Lakers vs Celtics` : `${pick(WORDS, next())} ${pick(WORDS, next())} ${c}`;
    channel.run(`c${c}`, 's1', name, c % 2 === 0 ? '["sports"]' : '["misc"]');
  }
  const program = raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)');
  for (let c = 0; c < PROGRAM_CHANNELS; c++) {
    for (let p = 0; p < PER_CHANNEL; p++) {
      const start = DAY_START + p * SLOT_MS;
      // One programme in 5,000 is the game.
      const title = (c * PER_CHANNEL + p) % 5000 === 7 ? 'NBA: Los Angeles Lakers at Boston Celtics' : `${pick(TITLES, c + p)} ${p}`;
      program.run(`c${c}_${p}`, `c${c}`, title, new Date(start).toISOString(), new Date(start + SLOT_MS).toISOString(), 's1');
    }
  }
})();
raw.prepare('ANALYZE').run();
window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }] }) } as unknown as typeof window.storage;

const phrases = buildGameSearchTerms('Los Angeles Lakers', 'Boston Celtics', 'nba');
const emptyCache = () => {
  useSyncUI.setState({ channelSyncing: true });
  useSyncUI.setState({ channelSyncing: false });
};
console.log(`game stream search: ${(await searchGameStreams(phrases, 'nba', 20, NOW)).length} channels for ${phrases.length} phrases`);

describe(`game stream search: ${CHANNELS.toLocaleString('en')} channels, ${(PROGRAM_CHANNELS * PER_CHANNEL).toLocaleString('en')} programmes`, () => {
  bench('one game by name and programme title, limit 20 (target < 150 ms)', async () => {
    emptyCache();
    await searchGameStreams(phrases, 'nba', 20, NOW);
  }, { time: 3000, warmupTime: 500 });

  bench('a game no channel carries (target < 150 ms)', async () => {
    emptyCache();
    await searchGameStreams(buildGameSearchTerms('Springfield Isotopes', 'Shelbyville Sharks', 'nba'), 'nba', 20, NOW);
  }, { time: 3000, warmupTime: 500 });
});
