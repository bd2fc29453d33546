// @vitest-environment node
// The custom group editor's library on the real schema: only enabled rows are
// offered, and a search keeps to the categories the editor shows.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { lenientCategoryIds, loadCategoryChannels, loadLibraryCategories, searchLibraryChannels } from './customGroupLibrary';

const database = useTestDatabase(() => {
  const raw = database.t.connection.raw;
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)');
  channel.run('a', 's1', 'BBC News', '["news"]', 1);
  channel.run('b', 's1', 'news 24', '["news","sport"]', null);
  channel.run('c', 's1', 'Night News', '["news"]', 0);
  channel.run('d', 's1', 'News Archive', '["hidden"]', 1);
  channel.run('e', 's2', 'Other News', '["elsewhere"]', 1);
  channel.run('f', 's1', 'Broken News', 'not json', 1);
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES (?, ?, ?, ?)');
  category.run('sport', 's1', 'Sport', 1);
  category.run('news', 's1', 'News', null);
  category.run('hidden', 's1', 'Hidden', 0);
  category.run('elsewhere', 's2', 'Elsewhere', 1);
});
const ids = (rows: { stream_id: string }[]) => rows.map((r) => r.stream_id);

describe('the custom group library', () => {
  it('lists the enabled categories of the given sources by name', async () => {
    expect((await loadLibraryCategories(['s1'])).map((c) => c.category_id)).toEqual(['news', 'sport']);
    expect(await loadLibraryCategories([])).toEqual([]);
  });

  it("lists a category's enabled channels by name, case aside", async () => {
    expect(ids(await loadCategoryChannels({ category_id: 'news', source_id: 's1', category_name: 'News' }))).toEqual(['a', 'b']);
  });

  it('finds enabled channels by name in the shown categories only, up to the limit', async () => {
    const shown = new Set(['news', 'sport']);
    expect(ids(await searchLibraryChannels('news', ['s1', 's2'], shown, 10))).toEqual(['a', 'b']);
    expect(ids(await searchLibraryChannels('news', ['s1'], shown, 1))).toEqual(['a']);
    expect(ids(await searchLibraryChannels('other', ['s1', 's2'], new Set(['elsewhere']), 10))).toEqual(['e']);
  });

  it.each([
    ['an array', ['a', 1], ['a', '1']],
    ['JSON text', '["a","b"]', ['a', 'b']],
    ['comma-separated text', ' a, b ,,', ['a', 'b']],
    ['empty text', '  ', []],
    ['no value', null, []],
  ])('reads category ids from %s', (_name, value, expected) => {
    expect(lenientCategoryIds(value)).toEqual(expected);
  });
});
