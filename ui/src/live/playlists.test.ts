// Custom playlists, links, placed channels and folders on the real schema.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import {
  addCategoryToPlaylist,
  addChannelToCategory,
  addChannelsToCategory,
  addCustomCategoryToPlaylist,
  addMultipleIndividualChannelsToPlaylist,
  assignCategoryToFolder,
  createCategoryFolder,
  createPlaylist,
  deleteCategoryFolder,
  deletePlaylist,
  listCustomPlaylists,
  listPlaylistTargets,
  renameCategoryLink,
  reorderPlaylistIndividualChannels,
  reorderPlaylists,
  revertRealSourceToDefault,
} from './playlists';
import { loadSidebarData } from './sidebarData';

const database = useTestDatabase();
const rows = <T,>(sql: string, ...args: unknown[]) => database.t.connection.raw.prepare(sql).all(...args) as T[];
const placed = (owner: string) =>
  rows<{ stream_id: string; parent_category_id: string | null; display_order: number }>(
    'SELECT stream_id, parent_category_id, display_order FROM playlist_individual_channels WHERE playlist_id = ? ORDER BY display_order, id', owner,
  ).map((r) => [r.stream_id, r.parent_category_id, r.display_order]);

describe('playlists', () => {
  it('numbers playlists by count and saves a new order in one statement', async () => {
    const a = await createPlaylist('A');
    const b = await createPlaylist('B');
    expect(rows('SELECT name, display_order FROM custom_playlists ORDER BY display_order')).toEqual([{ name: 'A', display_order: 0 }, { name: 'B', display_order: 1 }]);
    await reorderPlaylists([b, 'gone', a]);
    expect(rows('SELECT name, display_order FROM custom_playlists ORDER BY display_order')).toEqual([{ name: 'B', display_order: 0 }, { name: 'A', display_order: 2 }]);
    expect(database.heard).toContainEqual({ tableName: 'custom_playlists', type: 'update' });
  });

  it('links a category once, numbering links from 0, and keeps a custom name on an empty rename', async () => {
    const first = await addCategoryToPlaylist('p1', 's1', 'news');
    expect(await addCategoryToPlaylist('p1', 's1', 'news')).toBe(first);
    const custom = await addCustomCategoryToPlaylist('p1', 'Mine');
    await renameCategoryLink(custom, '');
    expect(rows('SELECT id, source_id, custom_name, display_order FROM playlist_category_links ORDER BY id')).toEqual([
      { id: first, source_id: 's1', custom_name: null, display_order: 0 },
      { id: custom, source_id: 'custom', custom_name: 'Mine', display_order: 1 },
    ]);
    expect(rows<{ category_id: string }>('SELECT category_id FROM playlist_category_links WHERE id = ?', custom)[0].category_id).toMatch(/^custom:[0-9a-f-]{36}$/);
  });

  it('adds loose channels once each, numbered on, and reorders them in one statement', async () => {
    await addMultipleIndividualChannelsToPlaylist('p1', ['a', 'b']);
    await addMultipleIndividualChannelsToPlaylist('p1', ['b', 'c', 'c', 'd']);
    expect(placed('p1')).toEqual([['a', null, 0], ['b', null, 1], ['c', null, 2], ['d', null, 3]]);
    await reorderPlaylistIndividualChannels('p1', ['d', 'a']);
    expect(placed('p1').map(([id, , order]) => [id, order])).toEqual([['d', 0], ['a', 1], ['b', 1], ['c', 2]]);
  });

  it('moves a channel placed elsewhere under the given category, keeping one row per channel', async () => {
    await addMultipleIndividualChannelsToPlaylist('p1', ['a', 'b']);
    await addChannelToCategory('p1', 'link:1', 'a');
    await addChannelToCategory('p1', 'link:1', 'a');
    await addChannelsToCategory('p1', 'link:1', ['x', 'b', 'a']);
    expect(placed('p1')).toEqual([['a', 'link:1', 0], ['x', 'link:1', 1], ['b', 'link:1', 2]]);
  });

  it('deletes a playlist with its links, channels and folders, and nobody else\'s', async () => {
    const p = await createPlaylist('P');
    await addCategoryToPlaylist(p, 's1', 'news');
    await addMultipleIndividualChannelsToPlaylist(p, ['a']);
    await createCategoryFolder(p, 'F');
    await createCategoryFolder('s1', 'Kept');
    await deletePlaylist(p);
    expect(rows('SELECT COUNT(*) AS n FROM playlist_category_links')).toEqual([{ n: 0 }]);
    expect(rows('SELECT COUNT(*) AS n FROM playlist_individual_channels')).toEqual([{ n: 0 }]);
    expect(rows('SELECT playlist_id, name FROM category_folders')).toEqual([{ playlist_id: 's1', name: 'Kept' }]);
  });
});

describe('folders and source additions', () => {
  it('returns the contents of a deleted folder to root level', async () => {
    database.t.connection.raw.prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('news', 's1', 'News')").run();
    const first = await createCategoryFolder('s1', 'One');
    const second = await createCategoryFolder('s1', 'Two');
    const link = await addCategoryToPlaylist('s1', 's2', 'sport');
    await assignCategoryToFolder(false, 'news', second);
    await assignCategoryToFolder(true, String(link), second);
    expect(rows('SELECT folder_id, display_order FROM category_folders ORDER BY display_order')).toEqual([{ folder_id: first, display_order: 0 }, { folder_id: second, display_order: 1 }]);
    await deleteCategoryFolder(second);
    expect(rows('SELECT folder_id FROM categories')).toEqual([{ folder_id: null }]);
    expect(rows('SELECT folder_id FROM playlist_category_links')).toEqual([{ folder_id: null }]);
  });

  it("reverting a source drops its additions and its category order, and leaves folders alone", async () => {
    const raw = database.t.connection.raw;
    raw.prepare("INSERT INTO categories (category_id, source_id, category_name, display_order, folder_id) VALUES ('news', 's1', 'News', 3, 'f1'), ('other', 's2', 'Other', 4, NULL)").run();
    await addCategoryToPlaylist('s1', 's2', 'sport');
    await addChannelToCategory('s1', 'news', 'a');
    await addChannelToCategory('s10', 'news', 'a');
    await revertRealSourceToDefault('s1');
    expect(rows('SELECT category_id, display_order, folder_id FROM categories ORDER BY category_id')).toEqual([
      { category_id: 'news', display_order: null, folder_id: 'f1' },
      { category_id: 'other', display_order: 4, folder_id: null },
    ]);
    expect(rows('SELECT playlist_id FROM playlist_individual_channels')).toEqual([{ playlist_id: 's10' }]);
    expect(rows('SELECT COUNT(*) AS n FROM playlist_category_links')).toEqual([{ n: 0 }]);
  });
});

describe('the one list of custom playlists', () => {
  // Inserted out of order, with two playlists sharing a place, so only the
  // query's own order can put them right.
  const arrange = () =>
    database.t.connection.raw.prepare(
      `INSERT INTO custom_playlists (playlist_id, name, display_order, created_at)
       VALUES ('b', 'Beta', 1, 0), ('z', 'Zulu', 0, 0), ('a', 'Alpha', 0, 0)`,
    ).run();

  it('lists the playlists in the order the user arranged them, a name settling a tie', async () => {
    arrange();
    expect(await listCustomPlaylists()).toEqual([{ id: 'a', name: 'Alpha' }, { id: 'z', name: 'Zulu' }, { id: 'b', name: 'Beta' }]);
  });

  it('gives the sidebar and the "add to" menus that same list', async () => {
    arrange();
    const order = (await listCustomPlaylists()).map((p) => p.id);
    expect((await loadSidebarData()).playlists.map((p) => p.id)).toEqual(order);
    expect(await listPlaylistTargets([{ id: 's1', name: 'Source' }, { id: 's2' }])).toEqual([
      ...order.map((id) => expect.objectContaining({ id, isSource: false })),
      { id: 's1', name: 'Source', isSource: true },
      { id: 's2', name: 's2', isSource: true },
    ]);
  });

  it('counts a link\'s channels once: its category\'s own, then the ones placed by hand that it does not hold', async () => {
    const run = (sql: string) => database.t.connection.raw.prepare(sql).run();
    run("INSERT INTO categories (category_id, source_id, category_name) VALUES ('s1_news', 's1', 'News')");
    run("INSERT INTO channels (stream_id, source_id, category_ids, name) VALUES ('a', 's1', '[\"s1_news\"]', 'A'), ('b', 's1', '[\"s1_news\"]', 'B'), ('x', 's1', '[]', 'X')");
    run("INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES ('a', 's1', 's1_news'), ('b', 's1', 's1_news')");
    const p = await createPlaylist('P');
    const news = await addCategoryToPlaylist(p, 's1', 's1_news');
    const picks = await addCustomCategoryToPlaylist(p, 'Picks');
    // A stored order of the link (its own two channels and one from elsewhere), and two picks.
    await addChannelsToCategory(p, `link:${news}`, ['b', 'a', 'x']);
    await addChannelsToCategory(p, `link:${picks}`, ['y', 'z']);
    const stored = window.storage;
    window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'S1' }] }) } as unknown as typeof window.storage;
    try {
      const counts = (await loadSidebarData()).playlists.find((row) => row.id === p)!.links.map((l) => [l.name, l.count]);
      expect(counts).toEqual([['News', 3], ['Picks', 2]]);
    } finally {
      window.storage = stored;
    }
  });

  it('is the only place that reads the playlists, so no screen can list them in another order', () => {
    const here = dirname(fileURLToPath(import.meta.url));
    const root = join(here, '..');
    const files = (dir: string): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? files(join(dir, e.name)) : /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [join(dir, e.name)] : []);
    const readers = files(root)
      .filter((file) => /SELECT\b[^'`"]*\bFROM\s+custom_playlists\b/i.test(readFileSync(file, 'utf8')))
      .map((file) => relative(root, file));
    expect(readers).toEqual(['live/playlists.ts']);
  });
});
