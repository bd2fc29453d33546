// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { db } from './database';
import { normalizeRow } from './encoding';
import { executeWithLockRetry } from './table';
import { useTestDatabase } from './testing/testDatabase';

const database = useTestDatabase();
const { heard } = database;
afterEach(() => vi.useRealTimers());

const channel = (i: number, extra: Record<string, unknown> = {}) => ({
  stream_id: `s1_${i}`,
  source_id: 's1',
  name: `Channel ${i}`,
  category_ids: ['5', '12'],
  ...extra,
});
const rows = (n: number, extra?: Record<string, unknown>) => Array.from({ length: n }, (_, i) => channel(i, extra));
const pluginInserts = () => database.t.connection.log.filter((sql) => sql.startsWith('INSERT INTO "channels"')).length;

describe('bulk writes', () => {
  it.each([
    // rows, rows sent to the desktop, plugin statements
    [99, 0, 1],
    [100, 100, 0],
    [2500, 2500, 0],
  ])('bulkAdd of %s rows sends %s to the desktop', async (n, native, plugin) => {
    await db.channels.bulkAdd(rows(n));
    expect(database.t.bulkRequests.reduce((sum, r) => sum + r.rows.length, 0)).toBe(native);
    expect(pluginInserts()).toBe(plugin);
    expect(await db.channels.count()).toBe(n);
    expect(heard).toEqual([{ tableName: 'channels', type: 'add' }]);
  });

  it('writes a chunk the desktop refused through the plugin, and the small rest directly', async () => {
    database.t.failBulk = 'Bulk insert failed: disk I/O error';
    await db.channels.bulkAdd(rows(2500));
    expect(database.t.bulkRequests.map((r) => r.rows.length)).toEqual([2000, 500]);
    expect(await db.channels.count()).toBe(2500);
    expect(await db.channels.where('category_ids').equals('12').count()).toBe(2500);
  });

  it('does not announce and rejects when the fallback fails too', async () => {
    database.t.failBulk = 'no desktop';
    database.t.connection.failWhen((sql) => sql.startsWith('INSERT INTO "channels"'), 'disk full');
    await expect(db.channels.bulkAdd(rows(150))).rejects.toThrow('disk full');
    expect(heard).toEqual([]);
  });

  it.each([
    ['the desktop', 150, null],
    ['the plugin fallback', 150, 'refused'],
    ['the plugin', 20, null],
  ])('bulkPut through %s keeps the columns a row does not carry', async (_path, n, failure) => {
    await db.channels.bulkAdd(rows(n, { is_favorite: true, alias: 'Mine' }));
    database.t.failBulk = failure;
    await db.channels.bulkPut(rows(n).map((row, i) => ({ stream_id: row.stream_id, name: `Renamed ${i}`, alias: undefined })));
    const stored = await db.channels.get('s1_3');
    expect(stored).toMatchObject({ name: 'Renamed 3', is_favorite: true, alias: 'Mine', source_id: 's1' });
  });

  // A sync's rows: the optional fields a provider sends vary from row to row.
  const mixedRows = () =>
    rows(2000).map((row, i) =>
      i % 3 === 0 ? { ...row, epg_channel_id: `e${i}`, tv_archive: 1 } : i % 3 === 1 ? { ...row, stream_icon: `http://logo/${i}` } : row,
    );

  it.each([
    ['the desktop', null, 1],
    ['the plugin fallback', 'refused', 1],
  ])('a 2000-row chunk of mixed optional fields is one write through %s, keeping the user columns', async (_path, failure, requests) => {
    await db.channels.bulkAdd(rows(2000, { is_favorite: true, alias: 'Mine', epg_channel_id: 'old' }));
    database.t.bulkRequests.length = 0;
    database.t.failBulk = failure;
    const upserts = () => database.t.connection.log.filter((sql) => sql.startsWith('INSERT INTO "channels"')).length;
    const before = upserts();
    await db.channels.bulkPut(mixedRows());
    expect(database.t.bulkRequests).toHaveLength(requests);
    expect(database.t.bulkRequests[0].columns).toEqual([
      'stream_id', 'source_id', 'name', 'category_ids', 'epg_channel_id', 'tv_archive', 'stream_icon',
    ]);
    expect(upserts() - before).toBe(failure === null ? 0 : 1);
    expect(await db.channels.get('s1_0')).toMatchObject({ epg_channel_id: 'e0', tv_archive: 1, stream_icon: null, alias: 'Mine', is_favorite: true });
    expect(await db.channels.get('s1_1')).toMatchObject({ epg_channel_id: null, stream_icon: 'http://logo/1', alias: 'Mine', is_favorite: true });
  });

  it('bulkAdd writes a column only later rows carry, for those rows', async () => {
    const list = rows(30).map((row, i) => (i >= 20 ? { ...row, alias: `A${i}` } : row));
    await db.channels.bulkAdd(list);
    expect(await db.channels.get('s1_25')).toMatchObject({ alias: 'A25' });
    expect(await db.channels.get('s1_5')).toMatchObject({ alias: null });
  });
});

describe('single writes', () => {
  it('update with only undefined values writes and announces nothing', async () => {
    await db.channels.add(channel(1));
    heard.length = 0;
    const statements = database.t.connection.log.length;
    expect(await db.channels.update('s1_1', { name: undefined })).toBe(0);
    expect(database.t.connection.log.length).toBe(statements);
    expect(heard).toEqual([]);
  });

  it('update announces under notifyTable when given', async () => {
    await db.channels.add(channel(1));
    heard.length = 0;
    expect(await db.channels.update('s1_1', { is_favorite: true }, { notifyTable: 'favorites' })).toBe(1);
    expect(heard).toEqual([{ tableName: 'favorites', type: 'update' }]);
    expect((await db.channels.get('s1_1'))?.is_favorite).toBe(true);
  });

  it('keeps channel_categories in step with category_ids', async () => {
    await db.channels.add(channel(1));
    await db.channels.update('s1_1', { category_ids: ['7'] });
    expect(database.t.connection.raw.prepare('SELECT category_id FROM channel_categories').all()).toEqual([{ category_id: '7' }]);
    await db.channels.delete('s1_1');
    expect(database.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM channel_categories').get()).toEqual({ n: 0 });
  });

  it('keeps channel_categories in step through bulk writes, replacements, deletes by condition and clears', async () => {
    const links = () =>
      database.t.connection.raw.prepare('SELECT stream_id, category_id FROM channel_categories ORDER BY stream_id, category_id').all();
    await db.channels.bulkPut([channel(1), channel(2, { category_ids: ['9'] })]);
    expect(links()).toEqual([
      { stream_id: 's1_1', category_id: '12' }, { stream_id: 's1_1', category_id: '5' }, { stream_id: 's1_2', category_id: '9' },
    ]);
    await db.channels.put(channel(1, { category_ids: ['3'] }));
    await db.channels.where('stream_id').equals('s1_2').delete();
    expect(links()).toEqual([{ stream_id: 's1_1', category_id: '3' }]);
    await db.channels.clear();
    expect(links()).toEqual([]);
  });

  it.each([
    ['a row key', () => db.channels.add({ stream_id: 'x', 'name) VALUES (1); DROP TABLE channels; --': 1 } as never)],
    ['an update key', () => db.channels.update('x', { 'name = 1, enabled': 0 } as never)],
    ['a where column', () => db.channels.where('1=1 OR name').equals('x').toArray()],
    ['a selected column', () => db.channels.select(['*, sqlite_version()']).toArray()],
  ])('refuses a name that is not an identifier in %s', async (_where, call) => {
    await expect(call()).rejects.toThrow('Invalid SQL identifier');
    expect(database.t.connection.raw.prepare("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'channels'").get()).toEqual({ n: 1 });
  });
});

describe('a table keyed on two columns', () => {
  const feedChannel = (source: string, id: string, name = `${id} of ${source}`) => ({ source_id: source, id, display_name: name });

  it('keeps one row per source for the same feed channel, and reads, changes and deletes each by its whole key', async () => {
    await db.epgChannels.put(feedChannel('a', 'bbc.uk'));
    await db.epgChannels.put(feedChannel('b', 'bbc.uk'));
    expect(await db.epgChannels.put(feedChannel('a', 'bbc.uk', 'BBC One'))).toEqual(['a', 'bbc.uk']);
    expect(await db.epgChannels.get(['a', 'bbc.uk'])).toMatchObject({ display_name: 'BBC One' });
    expect(await db.epgChannels.get({ source_id: 'b', id: 'bbc.uk' })).toMatchObject({ display_name: 'bbc.uk of b' });
    expect(await db.epgChannels.update(['b', 'bbc.uk'], { display_name: 'BBC 1' })).toBe(1);
    await db.epgChannels.delete(['a', 'bbc.uk']);
    expect(await db.epgChannels.toArray()).toEqual([{ source_id: 'b', id: 'bbc.uk', display_name: 'BBC 1', icon_url: null }]);
    await expect(db.epgChannels.get('bbc.uk')).rejects.toThrow('a key of epg_channels has 2 values (source_id, id)');
  });

  it('upserts a large chunk on the whole key through the plugin, and deletes many keys at once', async () => {
    const ids = Array.from({ length: 150 }, (_, i) => `ch${i}`);
    await db.epgChannels.bulkPut(ids.flatMap((id) => [feedChannel('a', id), feedChannel('b', id)]));
    await db.epgChannels.bulkPut(ids.map((id) => feedChannel('a', id, `renamed ${id}`)));
    expect(database.t.bulkRequests).toEqual([]);
    expect(await db.epgChannels.count()).toBe(300);
    expect(await db.epgChannels.countWhere('display_name LIKE ?', ['renamed %'])).toBe(150);
    await db.epgChannels.bulkDelete(ids.map((id) => ['b', id]));
    expect(await db.epgChannels.countWhere('source_id = ?', ['b'])).toBe(0);
    await db.epgChannels.filter((row) => row.id === 'ch7').delete();
    expect(await db.epgChannels.count()).toBe(149);
  });
});

describe('queries', () => {
  it.each([
    ['12', ['a']],
    ['1_', []],
    ['%', []],
    ['5', ['a', 'c']],
  ])('category_ids equal to %s matches one whole element', async (id, expected) => {
    await db.channels.bulkAdd([
      channel(0, { stream_id: 'a', category_ids: ['5', '12'] }),
      channel(0, { stream_id: 'b', category_ids: ['123', '1_'.replace('_', 'x')] }),
      channel(0, { stream_id: 'c', category_ids: ['5'] }),
      channel(0, { stream_id: 'd', category_ids: 'not json' }),
    ]);
    const found = await db.channels.where('category_ids').equals(id).toArray();
    expect(found.map((row) => row.stream_id).sort()).toEqual(expected);
  });

  it('counts a raw collection with its parameters, and sorts, limits and filters', async () => {
    await db.playlistIndividualChannels.bulkAdd([
      { playlist_id: 'p', stream_id: 'a', parent_category_id: 'c', added_at: 3 },
      { playlist_id: 'p', stream_id: 'b', parent_category_id: 'c', added_at: 1 },
      { playlist_id: 'p', stream_id: 'd', parent_category_id: 'x', added_at: 2 },
    ]);
    expect(await db.playlistIndividualChannels.whereRaw('playlist_id = ? AND parent_category_id = ?', ['p', 'c']).count()).toBe(2);
    expect((await db.playlistIndividualChannels.orderBy('added_at').toArray()).map((r) => r.stream_id)).toEqual(['b', 'd', 'a']);
    const filtered = db.playlistIndividualChannels.filter((r) => r.parent_category_id === 'c').reverse();
    expect((await filtered.sortBy('added_at')).map((r) => r.stream_id)).toEqual(['a', 'b']);
    expect(await db.playlistIndividualChannels.where('stream_id').anyOf(['a', 'd', 'zz']).count()).toBe(2);
  });
});

describe('normalizeRow', () => {
  it.each([
    [{ enabled: '1', is_favorite: 'true', is_adult: 2 }, { enabled: true, is_favorite: true, is_adult: false }],
    [{ enabled: null, is_favorite: false }, { enabled: null, is_favorite: false }],
    [{ category_ids: '["1"]' }, { category_ids: ['1'] }],
    [{ category_ids: '[oops' }, { category_ids: '[oops' }],
  ])('reads %j as %j', (row, expected) => {
    const copy = { ...row };
    expect(normalizeRow(row, 'channels')).toEqual(expected);
    expect(row).toEqual(copy);
  });
});

describe('lock retries', () => {
  const lockedTimes = (n: number) => {
    let failures = n;
    return {
      execute: vi.fn(async () => {
        if (failures-- > 0) throw 'database is locked';
        return { rowsAffected: 1, lastInsertId: 0 };
      }),
      select: vi.fn(),
      close: vi.fn(),
    };
  };

  it('succeeds after 14 locked tries, having waited 14 times', async () => {
    vi.useFakeTimers();
    const connection = lockedTimes(14);
    const started = Date.now();
    const done = executeWithLockRetry(connection, 'DELETE FROM programs');
    await vi.runAllTimersAsync();
    await expect(done).resolves.toEqual({ rowsAffected: 1, lastInsertId: 0 });
    expect(connection.execute).toHaveBeenCalledTimes(15);
    expect(Date.now() - started).toBe(14 * 150);
  });

  it('gives up after 15 locked tries, and at once on other errors', async () => {
    vi.useFakeTimers();
    const connection = lockedTimes(15);
    const done = executeWithLockRetry(connection, 'DELETE FROM programs');
    const outcome = expect(done).rejects.toBe('database is locked');
    await vi.runAllTimersAsync();
    await outcome;
    expect(connection.execute).toHaveBeenCalledTimes(15);

    const other = { execute: vi.fn(async () => Promise.reject(new Error('no such table: x'))), select: vi.fn(), close: vi.fn() };
    await expect(executeWithLockRetry(other, 'x')).rejects.toThrow('no such table');
    expect(other.execute).toHaveBeenCalledTimes(1);
  });
});
