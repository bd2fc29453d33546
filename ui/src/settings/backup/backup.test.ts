// The backup document built from the real schema, a fake settings store and
// a fake desktop: what it carries, in which order, and that no credential
// leaves in clear.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { insertRows, useTestDatabase } from '../../data/testing/testDatabase';
import { i18nSetup } from '../../i18n';
import { BACKUP_KEYS, SEALED_PREFIX, UI_LAYOUT_KEYS, backupFileName, buildBackupData, exportBackupToFile, writeBackupToPath } from '.';

const SECRETS = [
  'xt-password-1', '00:1A:79:AA:BB:01', '00:1A:79:AA:BB:02', 'backup-cred-pass', 'catchup-pass', 'tmdb-key-123',
  'trakt-access-xyz', 'proxy-profile-pass', 'debrid-rd-key', 'tmdb-nested-key', 'opensubs-pass',
];

const SOURCES = [
  {
    id: 'src1', name: 'Provider', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'me', password: SECRETS[0],
    backup_credentials: [{ username: 'alt', password: SECRETS[3] }],
  },
  { id: 'src2', name: 'Portal', type: 'stalker', url: 'http://127.0.0.1:9/c/', mac: SECRETS[1], backup_macs: [SECRETS[2]] },
  { id: 'src3', name: 'List', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u', xtream_catchup: { url: 'http://127.0.0.1:9', username: 'u', password: SECRETS[4] } },
];

const SETTINGS = {
  language: 'en',
  tmdbApiKey: SECRETS[5],
  traktAccessToken: SECRETS[6],
  socks5ProxyProfiles: [{ id: 'p1', server: '127.0.0.1:1080', password: SECRETS[7] }],
  debrid_settings: { providerApiKeys: { realdebrid: SECRETS[8] } },
  tmdb_settings: { apiKey: SECRETS[9], language: 'en' },
  subtitleSettings: { openSubtitlesPassword: SECRETS[10], fontSize: 20 },
  globalEpgLinks: [{ id: 'L1', name: 'Shared', sourceIds: ['src1'] }],
};

const database = useTestDatabase(() => {
  const t = database.t;
  insertRows(t, 'channels', [
    { stream_id: 'fav2', source_id: 'src1', name: 'Second', is_favorite: 1, fav_order: 2 },
    { stream_id: 'fav1', source_id: 'src1', name: 'First', is_favorite: 1, fav_order: 1 },
    { stream_id: 'favOff', source_id: 'src1', name: 'Fav Off', is_favorite: 1, enabled: 0 },
    { stream_id: 'alias', source_id: 'src2', name: 'Raw', alias: ' Nice ' },
    { stream_id: 'plain', source_id: 'src2', name: 'Plain', enabled: 1, alias: '  ' },
  ]);
  insertRows(t, 'categories', [
    { category_id: 'c-plain', source_id: 'src1', category_name: 'Plain', enabled: 1, display_order: 0 },
    { category_id: 'c-off', source_id: 'src1', category_name: 'Off', enabled: 0, display_order: 0 },
    { category_id: 'c-moved', source_id: 'src1', category_name: 'Moved', enabled: 1, display_order: 3 },
  ]);
  insertRows(t, 'custom_groups', [{ group_id: 'g1', name: 'Mine', display_order: 0, created_at: 1 }]);
  insertRows(t, 'custom_group_channels', [
    { group_id: 'g1', stream_id: 'z', display_order: 2 },
    { group_id: 'g1', stream_id: 'x', display_order: 0 },
    { group_id: 'g1', stream_id: 'y', display_order: 1 },
  ]);
  insertRows(t, 'failover_groups', [{ group_id: 'f1', name: 'Sport', created_at: 5 }]);
  insertRows(t, 'failover_group_members', [
    { group_id: 'f1', stream_id: 'b', priority: 1 },
    { group_id: 'f1', stream_id: 'a', priority: 0 },
  ]);
  insertRows(t, 'watchlist', [
    { program_id: 'p1', channel_id: 'fav1', channel_name: 'First', program_title: 'Show', start_time: 10, end_time: 20, source_id: 'src1', added_at: 1 },
  ]);
  insertRows(t, 'dvr_schedules', [
    { source_id: 'src1', channel_id: 'fav2', channel_name: 'Second', program_title: 'Match', scheduled_start: 100, scheduled_end: 200, created_at: 1 },
  ]);
  insertRows(t, 'dvr_recordings', [
    { file_path: '/rec/match.ts', filename: 'match.ts', channel_name: 'Second', program_title: 'Match', actual_start: 100, created_at: 1, progress_seconds: 42 },
  ]);
  insertRows(t, 'vod_history', [
    { media_id: 'm1', media_type: 'movie', source_id: 'src1', title: 'Film', watched_at: 7, progress_seconds: 1200 },
  ]);
  insertRows(t, 'episode_history', [
    { episode_id: 'e1', series_id: 's1', source_id: 'src1', season_num: 1, episode_num: 2, watched_at: 8, completed: 1 },
  ]);
  insertRows(t, 'epg_channel_overrides', [{ stream_id: 'fav1', epg_channel_id: 'first.tv', epg_source_id: 'global_epg_L1' }]);
  insertRows(t, 'epg_program_overrides', [{ id: 'po1', stream_id: 'fav1', title: 'Edited', is_custom: 1 }]);
  insertRows(t, 'vod_metadata_overrides', [{ override_key: 'movie:m1', media_id: 'm1', media_type: 'movie', title: 'Better', updated_at: 9 }]);
  insertRows(t, 'team_channel_links', [{ id: 'nfl:1:fav1', league_id: 'nfl', team_id: '1', stream_id: 'fav1' }]);
});

const NOW = new Date('2026-12-20T07:30:00.123Z');
let invoke: ReturnType<typeof vi.fn>;
let saveAnswer: string | null;
const written = new Map<string, { data: string; mode?: number }>();

function fakeDesktop(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  switch (cmd) {
    case 'seal_backup_secrets':
      // Anything that hides the value will do for the page's side.
      return Promise.resolve((args.values as string[]).map((value) => `${SEALED_PREFIX}${btoa(value).split('').reverse().join('')}`));
    case 'plugin:dialog|save':
      return Promise.resolve(saveAnswer);
    case 'plugin:fs|write_file':
      written.set(args.path as string, { data: args.data as string, mode: args.mode as number | undefined });
      return Promise.resolve(null);
    default:
      return Promise.reject(`unexpected command ${cmd}`);
  }
}

const fileText = (path: string) => new TextDecoder().decode(Uint8Array.from(atob(written.get(path)!.data), (c) => c.charCodeAt(0)));

beforeAll(() => i18nSetup());
beforeEach(() => {
  written.clear();
  saveAnswer = '/home/me/zelmo-backup.json';
  invoke = vi.fn(fakeDesktop);
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 } as never;
  window.storage = {
    getSources: async () => ({ success: true, data: structuredClone(SOURCES) }),
    getSettings: async () => ({ success: true, data: structuredClone(SETTINGS) }),
  } as unknown as typeof window.storage;
  localStorage.clear();
  localStorage.setItem('vod-favorites', JSON.stringify({ state: { favorites: [{ id: 'v1' }] }, version: 0 }));
  localStorage.setItem('vod-playlists-progress', JSON.stringify({ state: { byItemId: { i1: 0.5 } }, version: 0 }));
  localStorage.setItem('sports-favorites', JSON.stringify({ state: { favorites: ['team:1'] }, version: 2 }));
  localStorage.setItem('stremio-addons', 'not json');
  localStorage.setItem('widgetOrder', '["a","b"]');
  localStorage.setItem('zelmo_app_icon', 'neon-robot');
  localStorage.setItem('app-settings', '{"tmdbApiKey":"x"}');
});
afterEach(() => {
  delete window.__SHELL_INTERNALS__;
  delete (window as { storage?: unknown }).storage;
  localStorage.clear();
});

describe('the backup document', () => {
  it('writes its keys in the fixed order, leaving out parts with no value', async () => {
    expect(BACKUP_KEYS).toHaveLength(34);
    const doc = await buildBackupData({ now: NOW });
    const keys = Object.keys(doc);
    expect(keys).toEqual(BACKUP_KEYS.filter((key) => keys.includes(key)));
    // The unreadable add-on list and the stores not present here are the only parts missing.
    expect(BACKUP_KEYS.filter((key) => !keys.includes(key))).toEqual([
      'stremioAddons', 'stremioWatchHistory', 'stremioLibrary', 'localLibrary', 'vodPlaylists',
    ]);
    expect(doc.version).toBe(13);
    expect(doc.timestamp).toBe('2026-12-20T07:30:00.123Z');
  });

  it('carries the marks, lists, histories and overrides the user made', async () => {
    const doc = await buildBackupData({ now: NOW });
    expect(doc.favorites).toEqual(
      expect.arrayContaining([
        { streamId: 'fav1', sourceId: 'src1', name: 'First', favOrder: 1 },
        { streamId: 'fav2', sourceId: 'src1', name: 'Second', favOrder: 2 },
        { streamId: 'favOff', sourceId: 'src1', name: 'Fav Off', favOrder: null },
      ]),
    );
    expect(doc.favorites).toHaveLength(3);
    expect((doc.channelPreferences as { streamId: string }[]).map((p) => p.streamId).sort()).toEqual(['alias', 'favOff']);
    expect((doc.categoryPreferences as { categoryId: string }[]).map((c) => c.categoryId).sort()).toEqual(['c-moved', 'c-off']);
    expect(doc.customGroups).toEqual([{ groupId: 'g1', name: 'Mine', displayOrder: 0, channels: ['x', 'y', 'z'] }]);
    expect(doc.failoverGroups).toEqual([
      { groupId: 'f1', name: 'Sport', createdAt: 5, members: [expect.objectContaining({ streamId: 'a', priority: 0 }), expect.objectContaining({ streamId: 'b', priority: 1 })] },
    ]);
    expect(doc.watchlist).toEqual([expect.objectContaining({ programId: 'p1', channelId: 'fav1', reminderEnabled: true, sourceId: 'src1' })]);
    expect(doc.dvrSchedules).toEqual([expect.objectContaining({ channelId: 'fav2', programTitle: 'Match', startPaddingSec: 60 })]);
    expect(doc.dvrRecordings).toEqual([expect.objectContaining({ filePath: '/rec/match.ts', progressSeconds: 42 })]);
    expect(doc.vodHistory).toEqual([expect.objectContaining({ mediaId: 'm1', progressSeconds: 1200 })]);
    expect(doc.episodeHistory).toEqual([expect.objectContaining({ episodeId: 'e1', completed: 1 })]);
    expect(doc.epgChannelOverrides).toEqual([expect.objectContaining({ streamId: 'fav1', epgSourceId: 'global_epg_L1' })]);
    expect(doc.epgProgramOverrides).toEqual([expect.objectContaining({ id: 'po1', title: 'Edited', isCustom: 1 })]);
    expect(doc.vodMetadataOverrides).toEqual([expect.objectContaining({ overrideKey: 'movie:m1', title: 'Better' })]);
    expect(doc.teamChannelLinks).toEqual([
      expect.objectContaining({ id: 'nfl:1:fav1', leagueId: 'nfl', priority: 0, auto: 0, confidence: 1, updatedAt: NOW.getTime() }),
    ]);
    expect(doc.vodFavorites).toEqual([{ id: 'v1' }]);
    expect(doc.vodPlaylistsProgress).toEqual({ i1: 0.5 });
    expect(doc.sportsFavorites).toEqual({ favorites: ['team:1'], repairPromptDismissed: false });
    // Only the listed page keys: never the settings mirror.
    expect(doc.uiLayout).toEqual({ widgetOrder: '["a","b"]', zelmo_app_icon: 'neon-robot' });
    expect(UI_LAYOUT_KEYS).toHaveLength(23);
  });

  it('seals every credential under a passphrase, so none is found in the text', async () => {
    const doc = await buildBackupData({ now: NOW, passphrase: 'correct horse' });
    const text = JSON.stringify(doc);
    for (const secret of SECRETS) expect(text).not.toContain(secret);
    const sources = doc.sources as Record<string, any>[];
    const settings = doc.settings as Record<string, any>;
    const sealed = [
      sources[0].password, sources[0].backup_credentials[0].password, sources[1].mac, sources[1].backup_macs[0],
      sources[2].xtream_catchup.password, settings.tmdbApiKey, settings.traktAccessToken,
      settings.socks5ProxyProfiles[0].password, settings.debrid_settings.providerApiKeys.realdebrid,
      settings.tmdb_settings.apiKey, settings.subtitleSettings.openSubtitlesPassword,
    ];
    for (const value of sealed) expect(value).toMatch(/^enc:pass:v1:/);
    expect(invoke).toHaveBeenCalledWith('seal_backup_secrets', expect.objectContaining({ passphrase: 'correct horse' }));
    // What is not a credential stays readable.
    expect(sources[0].username).toBe('me');
    expect(settings.tmdb_settings.language).toBe('en');
  });

  it('leaves every credential out without a passphrase', async () => {
    const doc = await buildBackupData({ now: NOW });
    const text = JSON.stringify(doc);
    for (const secret of SECRETS) expect(text).not.toContain(secret);
    const sources = doc.sources as Record<string, any>[];
    const settings = doc.settings as Record<string, any>;
    expect(sources[0]).not.toHaveProperty('password');
    expect(sources[0].backup_credentials).toEqual([{ username: 'alt' }]);
    expect(sources[1]).not.toHaveProperty('mac');
    expect(sources[1]).not.toHaveProperty('backup_macs');
    expect(sources[2].xtream_catchup).toEqual({ url: 'http://127.0.0.1:9', username: 'u' });
    expect(settings).not.toHaveProperty('tmdbApiKey');
    expect(settings.socks5ProxyProfiles[0]).not.toHaveProperty('password');
    expect(settings.debrid_settings.providerApiKeys).toEqual({});
    expect(settings.subtitleSettings).toEqual({ fontSize: 20 });
    expect(invoke).not.toHaveBeenCalledWith('seal_backup_secrets', expect.anything());
  });

  it('fails without the storage bridge', async () => {
    delete (window as { storage?: unknown }).storage;
    await expect(buildBackupData()).rejects.toThrow('Storage API not available');
  });
});

describe('exporting', () => {
  it('offers the dated name and writes an owner-only file that parses as version 13', async () => {
    expect(await exportBackupToFile({ now: NOW })).toEqual({ success: true, filePath: '/home/me/zelmo-backup.json' });
    expect(invoke).toHaveBeenCalledWith(
      'plugin:dialog|save',
      { options: expect.objectContaining({ defaultPath: 'zelmo-backup-2026-12-20.json' }) },
    );
    expect(written.get('/home/me/zelmo-backup.json')?.mode).toBe(0o600);
    const parsed = JSON.parse(fileText('/home/me/zelmo-backup.json'));
    expect(parsed.version).toBe(13);
    expect(fileText('/home/me/zelmo-backup.json')).toContain('\n  "timestamp"');
  });

  it('answers "Cancelled" when the dialog is closed and writes nothing', async () => {
    saveAnswer = null;
    expect(await exportBackupToFile()).toEqual({ success: false, error: 'Cancelled' });
    expect(written.size).toBe(0);
  });

  it('writes to a path without a dialog and passes a write failure on', async () => {
    expect(await writeBackupToPath('/data/backups/auto.json')).toEqual({ success: true });
    expect(written.get('/data/backups/auto.json')?.mode).toBe(0o600);
    invoke.mockImplementation((cmd: string) => (cmd === 'plugin:fs|write_file' ? Promise.reject('disk full') : fakeDesktop(cmd)));
    expect(await writeBackupToPath('/data/backups/auto.json')).toEqual({ success: false, error: 'disk full' });
    expect(backupFileName(new Date('2026-01-02T23:59:59Z'))).toBe('zelmo-backup-2026-01-02.json');
  });
});
