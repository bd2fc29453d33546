// The Live TV search on a large library: a three-word Cyrillic channel search
// over 100,000 channels, and a programme search over 1,000,000 programmes
// (10,000 channels, 100 half-hour programmes each, about two days), each
// through the interface's own search functions on the real schema in the
// SQLite of better-sqlite3. Target: under 150 ms per search.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { searchChannels } from '../../ui/src/live/search/channelSearch';
import { searchPrograms } from '../../ui/src/live/search/programSearch';
import type { SearchSource } from '../../ui/src/live/search/searchScope';
import { seededRandom } from './seededRandom';

const CHANNELS = 100_000;
const CATEGORIES = 500;
const PROGRAM_CHANNELS = 10_000;
const PER_CHANNEL = 100;
const SLOT_MS = 30 * 60_000;
const DAY_START = Date.UTC(2026, 2, 10);
const NOW = new Date(DAY_START + 24 * 3_600_000);

const WORDS = [
  'Первый', 'канал', 'Россия', 'Спорт', 'Новости', 'Кино', 'Музыка', 'Детский', 'Мир', 'Культура', 'Sport', 'News',
  'Movies', 'Kids', 'Music', 'Discovery', 'History', 'Travel', 'Nature', 'Science', 'HD', 'FHD', 'Plus', 'Premium',
];
const TITLES = [
  'Новости', 'Вечерний выпуск', 'Футбол', 'Хоккей', 'Документальный фильм', 'Сериал', 'Погода', 'Morning Show',
  'Evening News', 'Late Night', 'Cooking', 'Travel Diaries', 'Nature Watch', 'Quiz', 'Talk Show', 'Cartoons',
];
const pick = (list: readonly string[], n: number) => list[n % list.length];
// The same library on every run.
const { next } = seededRandom(12345);

// The library is filled once, before the cases are collected.
const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
const sources: SearchSource[] = [{ id: 's1', name: 'First' }, { id: 's2', name: 'Second' }];
raw.transaction(() => {
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name) VALUES (?, ?, ?)');
  for (let k = 0; k < CATEGORIES; k++) category.run(`s${(k % 2) + 1}_cat${k}`, `s${(k % 2) + 1}`, `Category ${k}`);
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids) VALUES (?, ?, ?, ?)');
  for (let c = 0; c < CHANNELS; c++) {
    const source = `s${(c % 2) + 1}`;
    const name = `${pick(WORDS, next())} ${pick(WORDS, next())} ${pick(WORDS, next())} ${c}`;
    channel.run(`${source}_${c}`, source, name, JSON.stringify([`${source}_cat${c % CATEGORIES}`]));
  }
  const program = raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
  for (let c = 0; c < PROGRAM_CHANNELS; c++) {
    const source = `s${(c % 2) + 1}`;
    for (let p = 0; p < PER_CHANNEL; p++) {
      const start = DAY_START + p * SLOT_MS;
      program.run(`${source}_${c}_${p}`, `${source}_${c}`, `${pick(TITLES, c + p)} ${p}`, p % 3 === 0 ? `${pick(TITLES, c * 5 + p)}` : null,
        'A description of some length that a guide usually carries.', new Date(start).toISOString(),
        new Date(start + SLOT_MS).toISOString(), source);
    }
  }
})();
raw.prepare('ANALYZE').run();

const channelQuery = 'первый канал спорт';
const programQuery = 'вечерний выпуск';
const rareProgramQuery = 'нет такого';
const sparseProgramQuery = 'quiz 9';
console.log(`channel search "${channelQuery}": ${(await searchChannels({ query: channelQuery, sources, limit: 1000 })).length} channels`);
console.log(`programme search "${programQuery}": ${(await searchPrograms({ query: programQuery, sources, limit: 1000 }, NOW)).length} programmes`);

describe(`live search: ${CHANNELS.toLocaleString('en')} channels, ${(PROGRAM_CHANNELS * PER_CHANNEL).toLocaleString('en')} programmes`, () => {
  afterAll(() => database.connection.dispose());

  bench(`3-word Cyrillic channel search, limit 1000 (target < 150 ms)`, async () => {
    await searchChannels({ query: channelQuery, sources, limit: 1000 });
  }, { time: 3000, warmupTime: 500 });

  bench(`programme search, limit 1000, by channel name (target < 150 ms)`, async () => {
    await searchPrograms({ query: programQuery, sources, limit: 1000, order: 'alphabetical' }, NOW);
  }, { time: 3000, warmupTime: 500 });

  // The app's default setting: no particular order, so any 1,000 of the 41,000 matches answer.
  bench(`programme search, limit 1000, in the default order (target < 150 ms)`, async () => {
    await searchPrograms({ query: programQuery, sources, limit: 1000 }, NOW);
  }, { time: 3000, warmupTime: 500 });

  // Many guides are shifted: one source's by an hour, so its stored ends no longer say what is over.
  const shiftOneSource = () => raw.prepare("INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES ('s1', 1)").run();
  const unshift = () => raw.prepare("DELETE FROM sourcesMeta WHERE source_id = 's1'").run();
  bench(`programme search, limit 1000, by channel name, one source's guide shifted by an hour (target < 150 ms)`, async () => {
    await searchPrograms({ query: programQuery, sources, limit: 1000, order: 'alphabetical' }, NOW);
  }, { time: 3000, warmupTime: 500, setup: shiftOneSource, teardown: unshift });

  bench(`programme search, limit 1000, in the default order, one source's guide shifted by an hour (target < 150 ms)`, async () => {
    await searchPrograms({ query: programQuery, sources, limit: 1000 }, NOW);
  }, { time: 3000, warmupTime: 500, setup: shiftOneSource, teardown: unshift });

  // "Quiz" is in one title of sixteen, "9" in a fifth of those: the index names
  // many candidates, few of them results, so the walk goes on past its first batch.
  bench(`programme search, limit 1000, by channel name, one word the index cannot look up (target < 150 ms)`, async () => {
    await searchPrograms({ query: sparseProgramQuery, sources, limit: 1000, order: 'alphabetical' }, NOW);
  }, { time: 3000, warmupTime: 500 });

  bench(`programme search, limit 1000, in the default order, one word the index cannot look up (target < 150 ms)`, async () => {
    await searchPrograms({ query: sparseProgramQuery, sources, limit: 1000 }, NOW);
  }, { time: 3000, warmupTime: 500 });

  bench(`programme search finding nothing (target < 150 ms)`, async () => {
    await searchPrograms({ query: rareProgramQuery, sources, limit: 1000 }, NOW);
  }, { time: 3000, warmupTime: 500 });
});
