import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM, VirtualConsole } from 'jsdom';
import { describe, expect, it } from 'vitest';

const MOCK_SCRIPT = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../public/shell-mock.js'), 'utf8');
const HOUR = 3_600_000;

type Row = Record<string, any>;

// Every case gets a page of its own, so no global of the mock survives into the next.
function openPage(options: { query?: string; now?: number } = {}) {
  const consoleLines: string[] = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('log', (...parts: unknown[]) => consoleLines.push(parts.join(' ')));
  const dom = new JSDOM('<!doctype html><html><body></body></html>', {
    url: `http://localhost/${options.query ?? ''}`,
    runScripts: 'outside-only',
    virtualConsole,
  });
  const win = dom.window as any;
  if (options.now !== undefined) {
    const now = options.now;
    win.Date.now = () => now;
  }
  const load = () => win.eval(MOCK_SCRIPT);
  load();
  const invoke = (cmd: string, args?: Row): Promise<any> => win.__SHELL_INTERNALS__.invoke(cmd, args);
  const select = (query: string, values?: unknown[]): Promise<Row[]> =>
    invoke('plugin:sql|select', values === undefined ? { query } : { query, values });
  return { win, consoleLines, load, invoke, select };
}

describe('install', () => {
  it('installs every global the desktop would, and the shell global forwards to the internals', async () => {
    const { win } = openPage();
    expect(win.__SHELL_MOCK_INSTALLED__).toBe(true);
    expect(Object.keys(win.__SHELL_INTERNALS__).sort()).toEqual(['invoke', 'metadata', 'transformCallback']);
    expect(win.__SHELL_INTERNALS__.metadata.currentWindow.label).toBe('main');
    expect(win.__SHELL_INTERNALS__.metadata.currentWebview.label).toBe('main');
    await expect(win.__SHELL__.core.invoke('plugin:sql|load', { db: 'sqlite:x.db' })).resolves.toBe('sqlite:x.db');

    expect(win.__SHELL_MOCK_DB__.constructor.name).toBe('MockDB');
    await expect(win.Database.load()).resolves.toBe(win.__SHELL_MOCK_DB__);
    await expect(win.__SHELL_PLUGIN_SQL__.load()).resolves.toBe(win.__SHELL_MOCK_DB__);
    const store = await win.Store.load();
    await expect(win.__SHELL_PLUGIN_STORE__.load()).resolves.toBe(store);
    await expect(store.get('sourceVersion', 'x')).resolves.toBe('v1');
    await expect(store.get('nothing', 'fallback')).resolves.toBe('fallback');
    await store.set('extra', 5);
    await expect(store.get('extra')).resolves.toBe(5);

    await expect(win.__SHELL_PLUGIN_DIALOG__.open()).resolves.toBeNull();
    await expect(win.__SHELL_PLUGIN_DIALOG__.save()).resolves.toBeNull();
    await expect(win.__SHELL_PLUGIN_FS__.readFile('/x')).resolves.toBe('');
    const detach = await win.__SHELL_PLUGIN_LOG__.attachConsole();
    expect(typeof detach).toBe('function');
    expect(win.__SHELL_PLUGIN_LOG__.info('x')).toBeUndefined();
    await expect(win.__SHELL_PLUGIN_OPENER__.openPath('/x')).resolves.toBeUndefined();
    const appWindow = win.__SHELL_WINDOW__.getCurrentWindow();
    for (const name of ['onCloseRequested', 'onMoved', 'onResized', 'onFocusChanged']) {
      expect(typeof (await appWindow[name](() => undefined))).toBe('function');
    }
    for (const name of ['minimize', 'toggleMaximize', 'close', 'startDragging']) {
      await expect(appWindow[name]()).resolves.toBeUndefined();
    }
  });

  it('a second load in the same page changes nothing', async () => {
    const page = openPage();
    const internals = page.win.__SHELL_INTERNALS__;
    await expect(page.invoke('plugin:event|listen', {})).resolves.toBe(100);
    await page.invoke('plugin:store|set', { key: 'volume', value: 40 });

    page.load();
    expect(page.win.__SHELL_INTERNALS__).toBe(internals);
    await expect(page.invoke('plugin:event|listen', {})).resolves.toBe(101);
    await expect(page.invoke('plugin:store|get', { key: 'volume' })).resolves.toEqual([40, true]);
  });

  it('overwrites bridge globals that were already there', () => {
    const dom = new JSDOM('', { url: 'http://localhost/', runScripts: 'outside-only' });
    const win = dom.window as any;
    win.__SHELL_INTERNALS__ = { invoke: 'old' };
    win.eval(MOCK_SCRIPT);
    expect(typeof win.__SHELL_INTERNALS__.invoke).toBe('function');
  });
});

describe('query overrides', () => {
  it.each([
    ['', 'v2', 'dark'],
    ['?ui=v3&theme=light', 'v3', 'light'],
    ['?ui=v1', 'v1', 'dark'],
    ['?ui=V3&theme=Light', 'v2', 'dark'],
    ['?ui=v4&theme=dark', 'v2', 'dark'],
    ['?ui=&theme=', 'v2', 'dark'],
  ])('%j gives the settings %s and %s, and leaves the top-level entries alone', async (query, ui, theme) => {
    const page = openPage({ query });
    const { settings } = await page.invoke('get_settings');
    expect(settings.modernUiEnabled).toBe(ui);
    expect(settings.theme).toBe(theme);
    await expect(page.invoke('plugin:store|get', { key: 'modernUiEnabled' })).resolves.toEqual(['v2', true]);
    await expect(page.invoke('plugin:store|get', { key: 'theme' })).resolves.toEqual(['dark', true]);
  });
});

describe('store commands', () => {
  it('answers the store contents', async () => {
    const page = openPage();
    await expect(page.invoke('plugin:store|load', { path: 'anything.dat' })).resolves.toBe(1);
    await expect(page.invoke('plugin:store|keys', { rid: 1 })).resolves.toEqual([
      'modernUiEnabled',
      'theme',
      'guideTransparent',
      'layoutSettingsLoaded',
      'sourceVersion',
      'sources',
      'settings',
    ]);
    const [settings, found] = await page.invoke('plugin:store|get', { key: 'settings' });
    expect(found).toBe(true);
    expect(settings).toEqual({
      modernUiEnabled: 'v2',
      theme: 'dark',
      guideTransparent: false,
      v3DefaultMigrated: true,
      layoutSettingsLoaded: true,
      epgMetadataBadgeBitrateFailover: true,
      epgMetadataBadgeAudioBitrateFailover: true,
      epgMetadataBadgeBitrateSports: true,
      epgMetadataBadgeAudioBitrateSports: true,
    });
    await expect(page.invoke('load_settings')).resolves.toEqual({ settings });
    await expect(page.invoke('plugin:store|get', { key: 'sources' })).resolves.toEqual([
      [{ id: 'mock-source', name: 'Mock Source', type: 'xtream', enabled: true, vod_only: false }],
      true,
    ]);
    await expect(page.invoke('plugin:store|get', { key: 'missing' })).resolves.toEqual([null, false]);
  });

  it('merges a settings write one level deep', async () => {
    const page = openPage({ query: '?ui=v3' });
    await expect(
      page.invoke('plugin:store|set', { key: 'settings', value: { theme: 'light', extra: { a: 1 } } }),
    ).resolves.toBeNull();
    const { settings } = await page.invoke('get_settings');
    expect(settings).toMatchObject({ theme: 'light', modernUiEnabled: 'v3', v3DefaultMigrated: true, extra: { a: 1 } });
    expect(Object.keys(settings)).toHaveLength(10);
  });

  it.each([
    ['settings with null', { key: 'settings', value: null }, 'settings', [null, true]],
    ['settings with zero', { key: 'settings', value: 0 }, 'settings', [0, true]],
    ['a top-level key', { key: 'theme', value: 'light' }, 'theme', ['light', true]],
    ['a new key', { key: 'volume', value: 30 }, 'volume', [30, true]],
    ['a new key set to undefined', { key: 'volume', value: undefined }, 'volume', [undefined, true]],
    ['no value member', { key: 'volume' }, 'volume', [null, false]],
    ['an empty key', { key: '', value: 1 }, '', [null, false]],
  ])('a write of %s', async (_name, args, key, expected) => {
    const page = openPage();
    await expect(page.invoke('plugin:store|set', args)).resolves.toBeNull();
    await expect(page.invoke('plugin:store|get', { key })).resolves.toEqual(expected);
  });

  it('a merge after the settings were cleared starts from the new members', async () => {
    const page = openPage();
    await page.invoke('plugin:store|set', { key: 'settings', value: null });
    await page.invoke('plugin:store|set', { key: 'settings', value: { theme: 'light' } });
    await expect(page.invoke('get_settings')).resolves.toEqual({ settings: { theme: 'light' } });
  });
});

describe('events and callbacks', () => {
  it.each([
    ['three listens', ['listen', 'listen', 'listen'], [100, 101, 102]],
    ['a registration between listens', ['listen', 'register', 'listen', 'listen'], [100, 101, 102, 103]],
  ])('ids with %s', async (_name, steps, expected) => {
    const page = openPage();
    const events = page.win.__SHELL_EVENT_PLUGIN_INTERNALS__;
    const ids: number[] = [];
    for (const step of steps) {
      ids.push(step === 'listen' ? await page.invoke('plugin:event|listen', { event: 'e' }) : events.registerListener('e', () => undefined));
    }
    expect(ids).toEqual(expected);
  });

  it('keeps registered listeners until they are unregistered', () => {
    const events = openPage().win.__SHELL_EVENT_PLUGIN_INTERNALS__;
    const handler = () => undefined;
    const id = events.registerListener('tick', handler);
    expect(events.listeners[id]).toEqual({ event: 'tick', handler });
    events.unregisterListener('tick', id);
    expect(events.listeners[id]).toBeUndefined();
  });

  it('gives every callback the id 1 and keeps only the latest', () => {
    const { win } = openPage();
    expect(win.__shellMockCallback).toBeUndefined();
    const first = () => 'first';
    const second = () => 'second';
    expect(win.__SHELL_INTERNALS__.transformCallback(first)).toBe(1);
    expect(win.__SHELL_INTERNALS__.transformCallback(second, true)).toBe(1);
    expect(win.__shellMockCallback).toBe(second);
  });

  it('emitting reaches nobody', async () => {
    const page = openPage();
    let calls = 0;
    page.win.__SHELL_INTERNALS__.transformCallback(() => calls++);
    await page.invoke('plugin:event|listen', { event: 'e', handler: 1 });
    await expect(page.invoke('plugin:event|emit', { event: 'e', payload: 1 })).resolves.toBeNull();
    await expect(page.invoke('plugin:event|unlisten', { event: 'e', eventId: 100 })).resolves.toBeNull();
    expect(calls).toBe(0);
  });
});

describe('sql', () => {
  const streamIds = (rows: Row[]) => rows.map((row) => row.stream_id);

  it.each<[string, string, unknown[] | undefined, string[]]>([
    ['all channels', 'SELECT * FROM channels ORDER BY num', undefined, Array.from({ length: 12 }, (_, i) => String(10001 + i))],
    ['a list of numbers', 'SELECT * FROM channels WHERE stream_id IN (?, ?)', [10002, 10005], ['10002', '10005']],
    ['the mock source', 'select * from channels where source_id = ?', ['mock-source'], Array.from({ length: 12 }, (_, i) => String(10001 + i))],
    ['another source', 'select * from channels where source_id = ?', ['other'], []],
    ['one stream as a number', 'select * from  channels\n\twhere stream_id = ?', [10003], ['10003']],
    ['a count', 'SELECT COUNT(*) AS n FROM channels', [], Array.from({ length: 12 }, (_, i) => String(10001 + i))],
    ['metadata, any case, by text id', 'SELECT * FROM channelMetadata WHERE stream_id = ?', ['10004'], ['10004']],
    ['metadata by numeric id', 'select * from CHANNELMETADATA where stream_id = ?', [10004], []],
    ['all metadata', 'select * from channelmetadata', undefined, ['10001', '10002', '10003', '10004', '10005']],
    ['members of one group', 'select * from failover_group_members where group_id = ?', ['grp-2'], ['10004', '10005']],
    ['members of all groups', 'select * from failover_group_members where group_id = ?', [''], ['10001', '10002', '10003', '10004', '10005']],
    ['team links', 'select * from team_channel_links where league_id = ?', ['nba'], ['10001', '10002', '10003', '10006']],
    ['an unknown table', 'SELECT * FROM vodMovies', [], []],
  ])('%s', async (_name, query, values, expected) => {
    const page = openPage();
    expect(streamIds(await page.select(query, values))).toEqual(expected);
  });

  it('answers the metadata row without an audio bitrate', async () => {
    const [row] = await openPage().select('SELECT * FROM channelMetadata WHERE stream_id = ?', ['10004']);
    expect(row).toMatchObject({ stream_id: '10004', audio_bitrate_kbps: null, bitrate_kbps: 3500, quality_label: '1080p' });
  });

  it.each([
    ['programs_effective with a condition', 'SELECT * FROM programs_effective WHERE stream_id = ? AND start > ?', ['10001', 0], 168],
    ['programs', 'select title from programs limit 1', [], 168],
    ['failover groups', 'select * from failover_groups', [], 2],
    ['categories', 'select * from categories where source_id = ?', ['x'], 2],
  ])('%s gives every row', async (_name, query, values, count) => {
    expect(await openPage().select(query, values)).toHaveLength(count);
  });

  it('hands out copies, so changing an answer leaves the tables alone', async () => {
    const page = openPage();
    const [channel] = await page.select('select * from channels');
    channel.name = 'changed';
    const [again] = await page.select('select * from channels');
    expect(again.name).toBe('Channel 1');
    expect(again).not.toBe(channel);
  });

  it('describes channels, categories and groups', async () => {
    const page = openPage({ now: 1_700_000_000_000 });
    const channels = await page.select('select * from channels');
    expect(channels[0]).toEqual({
      num: '001',
      name: 'Channel 1',
      stream_id: '10001',
      source_id: 'mock-source',
      icon: '',
      epg_channel_id: 'chan1.mock.invalid',
      category_id: 1,
      category_name: 'All',
      category_ids: '[1]',
      is_favorite: 0,
      archive: 0,
      epg_category: null,
    });
    expect(channels.filter((c) => c.is_favorite === 1).map((c) => c.num)).toEqual(['004', '008', '012']);
    expect((await page.select('select * from categories')).map((c) => [c.id, c.name, c.display_order])).toEqual([
      [1, 'All', 0],
      [2, 'Sports', 1],
    ]);
    expect((await page.select('select * from failover_groups')).map((g) => g.created_at)).toEqual([
      1_700_000_000_000 - 100_000,
      1_700_000_000_000 - 50_000,
    ]);
    const [link] = await page.select('select * from team_channel_links');
    expect(link).toEqual({
      id: 'nfl:team-a:10001',
      league_id: 'nfl',
      team_id: 'team-a',
      stream_id: '10001',
      channel_name: 'Channel 1',
      priority: 0,
      confidence: 0.95,
      source_id: 'mock-source',
      auto: 0,
      updated_at: 1_700_000_000_000,
    });
    const [meta] = await page.select('select * from channelmetadata');
    expect(meta.last_updated).toBe(new Date(1_700_000_000_000).toISOString());
  });

  it.each([
    ['plugin:sql|load', { db: 'sqlite:library.db' }, 'sqlite:library.db'],
    ['plugin:sql|load', {}, 'sqlite:mock.db'],
    ['plugin:sql|load', { db: '' }, 'sqlite:mock.db'],
    ['plugin:sql|execute', { query: 'DELETE FROM channels' }, [0, 0]],
    ['plugin:sql|insert', {}, [0, 0]],
    ['plugin:sql|update', {}, [0, 0]],
    ['plugin:sql|delete', {}, [0, 0]],
    ['plugin:sql|close', {}, null],
  ])('%s with %j answers %j', async (cmd, args, expected) => {
    await expect(openPage().invoke(cmd, args)).resolves.toEqual(expected);
  });

  it('statements through the database object change nothing either', async () => {
    const db = openPage().win.__SHELL_MOCK_DB__;
    await expect(db.execute('DELETE FROM channels')).resolves.toBeNull();
    await expect(db.insert('INSERT INTO channels VALUES (1)')).resolves.toBeNull();
    expect(await db.select('SELECT * FROM channels')).toHaveLength(12);
  });
});

describe('programme grid', () => {
  it.each([
    ['on the hour', Date.UTC(2024, 0, 15, 10, 0, 0, 0)],
    ['just before the hour', Date.UTC(2024, 0, 15, 10, 59, 59, 999)],
  ])('install %s: hour index 3 is on air on every channel', async (_name, now) => {
    const programs = await openPage({ now }).select('select * from programs');
    const hourStart = Date.UTC(2024, 0, 15, 10);
    const onAir = programs.filter((p) => p.start <= now && now < p.end);
    expect(onAir.map((p) => p.id)).toEqual(Array.from({ length: 12 }, (_, i) => (i + 1) * 1000 + 3));
    expect(Math.min(...programs.map((p) => p.start))).toBe(hourStart - 3 * HOUR);
    expect(Math.max(...programs.map((p) => p.end))).toBe(hourStart + 11 * HOUR);
  });

  it('ties each programme to its channel', async () => {
    const page = openPage({ now: Date.UTC(2024, 0, 15, 10, 30) });
    const programs = await page.select('select * from programs');
    expect(programs.find((p) => p.id === 12013)).toEqual({
      id: 12013,
      stream_id: '10012',
      epg_channel_id: 'chan12.mock.invalid',
      title: 'Program 12-13',
      description: 'Description for program 12-13 on channel 12.',
      start: Date.UTC(2024, 0, 15, 20),
      end: Date.UTC(2024, 0, 15, 21),
      category: 'General',
    });
  });
});

describe('other commands', () => {
  it.each([['mpv_load'], ['plugin:store|save'], ['plugin:store|has'], ['plugin:event|emit_to'], ['get_cached_logo_path']])(
    '%s answers null and is logged',
    async (cmd) => {
      const page = openPage();
      await expect(page.invoke(cmd, { url: 'x' })).resolves.toBeNull();
      expect(page.consoleLines).toEqual([`[mock invoke] ${cmd}`]);
    },
  );

  it('logs one line for every answered call too', async () => {
    const page = openPage();
    await page.invoke('plugin:store|keys');
    await page.invoke('get_settings');
    expect(page.consoleLines).toEqual(['[mock invoke] plugin:store|keys', '[mock invoke] get_settings']);
  });
});
