// The phone remote's two large answers on a large library, through the
// broadcaster's own builders on the real schema in the SQLite of
// better-sqlite3: "guideData" for a category of 3,000 channels (with each
// channel's current and next programme), and the category tree of a library
// of 50,000 channels in 2,000 categories with 100,000 programmes.
// Target: under 200 ms each.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { buildCategoryTree } from '../../ui/src/remote/categoryTree';
import { loadGuide } from '../../ui/src/remote/guideData';

const SOURCES = 5;
const CHANNELS = 50_000;
const CATEGORIES = 2_000;
const BIG_CATEGORY_CHANNELS = 3_000;
const PROGRAMMES_PER_CHANNEL = 2;
const NOW = Date.UTC(2026, 4, 4, 18);
const MINUTE = 60_000;

const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
const sourceOf = (n: number) => `s${n % SOURCES}`;
window.storage = {
  getSources: async () => ({ success: true, data: Array.from({ length: SOURCES }, (_, s) => ({ id: `s${s}`, name: `Source ${s}`, display_order: s })) }),
} as unknown as typeof window.storage;
const iso = (ms: number) => new Date(ms).toISOString();
raw.transaction(() => {
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES (?, ?, ?, ?)');
  for (let c = 0; c < CATEGORIES; c++) category.run(`c${c}`, sourceOf(c), `Category ${c}`, c);
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, channel_num, direct_url) VALUES (?, ?, ?, ?, ?, ?)');
  const member = raw.prepare('INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES (?, ?, ?)');
  const programme = raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", description, source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
  for (let n = 0; n < CHANNELS; n++) {
    // The first 3,000 channels of source 0 fill category c0; the rest spread over the others of their source.
    const source = n < BIG_CATEGORY_CHANNELS ? 's0' : sourceOf(n);
    const categoryId = n < BIG_CATEGORY_CHANNELS ? 'c0' : `c${SOURCES + ((n * SOURCES + Number(source.slice(1))) % (CATEGORIES - SOURCES))}`;
    const id = `ch${n}`;
    channel.run(id, source, `Channel ${n}`, JSON.stringify([categoryId]), n + 1, `http://127.0.0.1:9/${n}`);
    member.run(id, source, categoryId);
    let start = NOW - ((n % 50) + 1) * MINUTE;
    for (let p = 0; p < PROGRAMMES_PER_CHANNEL; p++) {
      const end = start + 60 * MINUTE;
      programme.run(`${id}_${p}`, id, `Show ${p} of ${n}`, iso(start), iso(end), '', source);
      start = end;
    }
  }
})();
raw.prepare('ANALYZE').run();

const options = { sortMode: 'provider' as const, alwaysSortFavoritesAlphabetically: false, preferEpgLogos: false };
const guide = await loadGuide('c0', '', options, NOW);
const tree = await buildCategoryTree({ categorySortOrder: 'default' });
console.log(`remote guide: ${guide.channels.length} channels, ${guide.channels.filter((c) => c.current_program !== null).length} with a programme on; tree: ${tree.source_groups.length} sources, ${tree.source_groups.reduce((n, g) => n + g.categories.length, 0)} categories`);

describe(`phone remote answers: ${CHANNELS.toLocaleString('en')} channels, ${CATEGORIES.toLocaleString('en')} categories, ${(CHANNELS * PROGRAMMES_PER_CHANNEL).toLocaleString('en')} programmes`, () => {
  afterAll(() => database.connection.dispose());

  bench(`guideData for a category of ${BIG_CATEGORY_CHANNELS.toLocaleString('en')} channels (target < 200 ms)`, async () => {
    await loadGuide('c0', '', options, NOW);
  }, { iterations: 10, warmupIterations: 2 });

  bench('the category tree (target < 200 ms)', async () => {
    await buildCategoryTree({ categorySortOrder: 'default' });
  }, { iterations: 10, warmupIterations: 2 });
});
