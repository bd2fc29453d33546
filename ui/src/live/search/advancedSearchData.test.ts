// What the advanced search offers, read from the real schema.
import { afterEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { loadSearchOwners, orderOwners } from './advancedSearchData';

const database = useTestDatabase(() => {
  const raw = database.t.connection.raw;
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES (?, ?, ?, ?, ?)');
  channel.run('s1_1', 's1', 'One', '["s1_news"]', null);
  channel.run('s1_2', 's1', 'Two', '["s1_news","s1_sport"]', null);
  channel.run('s1_3', 's1', 'Off', '["s1_news"]', 'false');
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES (?, ?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', 1, null);
  category.run('s1_sport', 's1', 'Sport', 0, null);
  category.run('s1_gone', 's1', 'Hidden', 2, 0);
  raw.prepare("INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('p1', 'Mine', 0, 0)").run();
  const link = raw.prepare('INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, custom_name, display_order, added_at) VALUES (?, ?, ?, ?, ?, ?, 0)');
  link.run(1, 'p1', 's1', 's1_news', null, 0);
  link.run(2, 'p1', 'custom', 'custom:x', 'Zeta picks', 1);
  link.run(3, 'p1', 's1', 's1_sport', 'Alpha sport', 2);
  raw.prepare("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('p1', 's1_1', 'link:2', 0, 0)").run();
});
afterEach(() => window.localStorage.clear());

const sources = [{ id: 's1', name: 'Home' }];

describe('loadSearchOwners', () => {
  it('lists enabled categories and links with their counts, in display order', async () => {
    const owners = await loadSearchOwners(sources, 'default');
    expect(owners.map((o) => o.id)).toEqual(['s1', 'playlist:p1']);
    const home = owners.find((o) => o.id === 's1')!;
    expect(home.categories.map((c) => [c.id, c.name, c.count])).toEqual([['s1_sport', 'Sport', 1], ['s1_news', 'News', 2]]);
    const mine = owners.find((o) => o.id === 'playlist:p1')!;
    expect(mine.categories.map((c) => [c.id, c.name, c.count])).toEqual([['link:1', 'News', 2], ['link:2', 'Zeta picks', 1], ['link:3', 'Alpha sport', 1]]);
  });

  it('puts the pinned categories of a custom playlist first', async () => {
    window.localStorage.setItem('zelmo:pinnedCategories', JSON.stringify(['p1:link:3']));
    const mine = (await loadSearchOwners(sources, 'alphabetical')).find((o) => o.id === 'playlist:p1')!;
    expect(mine.categories.map((c) => c.id)).toEqual(['link:3', 'link:1', 'link:2']);
  });

  it('follows the stored sidebar order, the rest by name', async () => {
    database.t.connection.raw.prepare("INSERT INTO prefs (key, value) VALUES ('sidebar_sources_order', '[\"playlist:p1\"]')").run();
    expect((await loadSearchOwners(sources, 'default')).map((o) => o.id)).toEqual(['playlist:p1', 's1']);
    expect(orderOwners([{ id: 'b', name: 'B' }, { id: 'a', name: 'A' }, { id: 'c', name: 'C' }], ['c']).map((o) => o.id)).toEqual(['c', 'a', 'b']);
  });
});
