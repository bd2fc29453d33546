// @vitest-environment node
// The managers' reads and one-step saves on the real schema.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { loadChannelList } from '../channelLists';
import {
  aliasFromInput, categoryWorkingRows, channelLabel, channelWorkingList, isSourceConfigured, loadCategoryManager,
  loadChannelManager, rankByServerOrder, saveCategoryManager, saveChannelManager,
} from './managerData';

const database = useTestDatabase();
const rows = <T,>(sql: string, ...args: unknown[]) => database.t.connection.raw.prepare(sql).all(...args) as T[];

function seed() {
  const raw = database.t.connection.raw;
  const channel = raw.prepare('INSERT INTO channels (stream_id, source_id, name, alias, category_ids, enabled, channel_num) VALUES (?, ?, ?, ?, ?, ?, ?)');
  for (const row of [
    ['s1_1', 's1', 'US | CNN HD', null, '["s1_news"]', 1, 3],
    ['s1_2', 's1', 'BBC', 'Beeb', '["s1_news"]', 0, 1],
    ['s1_3', 's1', 'Al Jazeera', null, '["s1_news","s1_sport"]', null, null],
    ['s1_9', 's1', 'Other', null, '["s1_sport"]', null, 2],
    ['s2_1', 's2', 'Elsewhere', null, '["s1_news"]', null, 1],
  ]) channel.run(...row);
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, alias, display_order, filter_words) VALUES (?, ?, ?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', null, 1, '["HD"]');
  category.run('s1_sport', 's1', 'Sport', 'Sports', 0, null);
  category.run('s1_kids', 's1', 'Kids', null, null, null);
}

const ids = (list: readonly { stream_id: string }[]) => list.map((c) => c.stream_id);

describe('channel manager data', () => {
  it('lists every channel of the category of its source, disabled ones too, placed ones first, the rest by number then name', async () => {
    seed();
    const data = await loadChannelManager('s1_news', 's1');
    expect(data.filterWords).toEqual(['HD']);
    expect(ids(channelWorkingList(data.channels, [], 'number'))).toEqual(['s1_2', 's1_1', 's1_3']);
    expect(ids(channelWorkingList(data.channels, ['s1_3', 'gone'], 'number'))).toEqual(['s1_3', 's1_2', 's1_1']);
    expect(channelWorkingList(data.channels, [], 'number').map((c) => c.enabled)).toEqual([false, true, true]);
  });

  it('stores a row for every channel when a category without a stored order is reordered, so a later channel comes after them', async () => {
    seed();
    const data = await loadChannelManager('s1_news', 's1');
    const list = channelWorkingList(data.channels, data.placedIds, 'number').reverse();
    await saveChannelManager({ ownerId: 's1', parentKey: 's1_news', channels: list, pendingAliases: new Map(), orderChanged: true, filterWords: ['HD'] });
    expect(rows('SELECT stream_id, display_order FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ? ORDER BY display_order', 's1', 's1_news'))
      .toEqual([{ stream_id: 's1_3', display_order: 0 }, { stream_id: 's1_1', display_order: 1 }, { stream_id: 's1_2', display_order: 2 }]);
    database.t.connection.raw.prepare("INSERT INTO channels (stream_id, source_id, name, category_ids, channel_num) VALUES ('s1_0', 's1', 'Aardvark', '[\"s1_news\"]', 0)").run();
    const shown = await loadChannelList('s1_news', 'number', { enabledSources: new Set(['s1']) });
    expect(ids(shown)).toEqual(['s1_3', 's1_1', 's1_0']);
  });

  it.each([
    ['the provider name', 'BBC', null],
    ['an empty text', '   ', null],
    ['a new name', '  BBC One ', 'BBC One'],
  ])('a rename to %s leaves the alias %s', async (_, text, expected) => {
    seed();
    const alias = aliasFromInput(text, 'BBC');
    expect(alias).toBe(expected);
    const data = await loadChannelManager('s1_news', 's1');
    await saveChannelManager({
      ownerId: 's1', parentKey: 's1_news', channels: channelWorkingList(data.channels, [], 'number'),
      pendingAliases: new Map([['s1_2', alias]]), orderChanged: false, filterWords: null,
    });
    expect(rows('SELECT alias FROM channels WHERE stream_id = ?', 's1_2')).toEqual([{ alias: expected }]);
  });

  it('keeps enabled flags, aliases and the stored order as they were when a statement of the save fails', async () => {
    seed();
    database.t.connection.raw.prepare("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('s1', 's1_2', 's1_news', 0, 1)").run();
    const before = () => [
      rows('SELECT stream_id, enabled, alias FROM channels ORDER BY stream_id'),
      rows('SELECT stream_id, parent_category_id, display_order FROM playlist_individual_channels ORDER BY id'),
      rows('SELECT category_id, filter_words FROM categories ORDER BY category_id'),
    ];
    const stored = before();
    const data = await loadChannelManager('s1_news', 's1');
    const list = channelWorkingList(data.channels, data.placedIds, 'number').map((c) => ({ ...c, enabled: !c.enabled }));
    // The third statement: the stored order's DELETE.
    database.t.connection.failWhen((sql) => sql.startsWith('DELETE FROM playlist_individual_channels'), 'disk I/O error');
    await expect(saveChannelManager({
      ownerId: 's1', parentKey: 's1_news', channels: list, pendingAliases: new Map([['s1_1', 'CNN']]), orderChanged: true, filterWords: [],
    })).rejects.toThrow('disk I/O error');
    expect(before()).toEqual(stored);
  });

  it('reads a link through its own category and source, with no filter words', async () => {
    seed();
    database.t.connection.raw.prepare("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, added_at) VALUES (4, 'p1', 's1', 's1_sport', 1)").run();
    const data = await loadChannelManager('link:4', 'playlist:p1');
    expect(data.link?.category_id).toBe('s1_sport');
    expect(ids(data.channels).sort()).toEqual(['s1_3', 's1_9']);
    expect(data.filterWords).toEqual([]);
  });

  it.each([
    [{ name: 'US | CNN HD', alias: null }, ['HD', 'US |'], { label: 'CNN', original: 'US | CNN HD' }],
    [{ name: 'BBC', alias: 'Beeb' }, [], { label: 'Beeb', original: 'BBC' }],
    [{ name: 'BBC', alias: null }, ['HD'], { label: 'BBC', original: null }],
  ])('labels %o with words %o', (channel, words, expected) => {
    expect(channelLabel(channel, words)).toEqual(expected);
  });
});

describe('category manager data', () => {
  function seedLinks() {
    seed();
    const raw = database.t.connection.raw;
    raw.prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('s2_movies', 's2', 'Movies')").run();
    const link = raw.prepare('INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, custom_name, display_order, added_at) VALUES (?, ?, ?, ?, ?, ?, 1)');
    link.run(7, 's1', 's2', 's2_movies', null, 5);
    link.run(8, 's1', 's2', 's2_gone', 'Old', 6);
  }

  it('builds native rows, then links, by stored order then name, or by name in the alphabetical state', async () => {
    seedLinks();
    const data = await loadCategoryManager('s1');
    const byOrder = categoryWorkingRows(data, new Map(), false);
    expect(byOrder.map((r) => [r.id, r.name, r.displayOrder])).toEqual([
      ['s1_sport', 'Sports', 0], ['s1_news', 'News', 1], ['link:7', 'Movies', 2], ['link:8', 'Old', 3], ['s1_kids', 'Kids', 4],
    ]);
    expect(categoryWorkingRows(data, new Map([['s1_kids', 'Zoo']]), true).map((r) => r.name)).toEqual(['Movies', 'News', 'Old', 'Sports', 'Zoo']);
  });

  it('puts rows in the provider order, links of categories it no longer sends after all others in their previous order', async () => {
    seedLinks();
    const current = categoryWorkingRows(await loadCategoryManager('s1'), new Map(), false);
    const ranked = rankByServerOrder(current, ['s1_kids', 's2_movies', 's1_news', 's1_sport']);
    expect(ranked.map((r) => r.id)).toEqual(['s1_kids', 'link:7', 's1_news', 's1_sport', 'link:8']);
    expect(ranked.map((r) => r.displayOrder)).toEqual([0, 1, 2, 3, 4]);
    const missingTwo = rankByServerOrder(current, ['s1_news']);
    expect(missingTwo.map((r) => r.id)).toEqual(['s1_news', 's1_sport', 'link:7', 'link:8', 's1_kids']);
  });

  it('saves flags, order, folders and pending names of natives and links in one step', async () => {
    seedLinks();
    const data = await loadCategoryManager('s1');
    const pending = new Map<string, string | null>([['s1_sport', null], ['link:7', 'Films']]);
    const rows0 = categoryWorkingRows(data, pending, false).map((r) => (r.id === 's1_news' ? { ...r, enabled: false, folderId: 'f1' } : r));
    await saveCategoryManager(rows0, pending);
    expect(rows('SELECT category_id, enabled, alias, display_order, folder_id FROM categories WHERE source_id = ? ORDER BY display_order', 's1')).toEqual([
      { category_id: 's1_sport', enabled: 1, alias: null, display_order: 0, folder_id: null },
      { category_id: 's1_news', enabled: 0, alias: null, display_order: 1, folder_id: 'f1' },
      { category_id: 's1_kids', enabled: 1, alias: null, display_order: 4, folder_id: null },
    ]);
    expect(rows('SELECT id, custom_name, display_order FROM playlist_category_links ORDER BY id')).toEqual([
      { id: 7, custom_name: 'Films', display_order: 2 }, { id: 8, custom_name: 'Old', display_order: 3 },
    ]);
  });
});

describe('isSourceConfigured', () => {
  it.each([
    [{ id: 'a', type: 'xtream', username: 'u', password: 'p' }, true],
    [{ id: 'a', type: 'xtream', username: 'u', password: '' }, false],
    [{ id: 'a', type: 'stalker', mac: '00:1A:79:00:00:01' }, true],
    [{ id: 'a', type: 'stalker' }, false],
    [{ id: 'a', type: 'm3u', url: 'HTTPS://host/list.m3u' }, true],
    [{ id: 'a', type: 'm3u', url: 'file:///home/list.m3u' }, false],
    [{ id: 'a', type: 'local' }, false],
    [null, false],
  ])('%o is configured: %s', (source, expected) => {
    expect(isSourceConfigured(source)).toBe(expected);
  });
});
