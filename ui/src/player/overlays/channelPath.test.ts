// The channel-info overlay's full path on the library schema: the category
// by the sidebar's name for it (a playlist's custom name, its alias, its
// own name), the special lists by their names, the channel's own category
// when a special list gives none.
import { describe, expect, it } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { channelPathOf } from './channelPath';

useTestDatabase(async () => {
  window.storage = {
    getSource: async (id: string) => ({ success: true, data: id === 's1' ? { id: 's1', name: 'Lena TV' } : undefined }),
  } as unknown as typeof window.storage;
  await db.categories.bulkAdd([
    { category_id: 's1_1', category_name: 'SPORT HD', alias: 'Sport', source_id: 's1' },
    { category_id: 's1_2', category_name: 'News', source_id: 's1' },
  ]);
  await db.playlistCategoryLinks.add({ playlist_id: 'p', source_id: 's1', category_id: 's1_2', custom_name: 'My News', added_at: 1 });
});

const texts = { favorites: 'Favorites', watchlist: 'Watchlist', recent: 'Recently Viewed' };
const channel = { stream_id: 's1_100', name: 'Sport One', alias: 'Sport 1', source_id: 's1', direct_url: '', category_ids: ['s1_1', 's1_2'] };

describe('channelPathOf', () => {
  it.each([
    ['the browsed category by its alias', 's1_1', 'Lena TV / Sport / Sport 1'],
    ["a playlist's custom name for it", 's1_2', 'Lena TV / My News / Sport 1'],
    ['a special list by its name', '__favorites__', 'Lena TV / Favorites / Sport 1'],
    ["the channel's first category for another list", '__all', 'Lena TV / Sport / Sport 1'],
    ["the channel's first category with none browsed", null, 'Lena TV / Sport / Sport 1'],
  ])('names %s', async (_, browsed, path) => {
    expect(await channelPathOf(channel, browsed, texts)).toBe(path);
  });

  it('is empty when nothing but the channel is known', async () => {
    expect(await channelPathOf({ ...channel, source_id: 'gone', category_ids: [] }, null, texts)).toBe('');
  });
});
