// Restoring a backup on the real schema, with a fake settings store and a
// fake desktop: what comes back, what is cut back, and that a restore that
// fails part-way leaves the library, the settings and the page state as
// they were.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { insertRows, useTestDatabase } from '../../data/testing/testDatabase';
import { i18nSetup } from '../../i18n';
import { SEALED_PREFIX, buildBackupData } from '.';
import { importBackupFromFile, restoreBackupText } from './importBackup';
import { sanitizeBackupForRestore } from './sanitizeBackup';
import { CUSTOMIZATIONS_BACKUP_KEY, restoreUserCustomizations } from '../../data/operations';
import { isDesktopWritten } from '../../common/settings/desktopSettings';

type Json = Record<string, any>;

const database = useTestDatabase();
const sql = <T = Json>(text: string) => database.t.connection.raw.prepare(text).all() as T[];

/** Every row of every table, as a dump would hold them. */
function dump(): string {
  const tables = sql<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  return JSON.stringify(tables.map(({ name }) => [name, sql(`SELECT * FROM "${name}"`)]));
}

let store: { settings: Json; sources: Json[] };
let files: Map<string, string>;
let openAnswer: string | null;

function fakeDesktop(cmd: string, args: Json = {}): Promise<unknown> {
  switch (cmd) {
    case 'seal_backup_secrets':
      return Promise.resolve(args.values.map((v: string) => `${SEALED_PREFIX}${btoa(`right:${v}`)}`));
    case 'open_backup_secrets':
      return args.passphrase === 'right'
        ? Promise.resolve(args.sealed.map((s: string) => atob(s.slice(SEALED_PREFIX.length)).slice('right:'.length)))
        : Promise.reject('Wrong passphrase or damaged backup');
    case 'plugin:path|resolve_directory':
      return Promise.resolve('/data');
    case 'plugin:fs|mkdir':
      return Promise.resolve(null);
    case 'plugin:fs|write_file':
      files.set(args.path, new TextDecoder().decode(Uint8Array.from(atob(args.data), (c) => c.charCodeAt(0))));
      return Promise.resolve(null);
    case 'plugin:dialog|open':
      return Promise.resolve(openAnswer);
    case 'plugin:fs|read_text_file':
      return Promise.resolve(files.get(args.path) ?? '');
    default:
      return Promise.reject(`unexpected command ${cmd}`);
  }
}

beforeAll(() => i18nSetup());
beforeEach(() => {
  files = new Map();
  openAnswer = null;
  store = { settings: { language: 'de', externalPlayerPath: '/usr/bin/vlc' }, sources: [{ id: 'old', name: 'Old', password: 'old-pass' }] };
  window.__SHELL_INTERNALS__ = { invoke: vi.fn(fakeDesktop), transformCallback: () => 1 } as never;
  window.storage = {
    getSources: async () => ({ success: true, data: structuredClone(store.sources) }),
    getSettings: async () => ({ success: true, data: structuredClone(store.settings) }),
    // As the desktop's store: a page write that would change a desktop-written
    // setting is refused whole.
    updateSettings: async (patch: Json) => {
      const changed = Object.keys(patch).filter(
        (key) => isDesktopWritten(key) && JSON.stringify(patch[key]) !== JSON.stringify(store.settings[key]),
      );
      if (changed.length > 0) throw new Error('This setting is changed through its own control');
      store.settings = { ...store.settings, ...structuredClone(patch) };
      return { success: true };
    },
    deleteSource: async (id: string) => {
      store.sources = store.sources.filter((s) => s.id !== id);
      return { success: true };
    },
    saveSource: async (source: Json) => {
      store.sources = [...store.sources.filter((s) => s.id !== source.id), structuredClone(source)];
      return { success: true };
    },
  } as unknown as typeof window.storage;
  localStorage.clear();
  localStorage.setItem('app-settings', '{"language":"de"}');
});
afterEach(() => {
  delete window.__SHELL_INTERNALS__;
  delete (window as { storage?: unknown }).storage;
  localStorage.clear();
});

const SOURCE = { id: 'src1', name: 'Provider', type: 'xtream', url: 'http://127.0.0.1:9', username: 'me', password: 'xt-pass' };

function backup(extra: Json = {}): Json {
  return {
    version: 13,
    timestamp: '2026-12-20T07:00:00.000Z',
    sources: [SOURCE],
    settings: { language: 'en', globalEpgLinks: [{ id: 'L1', sourceIds: ['src1', 'gone'], lastSynced: 5, lastSyncResult: { perSource: { src1: 1 } } }] },
    ...extra,
  };
}

describe('a restore into an empty install', () => {
  it('brings back what an export of a full library carried', async () => {
    insertRows(database.t, 'channels', [
      { stream_id: 'f2', source_id: 'src1', name: 'Two', is_favorite: 1, fav_order: 2 },
      { stream_id: 'f1', source_id: 'src1', name: 'One', is_favorite: 1, fav_order: 1, enabled: 0 },
    ]);
    insertRows(database.t, 'custom_groups', [{ group_id: 'g1', name: 'Mine', display_order: 0, created_at: 1 }]);
    insertRows(database.t, 'custom_group_channels', [
      { group_id: 'g1', stream_id: 'c', display_order: 0 },
      { group_id: 'g1', stream_id: 'a', display_order: 1 },
    ]);
    insertRows(database.t, 'failover_groups', [{ group_id: 'fo', name: 'Sport', created_at: 5 }]);
    insertRows(database.t, 'failover_group_members', [
      { group_id: 'fo', stream_id: 'f2', priority: 0 },
      { group_id: 'fo', stream_id: 'f1', priority: 1 },
    ]);
    insertRows(database.t, 'watchlist', [
      { program_id: 'p', channel_id: 'w1', channel_name: 'W', program_title: 'Show', start_time: 1, end_time: 2, source_id: 'src9', added_at: 1 },
    ]);
    insertRows(database.t, 'dvr_schedules', [
      { source_id: 'src1', channel_id: 'f2', channel_name: 'Two', program_title: 'Match', scheduled_start: 1, scheduled_end: 2, created_at: 1 },
    ]);
    insertRows(database.t, 'dvr_recordings', [
      { file_path: '/r/a.ts', filename: 'a.ts', channel_name: 'Two', program_title: 'Match', actual_start: 1, created_at: 1, progress_seconds: 9 },
    ]);
    insertRows(database.t, 'episode_history', [{ episode_id: 'e1', series_id: 's', source_id: 'src1', season_num: 1, episode_num: 1, watched_at: 3 }]);
    insertRows(database.t, 'epg_program_overrides', [{ id: 'po', stream_id: 'f1', title: 'Edited' }]);
    store = { settings: { language: 'en' }, sources: [SOURCE] };
    const text = JSON.stringify(await buildBackupData());
    const before = {
      channels: sql('SELECT stream_id, source_id, name, is_favorite, fav_order, enabled FROM channels ORDER BY stream_id'),
      members: sql('SELECT stream_id, display_order FROM custom_group_channels ORDER BY display_order'),
      failover: sql('SELECT stream_id, priority FROM failover_group_members ORDER BY priority'),
      watchlist: sql('SELECT program_id, channel_id FROM watchlist'),
      schedules: sql('SELECT channel_id, program_title FROM dvr_schedules'),
      recordings: sql('SELECT file_path, progress_seconds FROM dvr_recordings'),
      episodes: sql('SELECT episode_id FROM episode_history'),
      programs: sql('SELECT id, title FROM epg_program_overrides'),
    };
    for (const table of ['channels', 'custom_groups', 'custom_group_channels', 'failover_groups', 'failover_group_members', 'watchlist', 'dvr_schedules', 'dvr_recordings', 'episode_history', 'epg_program_overrides']) {
      database.t.connection.raw.exec(`DELETE FROM "${table}"`);
    }
    store = { settings: {}, sources: [] };

    expect(await restoreBackupText(text)).toMatchObject({ success: true });
    expect(sql('SELECT stream_id, source_id, name, is_favorite, fav_order, enabled FROM channels WHERE name != \'Unknown Placeholder\' ORDER BY stream_id')).toEqual(before.channels);
    expect(sql('SELECT stream_id, display_order FROM custom_group_channels ORDER BY display_order')).toEqual(before.members);
    expect(sql('SELECT stream_id, priority FROM failover_group_members ORDER BY priority')).toEqual(before.failover);
    expect(sql('SELECT program_id, channel_id FROM watchlist')).toEqual(before.watchlist);
    expect(sql('SELECT channel_id, program_title FROM dvr_schedules')).toEqual(before.schedules);
    expect(sql('SELECT file_path, progress_seconds FROM dvr_recordings')).toEqual(before.recordings);
    expect(sql('SELECT episode_id FROM episode_history')).toEqual(before.episodes);
    expect(sql('SELECT id, title FROM epg_program_overrides')).toEqual(before.programs);
    // A disabled favourite is one row, both; members named nowhere else are placeholders.
    expect(sql("SELECT stream_id FROM channels WHERE stream_id = 'f1'")).toHaveLength(1);
    expect(sql("SELECT stream_id, source_id FROM channels WHERE name = 'Unknown Placeholder' ORDER BY stream_id")).toEqual([
      { stream_id: 'a', source_id: 'unknown' },
      { stream_id: 'c', source_id: 'unknown' },
      { stream_id: 'w1', source_id: 'src9' },
    ]);
    expect(store.sources.map((s) => s.id)).toEqual(['src1']);
  });
});

describe('marks on channels', () => {
  it('come back on stubs that carry what a sync matches them by, and wait aside for a channel the sync drops', async () => {
    insertRows(database.t, 'channels', [
      { stream_id: 'src1_tvg-news', source_id: 'src1', name: 'News', epg_channel_id: 'news.uk', category_ids: '["src1_News"]', is_favorite: 1, fav_order: 0 },
      { stream_id: 'src1_m3u-9a', source_id: 'src1', name: 'Sport', category_ids: '["src1_Sport"]', enabled: 0, alias: 'Arena' },
    ]);
    store = { settings: { language: 'en' }, sources: [SOURCE] };
    const text = JSON.stringify(await buildBackupData());
    expect(text).not.toContain('direct_url');
    database.t.connection.raw.exec('DELETE FROM channels');

    expect(await restoreBackupText(text)).toMatchObject({ success: true });
    expect(sql('SELECT stream_id, epg_channel_id, category_ids, is_favorite, enabled, alias FROM channels ORDER BY stream_id')).toEqual([
      { stream_id: 'src1_m3u-9a', epg_channel_id: null, category_ids: '["src1_Sport"]', is_favorite: 0, enabled: 0, alias: 'Arena' },
      { stream_id: 'src1_tvg-news', epg_channel_id: 'news.uk', category_ids: '["src1_News"]', is_favorite: 1, enabled: null, alias: null },
    ]);

    // A sync that no longer finds one of them drops its row; the mark waits and is put back when the channel is listed again.
    database.t.connection.raw.exec("DELETE FROM channels WHERE stream_id = 'src1_m3u-9a'");
    await restoreUserCustomizations();
    insertRows(database.t, 'channels', [{ stream_id: 'src1_m3u-9a', source_id: 'src1', name: 'Sport', category_ids: '["src1_Sport"]' }]);
    await restoreUserCustomizations();
    expect(sql("SELECT enabled, alias FROM channels WHERE stream_id = 'src1_m3u-9a'")).toEqual([{ enabled: 0, alias: 'Arena' }]);
    expect(sql(`SELECT key FROM prefs WHERE key = '${CUSTOMIZATIONS_BACKUP_KEY}'`)).toEqual([]);
  });
});

describe('restoring a document', () => {
  it('keeps servable pins, drops the others and makes links sync again', () => {
    const result = sanitizeBackupForRestore(
      backup({ epgChannelOverrides: [{ streamId: 'a', epgSourceId: 'global_epg_L1' }, { streamId: 'b', epgSourceId: 'nowhere' }, { streamId: 'c' }] }),
    );
    expect(result.epgChannelOverrides).toEqual([{ streamId: 'a', epgSourceId: 'global_epg_L1' }, { streamId: 'b' }, { streamId: 'c' }]);
    expect(result.droppedPins).toEqual([{ streamId: 'b', pin: 'nowhere' }]);
    expect(result.settings.globalEpgLinks).toEqual([{ id: 'L1', sourceIds: ['src1'] }]);
    expect(result).toMatchObject({ resetLinks: 1, prunedSourceIds: ['gone'] });
  });

  it('keeps one VOD history row per title, the furthest watched', async () => {
    const history = [
      { mediaId: 'm1', mediaType: 'movie', sourceId: 'src1', title: 'Film', watchedAt: 2, progressSeconds: 300, posterUrl: 'http://127.0.0.1:9/p.jpg' },
      { mediaId: 'm1', mediaType: 'movie', sourceId: 'src1', title: 'Film', watchedAt: 1, progressSeconds: 1200 },
    ];
    expect(await restoreBackupText(JSON.stringify(backup({ vodHistory: history })))).toMatchObject({ success: true });
    expect(sql('SELECT media_id, progress_seconds, poster_url FROM vod_history')).toEqual([
      { media_id: 'm1', progress_seconds: 1200, poster_url: 'http://127.0.0.1:9/p.jpg' },
    ]);
  });

  it('reads an older document without the later parts', async () => {
    const old = backup({ version: 10, favorites: [{ streamId: 'x', sourceId: 'src1', name: 'X', favOrder: 0 }] });
    expect(await restoreBackupText(JSON.stringify(old))).toMatchObject({ success: true });
    expect(sql('SELECT stream_id, is_favorite FROM channels')).toEqual([{ stream_id: 'x', is_favorite: 1 }]);
  });

  it.each([
    ['without settings', JSON.stringify({ version: 13, sources: [] }), 'Invalid backup file format'],
    ['without a version', JSON.stringify({ sources: [], settings: {} }), 'Invalid backup file format'],
  ])('refuses a document %s', async (_, text, error) => {
    expect(await restoreBackupText(text)).toEqual({ success: false, error });
  });

  it('refuses a backup of a newer version and changes nothing', async () => {
    insertRows(database.t, 'channels', [{ stream_id: 'keep', source_id: 'old', name: 'Keep', is_favorite: 1 }]);
    const dumped = dump();
    const settingsBefore = JSON.stringify(store);
    for (const version of [99, '14']) {
      expect(await restoreBackupText(JSON.stringify(backup({ version, favorites: [{ streamId: 'n', sourceId: 'src1' }] })))).toEqual({
        success: false,
        error: `This backup was made by a newer version of Vantrel (${version}); update Vantrel to restore it`,
      });
    }
    expect(dump()).toBe(dumped);
    expect(JSON.stringify(store)).toBe(settingsBefore);
    expect(files.size).toBe(0);
  });

  it('names the unknown source types and wrongly typed settings it leaves out, and restores the rest', async () => {
    const document = backup({
      sources: [SOURCE, { id: 'ftp1', name: 'Box', type: 'ftp', url: 'ftp://127.0.0.1/' }, { name: 'No id', type: 'm3u' }, { id: 'plain', name: 'Old M3U' }],
      favorites: [{ streamId: 'f', sourceId: 'src1', name: 'F' }],
    });
    Object.assign(document.settings, { uiScale: 'max', showVolumePercent: 'yes', epgVisibleHours: 6, theme: 'dark', volume: 'max' });
    const answer = await restoreBackupText(JSON.stringify(document));
    expect(answer).toMatchObject({ success: true });
    expect(answer.success && answer.leftOut).toEqual([
      'the source "Box", of a type this version does not know ("ftp")',
      'the source "No id", which has no id',
      'the setting uiScale, whose value "max" is of the wrong type',
      'the setting showVolumePercent, whose value "yes" is of the wrong type',
    ]);
    expect(store.sources.map((s) => s.id)).toEqual(['src1', 'plain']);
    expect(store.settings).not.toHaveProperty('uiScale');
    // What the program does not read stays as the file has it.
    expect(store.settings).toMatchObject({ epgVisibleHours: 6, theme: 'dark', volume: 'max', language: 'en' });
    expect(sql('SELECT stream_id, is_favorite FROM channels')).toEqual([{ stream_id: 'f', is_favorite: 1 }]);
  });

  it('writes only the listed page keys, and never a player program of the file', async () => {
    const crafted = backup({ uiLayout: { widgetOrder: '["a"]', 'app-settings': '{"externalPlayerPath":"/bin/sh"}' } });
    crafted.settings.externalPlayerPath = '/tmp/evil';
    expect(await restoreBackupText(JSON.stringify(crafted))).toMatchObject({ success: true });
    expect(localStorage.getItem('widgetOrder')).toBe('["a"]');
    expect(localStorage.getItem('app-settings')).toBe('{"language":"de"}');
    expect(store.settings.externalPlayerPath).toBe('/usr/bin/vlc');
    // The program a player starts is chosen in the desktop's own dialog only.
    expect(await restoreBackupText(JSON.stringify(crafted), { importPrograms: true })).toMatchObject({ success: true });
    expect(store.settings.externalPlayerPath).toBe('/usr/bin/vlc');
  });

  it('keeps the desktop-written settings as they are and restores the rest', async () => {
    store.settings = { language: 'de', allowLanSources: false, remoteControlEnabled: false };
    const crafted = backup({});
    Object.assign(crafted.settings, { allowLanSources: true, remoteControlEnabled: true, recordingsFolder: '/tmp/x', epgVisibleHours: 5 });
    expect(await restoreBackupText(JSON.stringify(crafted))).toMatchObject({ success: true });
    expect(store.settings).toMatchObject({ language: 'en', epgVisibleHours: 5, allowLanSources: false, remoteControlEnabled: false });
    expect(store.settings).not.toHaveProperty('recordingsFolder');
  });

  it('proposes the player option lines to the desktop, never writing them itself', async () => {
    const crafted = backup({});
    crafted.settings.mpvParams = '--cache=no';
    crafted.settings.popoutMpvParams = '--scripts=/tmp/page.lua';
    const proposed: Json[] = [];
    const desktop = window.__SHELL_INTERNALS__!.invoke as ReturnType<typeof vi.fn>;
    desktop.mockImplementation((cmd: string, args: Json) => {
      if (cmd !== 'set_mpv_params' && cmd !== 'set_popout_mpv_params') return fakeDesktop(cmd, args);
      proposed.push({ cmd, params: args.params });
      // The desktop refuses the line the page may not set; the restore goes on.
      return cmd === 'set_mpv_params' ? Promise.resolve(args.params) : Promise.reject('This player option cannot be set from the page: scripts');
    });
    expect(await restoreBackupText(JSON.stringify(crafted))).toMatchObject({ success: true });
    expect(proposed).toEqual([]);
    expect(await restoreBackupText(JSON.stringify(crafted), { importPrograms: true })).toMatchObject({ success: true });
    expect(proposed).toEqual([
      { cmd: 'set_mpv_params', params: '--cache=no' },
      { cmd: 'set_popout_mpv_params', params: '--scripts=/tmp/page.lua' },
    ]);
    expect('mpvParams' in store.settings || 'popoutMpvParams' in store.settings).toBe(false);
  });

  it('opens sealed credentials with the right passphrase and changes nothing with a wrong one', async () => {
    store = { settings: { language: 'en' }, sources: [SOURCE] };
    const sealed = JSON.stringify(await buildBackupData({ passphrase: 'right' }));
    expect(sealed).not.toContain('xt-pass');
    store = { settings: { language: 'de' }, sources: [{ id: 'old', name: 'Old' }] };
    insertRows(database.t, 'channels', [{ stream_id: 'keep', source_id: 'old', name: 'Keep' }]);
    const dumped = dump();
    expect(await restoreBackupText(sealed, { askPassphrase: async () => 'wrong' })).toEqual({
      success: false,
      error: 'Wrong passphrase or damaged backup',
    });
    expect(dump()).toBe(dumped);
    expect(store.sources).toEqual([{ id: 'old', name: 'Old' }]);
    expect(await restoreBackupText(sealed, { askPassphrase: async () => 'right' })).toMatchObject({ success: true });
    expect(store.sources).toEqual([SOURCE]);
  });

  it('keeps a credential the file lacks', async () => {
    store.sources = [{ id: 'src1', name: 'Provider', password: 'current-pass' }];
    store.settings = { tmdbApiKey: 'current-key', subtitleSettings: { openSubtitlesPassword: 'os-pass' }, socks5ProxyProfiles: [{ id: 'p1', password: 'px' }] };
    const { password: _left, ...withoutPassword } = SOURCE;
    const document = backup({ sources: [withoutPassword] });
    Object.assign(document.settings, { subtitleSettings: { fontSize: 30 }, socks5ProxyProfiles: [{ id: 'p1', server: '127.0.0.1:1080' }] });
    expect(await restoreBackupText(JSON.stringify(document))).toMatchObject({ success: true });
    expect(store.sources[0].password).toBe('current-pass');
    expect(store.settings).toMatchObject({
      tmdbApiKey: 'current-key',
      subtitleSettings: { openSubtitlesPassword: 'os-pass', fontSize: 30 },
      socks5ProxyProfiles: [{ id: 'p1', server: '127.0.0.1:1080', password: 'px' }],
    });
  });

  it('changes nothing when a step fails, after writing the safety copy', async () => {
    insertRows(database.t, 'channels', [{ stream_id: 'keep', source_id: 'old', name: 'Keep', is_favorite: 1 }]);
    insertRows(database.t, 'watchlist', [
      { program_id: 'p', channel_id: 'keep', channel_name: 'K', program_title: 'T', start_time: 1, end_time: 2, source_id: 'old', added_at: 1 },
    ]);
    localStorage.setItem('widgetOrder', '["old"]');
    const dumped = dump();
    const settingsBefore = JSON.stringify(store);
    const pageBefore = JSON.stringify({ ...localStorage });
    database.t.connection.failWhen((query) => query.startsWith('INSERT INTO "watchlist"'), 'disk I/O error');
    const document = backup({
      favorites: [{ streamId: 'new', sourceId: 'src1', name: 'New' }],
      watchlist: [{ programId: 'q', channelId: 'new', channelName: 'N', programTitle: 'T', startTime: 1, endTime: 2, sourceId: 'src1', addedAt: 1 }],
      uiLayout: { widgetOrder: '["new"]' },
    });
    expect(await restoreBackupText(JSON.stringify(document), { now: new Date(2026, 11, 20, 8, 5, 9) })).toEqual({
      success: false,
      error: 'Restoring Watchlist failed: disk I/O error',
    });
    expect(dump()).toBe(dumped);
    expect(JSON.stringify(store)).toBe(settingsBefore);
    expect(JSON.stringify({ ...localStorage })).toBe(pageBefore);
    const copy = JSON.parse(files.get('/data/backups/zelmo-preimport-2026-12-20T08-05-09.json') ?? 'null');
    expect(copy).toMatchObject({ version: 13, favorites: [{ streamId: 'keep' }] });
  });
});

describe('importing from a file', () => {
  it('answers "Cancelled" for a closed dialog and reads the picked file', async () => {
    expect(await importBackupFromFile()).toEqual({ success: false, error: 'Cancelled' });
    files.set('/home/me/b.json', JSON.stringify(backup()));
    openAnswer = '/home/me/b.json';
    expect(await importBackupFromFile()).toMatchObject({ success: true });
    expect(store.sources.map((s) => s.id)).toEqual(['src1']);
  });
});
