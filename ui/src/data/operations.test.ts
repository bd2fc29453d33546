// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { db } from './database';
import {
  clearAllCachedData, clearSourceData, clearVodData, removeSourceLibraryRows, CUSTOMIZATIONS_BACKUP_KEY, getFavoriteSourceOrder,
  restoreUserCustomizations, setChannelFavorite, setFavoriteSourceOrder, updateCategoriesBatch, updateChannelsBatch,
} from './operations';
import { useTestDatabase } from './testing/testDatabase';

const database = useTestDatabase();
const { heard } = database;

const sql = (text: string) => database.t.connection.raw.exec(text);
const all = (text: string) => database.t.connection.raw.prepare(text).all();
const channels = (n: number, source = 's1') =>
  Array.from({ length: n }, (_, i) => ({ stream_id: `${source}_${i}`, source_id: source, name: `C${i}`, category_ids: ['1'] }));

describe('batch updates', () => {
  it('updates 1000 channels in statements of 180 and announces once', async () => {
    await db.channels.bulkAdd(channels(1000));
    heard.length = 0;
    const before = database.t.connection.log.length;
    const changed = await updateChannelsBatch(channels(1000).map((c, i) => ({ streamId: c.stream_id, enabled: i % 2 === 0, displayOrder: 1000 - i })));
    const updates = database.t.connection.log.slice(before).filter((s) => s.startsWith('UPDATE channels'));
    expect(updates).toHaveLength(6);
    expect(changed).toBe(1000);
    expect(heard).toEqual([{ tableName: 'channels', type: 'update' }]);
    expect(all("SELECT enabled, display_order FROM channels WHERE stream_id IN ('s1_0', 's1_1') ORDER BY stream_id")).toEqual([
      { enabled: 1, display_order: 1000 },
      { enabled: 0, display_order: 999 },
    ]);
  });

  it('stores an empty folder or alias as null and leaves fields an item lacks', async () => {
    sql("INSERT INTO categories (category_id, source_id, folder_id, alias, display_order) VALUES ('a', 's1', 'f', 'x', 4), ('b', 's1', 'f', 'y', 5)");
    await updateCategoriesBatch([{ categoryId: 'a', folderId: '', alias: '' }, { categoryId: 'b', displayOrder: 9 }]);
    expect(all('SELECT category_id, folder_id, alias, display_order FROM categories ORDER BY category_id')).toEqual([
      { category_id: 'a', folder_id: null, alias: null, display_order: 4 },
      { category_id: 'b', folder_id: 'f', alias: 'y', display_order: 9 },
    ]);
  });

  it('leaves every row as it was when a statement of the batch fails', async () => {
    await db.channels.bulkAdd(channels(400));
    let updates = 0;
    database.t.connection.failWhen((s) => s.startsWith('UPDATE channels') && ++updates === 2, 'disk I/O error');
    heard.length = 0;
    await expect(updateChannelsBatch(channels(400).map((c) => ({ streamId: c.stream_id, favOrder: 1, enabled: true, displayOrder: 2, alias: 'a' })))).rejects.toThrow('disk I/O error');
    expect(all('SELECT COUNT(*) AS n FROM channels WHERE fav_order IS NOT NULL')).toEqual([{ n: 0 }]);
    expect(heard).toEqual([]);
  });
});

describe('clearing', () => {
  function seedTwoSources() {
    sql(`INSERT INTO channels (stream_id, source_id, category_ids) VALUES ('s1_a', 's1', '["1"]'), ('s2_a', 's2', '["1"]');
      INSERT INTO channel_categories VALUES ('s1_a', 's1', '1'), ('s2_a', 's2', '1');
      INSERT INTO custom_groups VALUES ('g', 'G', 0, 0);
      INSERT INTO custom_group_channels (group_id, stream_id) VALUES ('g', 's1_a'), ('g', 's2_a');
      INSERT INTO failover_groups VALUES ('f', 'F', 0);
      INSERT INTO failover_group_members (group_id, stream_id) VALUES ('f', 's1_a');
      INSERT INTO playlist_individual_channels (playlist_id, stream_id, added_at) VALUES ('p', 's1_a', 0);
      INSERT INTO team_channel_links (id, stream_id, source_id) VALUES ('t1', 's1_a', 'other'), ('t2', 'x', 's1'), ('t3', 's2_a', 's2');
      INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, created_at)
        VALUES (1, 's1', 'c', 'C', 'P', 0, 1, 0), (2, 's2', 'c', 'C', 'P', 0, 1, 0);
      INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, actual_start, created_at)
        VALUES (1, '/a', 'a', 'C', 'P', 0, 0), (2, '/b', 'b', 'C', 'P', 0, 0);
      INSERT INTO programs (id, stream_id, source_id) VALUES ('p1', 's1_a', 's1'), ('p2', 's2_a', 's2');
      INSERT INTO sourcesMeta (source_id) VALUES ('s1'), ('s2');
      INSERT INTO categories (category_id, source_id) VALUES ('c1', 's1'), ('c2', 's2');`);
  }

  it("clearSourceData removes a source's rows everywhere and nothing of another source", async () => {
    seedTwoSources();
    await clearSourceData('s1');
    const tables = ['channels', 'channel_categories', 'custom_group_channels', 'failover_group_members', 'playlist_individual_channels',
      'team_channel_links', 'dvr_schedules', 'dvr_recordings', 'programs', 'sourcesMeta', 'categories'];
    const left = Object.fromEntries(tables.map((table) => [table, (all(`SELECT COUNT(*) AS n FROM ${table}`)[0] as { n: number }).n]));
    expect(left).toEqual({
      channels: 1, channel_categories: 1, custom_group_channels: 1, failover_group_members: 0, playlist_individual_channels: 0,
      team_channel_links: 1, dvr_schedules: 1, dvr_recordings: 1, programs: 1, sourcesMeta: 1, categories: 1,
    });
    expect(heard).toHaveLength(16);
    expect(heard.every((change) => change.type === 'delete')).toBe(true);
  });

  it('clearSourceData changes nothing when a statement fails part-way', async () => {
    seedTwoSources();
    database.t.connection.failWhen((s) => s.startsWith('DELETE FROM channels'), 'database is locked');
    await expect(clearSourceData('s1')).rejects.toThrow('database is locked');
    expect(all("SELECT COUNT(*) AS n FROM dvr_schedules WHERE source_id = 's1'")).toEqual([{ n: 1 }]);
    expect(heard).toEqual([]);
  });

  it("clearVodData removes a source's movies, series, their episodes and categories", async () => {
    sql(`INSERT INTO vodMovies (stream_id, source_id) VALUES ('m1', 's1'), ('m2', 's2');
      INSERT INTO vodSeries (series_id, source_id) VALUES ('x1', 's1'), ('x2', 's2');
      INSERT INTO vodEpisodes (id, series_id) VALUES ('e1', 'x1'), ('e2', 'x2');
      INSERT INTO vodCategories (category_id, source_id) VALUES ('v1', 's1'), ('v2', 's2');`);
    await clearVodData('s1');
    expect(all('SELECT stream_id FROM vodMovies UNION ALL SELECT series_id FROM vodSeries UNION ALL SELECT id FROM vodEpisodes UNION ALL SELECT category_id FROM vodCategories'))
      .toEqual([{ stream_id: 'm2' }, { stream_id: 'x2' }, { stream_id: 'e2' }, { stream_id: 'v2' }]);
  });

  it("removeSourceLibraryRows takes a deleted source's channels and VOD at once and keeps its completed recordings", async () => {
    seedTwoSources();
    sql(`INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, actual_start, created_at, status)
        VALUES (1, '/done', 'done', 'C', 'P', 0, 0, 'completed');
      INSERT INTO vodMovies (stream_id, source_id) VALUES ('m1', 's1'), ('m2', 's2');
      INSERT INTO vodSeries (series_id, source_id) VALUES ('x1', 's1');
      INSERT INTO vodEpisodes (id, series_id) VALUES ('e1', 'x1');`);
    await removeSourceLibraryRows('s1');
    expect(all('SELECT file_path, schedule_id FROM dvr_recordings ORDER BY file_path')).toEqual([
      { file_path: '/b', schedule_id: 2 },
      { file_path: '/done', schedule_id: null },
    ]);
    expect(all("SELECT COUNT(*) AS n FROM channels WHERE source_id = 's1'")).toEqual([{ n: 0 }]);
    expect(all('SELECT stream_id FROM vodMovies UNION ALL SELECT series_id FROM vodSeries UNION ALL SELECT id FROM vodEpisodes')).toEqual([
      { stream_id: 'm2' },
    ]);
  });

  it('removeSourceLibraryRows changes nothing when the VOD part fails', async () => {
    seedTwoSources();
    sql("INSERT INTO vodMovies (stream_id, source_id) VALUES ('m1', 's1');");
    database.t.connection.failWhen((s) => s.startsWith('DELETE FROM vodMovies'), 'database is locked');
    await expect(removeSourceLibraryRows('s1')).rejects.toThrow('database is locked');
    expect(all("SELECT COUNT(*) AS n FROM channels WHERE source_id = 's1'")).toEqual([{ n: 1 }]);
    expect(all('SELECT COUNT(*) AS n FROM vodMovies')).toEqual([{ n: 1 }]);
    expect(heard).toEqual([]);
  });

  it('clearAllCachedData keeps recordings and schedules, and a later sync gets the user settings back', async () => {
    seedTwoSources();
    sql(`UPDATE channels SET is_favorite = 1, alias = 'Mine', fav_order = 3 WHERE stream_id = 's1_a';
      UPDATE channels SET enabled = 0 WHERE stream_id = 's2_a';
      UPDATE categories SET alias = 'Sport', filter_words = '["ad"]' WHERE category_id = 'c1';`);
    await clearAllCachedData();
    expect(all('SELECT COUNT(*) AS n FROM channels UNION ALL SELECT COUNT(*) FROM programs')).toEqual([{ n: 0 }, { n: 0 }]);
    expect(all('SELECT COUNT(*) AS n FROM dvr_recordings UNION ALL SELECT COUNT(*) FROM dvr_schedules')).toEqual([{ n: 2 }, { n: 2 }]);

    // The sync brings back one source first: its settings return, the other's wait.
    await db.channels.bulkPut([{ stream_id: 's1_a', source_id: 's1', name: 'A' }]);
    await db.categories.bulkPut([{ category_id: 'c1', source_id: 's1' }]);
    await restoreUserCustomizations();
    expect(await db.channels.get('s1_a')).toMatchObject({ is_favorite: true, alias: 'Mine', fav_order: 3 });
    expect(await db.categories.get('c1')).toMatchObject({ alias: 'Sport', filter_words: ['ad'] });
    const pending = JSON.parse(String((await db.prefs.get(CUSTOMIZATIONS_BACKUP_KEY))?.value));
    expect(pending.channels.map((c: { stream_id: string }) => c.stream_id)).toEqual(['s2_a']);

    await db.channels.bulkPut([{ stream_id: 's2_a', source_id: 's2', name: 'B' }]);
    await restoreUserCustomizations();
    expect(await db.channels.get('s2_a')).toMatchObject({ enabled: false });
    expect(await db.prefs.get(CUSTOMIZATIONS_BACKUP_KEY)).toBeUndefined();
  });
});

describe('favourites', () => {
  it('announces a favourite change as "favorites" and keeps only texts of a source order', async () => {
    await db.channels.add({ stream_id: 'a', source_id: 's1' });
    heard.length = 0;
    expect(await setChannelFavorite('a', true)).toBe(true);
    expect(await setChannelFavorite('missing', true)).toBe(false);
    expect(heard[0]).toEqual({ tableName: 'favorites', type: 'update' });
    await setFavoriteSourceOrder('live', ['s2', 's1']);
    expect(await getFavoriteSourceOrder('live')).toEqual(['s2', 's1']);
    sql(`INSERT INTO prefs VALUES ('favorite_source_order:bad', '{"x":1}'), ('favorite_source_order:mixed', '["s1", 2]')`);
    expect(await getFavoriteSourceOrder('bad')).toEqual([]);
    expect(await getFavoriteSourceOrder('mixed')).toEqual(['s1']);
  });
});
