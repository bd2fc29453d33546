// The phone's category tree on the real schema: the sidebar's sources in the
// user's order, folders holding their categories, linked categories, custom
// playlists and groups, pins and the alphabetical order.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { insertRows, useTestDatabase } from '../data/testing/testDatabase';
import { installSources } from './__fixtures__/library';
import { buildCategoryTree } from './categoryTree';

const database = useTestDatabase();

beforeEach(async () => {
  installSources(['s1', 's2', 's3']);
  await db.categories.bulkPut([
    { category_id: 'news', category_name: 'News', source_id: 's1', display_order: 2 },
    { category_id: 'arts', category_name: 'Arts', source_id: 's1', display_order: 3, folder_id: 'f1' },
    { category_id: 'kids', category_name: 'Kids', alias: 'Children', source_id: 's1', display_order: 1 },
    { category_id: 'off', category_name: 'Off', source_id: 's1', enabled: false },
    { category_id: 'sport', category_name: 'Sport', source_id: 's2', display_order: 1 },
  ]);
  await db.channels.bulkPut([
    ...['n1', 'n2'].map((id) => ({ stream_id: id, source_id: 's1', name: id, category_ids: ['news'] })),
    { stream_id: 'a1', source_id: 's1', name: 'a1', category_ids: ['arts'] },
    { stream_id: 'k1', source_id: 's1', name: 'k1', category_ids: ['kids'] },
    { stream_id: 'o1', source_id: 's1', name: 'o1', category_ids: ['off'] },
    { stream_id: 'p1', source_id: 's2', name: 'p1', category_ids: ['sport'] },
  ]);
  const now = Date.now();
  insertRows(database.t, 'category_folders', [
    { folder_id: 'f1', playlist_id: 's1', name: 'Culture', display_order: 0, created_at: now },
    { folder_id: 'f2', playlist_id: 's1', name: 'Empty', display_order: 1, created_at: now },
  ]);
  insertRows(database.t, 'custom_playlists', [{ playlist_id: 'pl', name: 'Evening', display_order: 0, created_at: now }]);
  insertRows(database.t, 'playlist_category_links', [{ id: 7, playlist_id: 'pl', source_id: 's2', category_id: 'sport', custom_name: 'Games', added_at: now }]);
  insertRows(database.t, 'custom_groups', [{ group_id: 'g1', name: 'Mine', display_order: 0 }]);
});
afterEach(() => {
  delete window.storage;
  window.localStorage.clear();
});

const refs = (list: readonly { id: string; name: string; count: number }[]) => list.map((c) => `${c.id}:${c.name}:${c.count}`);

describe('the category tree', () => {
  it('holds the fixed entries, the groups, and each source with its folders and categories', async () => {
    const tree = await buildCategoryTree({ categorySortOrder: 'default' });
    expect(tree.virtuals.map((v) => v.name)).toEqual(['Favorites', 'Recently Viewed']);
    expect(tree.custom_groups).toEqual([{ id: 'g1', name: 'Mine' }]);
    const [s1, s2, playlist] = tree.source_groups;
    expect(tree.source_groups).toHaveLength(3);
    expect(s1).toMatchObject({ source_id: 's1', source_name: 'Source 1', type: 'real', count: 4 });
    expect(s1.folders.map((f) => [f.folder_id, f.name, f.count, refs(f.categories)])).toEqual([['f1', 'Culture', 1, ['arts:Arts:1']]]);
    expect(refs(s1.categories)).toEqual(['kids:Children:1', 'news:News:2']);
    expect(s2).toMatchObject({ source_id: 's2', count: 1 });
    expect(playlist).toMatchObject({ source_id: 'playlist:pl', source_name: '📋 Evening', type: 'playlist', count: 1 });
    expect(refs(playlist.categories)).toEqual(['__plcat_7:Games:1']);
  });

  it('puts pinned categories first, sorts by name when asked, and follows the stored source order', async () => {
    window.localStorage.setItem('zelmo:pinnedCategories', JSON.stringify(['s1:news']));
    insertRows(database.t, 'prefs', [{ key: 'sidebar_sources_order', value: JSON.stringify(['playlist:pl', 's2']) }]);
    const pinned = await buildCategoryTree({ categorySortOrder: 'default' });
    expect(pinned.source_groups.map((g) => g.source_id)).toEqual(['playlist:pl', 's2', 's1']);
    expect(refs(pinned.source_groups[2].categories)).toEqual(['news:News:2', 'kids:Children:1']);
    window.localStorage.clear();
    const alphabetical = await buildCategoryTree({ categorySortOrder: 'alphabetical' });
    expect(refs(alphabetical.source_groups[2].categories)).toEqual(['kids:Children:1', 'news:News:2']);
    await db.categories.update('kids', { alias: 'Zoo' });
    const renamed = await buildCategoryTree({ categorySortOrder: 'alphabetical' });
    expect(refs(renamed.source_groups[2].categories)).toEqual(['news:News:2', 'kids:Zoo:1']);
  });
});
