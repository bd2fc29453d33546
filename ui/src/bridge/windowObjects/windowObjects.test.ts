import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOG_DIR, installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { playerCalls as callsOf, startBridgeObjects, startPage as startFreshPage } from './__fixtures__/startedPage';

// The player's `Bridge` is imported with the bridge objects: `window.mpv` is made of its members.
const pageModules = async () => ({ ...(await import('./index')), ...(await import('../../player/Bridge')) });
let desktop: FakeDesktop;
let bridge: Awaited<ReturnType<typeof pageModules>>;

async function startPage(file: Record<string, unknown> | null = null) {
  ({ desktop, modules: bridge } = await startFreshPage(pageModules, file));
}

const playerCalls = () => callsOf(desktop);

beforeEach(async () => {
  resetPage();
  await startPage();
});
afterEach(() => {
  vi.useRealTimers();
  resetPage();
});

describe('initPolyfills', () => {
  it('installs nothing on import, only when the boot sequence starts it', async () => {
    resetPage();
    vi.resetModules();
    desktop = installFakeDesktop();
    await import('./index');
    await import('../../shell/bridgeObjects');
    expect([window.storage, window.fetchProxy, window.mpv, window.debug, window.__polyfillsInitialized]).toEqual([
      undefined, undefined, undefined, undefined, undefined,
    ]);
    expect(desktop.calls).toEqual([]);
  });

  it('installs the objects once, reading the debug switch and keeping earlier debug members', async () => {
    resetPage();
    vi.resetModules();
    const earlier = vi.fn();
    window.debug = { custom: earlier } as unknown as NonNullable<typeof window.debug>;
    desktop = installFakeDesktop();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    desktop.on('plugin:store|get', () => gate.then(() => [{ debugLoggingEnabled: true }, true]));
    const module = await pageModules();
    const ready = startBridgeObjects();
    // The first import of the player's module graph may take a while on a busy machine.
    await vi.waitFor(() => expect(window.storage).toBeDefined(), { timeout: 15_000 });
    expect(window.fetchProxy).toBeDefined();
    expect(window.mpv).toBeUndefined();
    release();
    await ready;
    expect(window.mpv?.load).toBe(module.Bridge.loadVideo);
    expect(window.__debugLoggingEnabled).toBe(true);
    expect(window.debug?.custom).toBe(earlier);
    const storage = window.storage;
    await startBridgeObjects();
    expect(window.storage).toBe(storage);
  });

  it('writes renderer lines at debug level only while debug logging is on', async () => {
    desktop.on('plugin:log|log', () => null);
    window.debug!.logFromRenderer('quiet');
    window.debug!.setDebugLoggingEnabled(true);
    window.debug!.logFromRenderer('loud');
    await vi.waitFor(() => expect(desktop.commands()).toContain('plugin:log|log'), { timeout: 5_000 });
    expect(desktop.calls.filter((c) => c.cmd === 'plugin:log|log').map((c) => c.args)).toEqual([
      { level: 2, message: 'loud' },
    ]);
  });

  it('getLogPath names today\'s file in the log folder, with a fixed fallback', async () => {
    const today = new Date().toISOString().slice(0, 10);
    await expect(window.debug!.getLogPath()).resolves.toEqual({ data: `${LOG_DIR}/zelmo_${today}.log` });
    desktop.on('plugin:path|resolve_directory', () => {
      throw 'no folder';
    });
    await expect(window.debug!.getLogPath()).resolves.toEqual({ data: 'logs/zelmo.log' });
  });
});

describe('window.storage dialogs', () => {
  it.each([
    ['/home/u/lists/Sports.M3U8', 'Sports'],
    ['C:\\Users\\u\\News.m3u', 'News'],
    ['/tmp/plain.txt', 'plain.txt'],
    ['/tmp/.m3u', 'Imported Playlist'],
    ['/tmp/dir/', 'Imported Playlist'],
  ])('importM3UFile of %s is named %j', async (path, name) => {
    desktop.on('plugin:dialog|open', () => path);
    desktop.files.set(path, '#EXTM3U');
    await expect(window.storage!.importM3UFile()).resolves.toEqual({
      success: true,
      data: { content: '#EXTM3U', fileName: name, filePath: path },
    });
  });

  it('a closed dialog answers canceled and writes nothing', async () => {
    desktop.on('plugin:dialog|save', () => null);
    desktop.on('plugin:dialog|open', () => null);
    await expect(window.storage!.saveM3UFile('#EXTM3U', 'list')).resolves.toEqual({ canceled: true });
    await expect(window.storage!.openJsonFile()).resolves.toEqual({ canceled: true });
    expect(desktop.commands()).not.toContain('plugin:fs|write_text_file');
  });

  it('saveCsvFile offers the base name with its filter and writes the chosen path', async () => {
    desktop.on('plugin:dialog|save', () => '/home/u/out.csv');
    await expect(window.storage!.saveCsvFile('a,b', 'report')).resolves.toEqual({
      success: true,
      data: { filePath: '/home/u/out.csv' },
    });
    expect(desktop.calls.find((c) => c.cmd === 'plugin:dialog|save')?.args).toEqual({
      options: { defaultPath: 'report.csv', filters: [{ name: 'CSV Spreadsheet', extensions: ['csv'] }] },
    });
    expect(desktop.files.get('/home/u/out.csv')).toBe('a,b');
  });

  it('a store failure rejects with the desktop text', async () => {
    desktop.on('plugin:store|get', () => {
      throw 'store not found';
    });
    await expect(window.storage!.getSettings()).rejects.toBe('store not found');
  });
});

describe('forwarding members', () => {
  it.each([
    ['popoutOpen', ['http://h/x'], 'popout_open', { url: 'http://h/x', alwaysOnTop: false, customParams: '' }],
    ['popoutSetAlwaysOnTop', [true], 'popout_set_always_on_top', { onTop: true }],
    ['popoutSeek', [10], 'popout_seek', { seconds: 10 }],
    ['popoutSetProperty', ['volume', 5], 'popout_set_property', { property: 'volume', value: 5 }],
    ['setAudioTrack', [2], 'mpv_set_audio', { id: 2 }],
    ['addSubtitleFile', ['/s.srt', 'select', 'T', 'en'], 'mpv_add_subtitle', { filePath: '/s.srt', flag: 'select', title: 'T', lang: 'en' }],
    ['getMpvLog', [], 'mpv_get_log', { tail: 400 }],
    ['getSupportBundle', [], 'get_support_bundle', { maxLines: 1200 }],
    ['setSubtitleDelay', [0.5], 'mpv_set_property', { name: 'sub-delay', value: 0.5 }],
    ['setProperties', [{ a: 1, b: 'x' }], 'mpv_set_properties', { properties: [['a', 1], ['b', 'x']] }],
    ['openExternalPlayerWithArgs', ['/usr/bin/vlc', ['--x']], 'spawn_external_player_with_args', { playerPath: '/usr/bin/vlc', args: ['--x'] }],
  ] as const)('%s sends %s and passes the desktop failure through', async (member, args, cmd, expected) => {
    const call = (bridge.desktopCommands[member] as (...a: unknown[]) => Promise<unknown>)(...args);
    await expect(call).rejects.toBe(`Command ${cmd} not found`);
    expect(playerCalls()).toEqual([{ cmd, args: expected }]);
    desktop.on(cmd, () => 'answer');
    await expect((bridge.desktopCommands[member] as (...a: unknown[]) => Promise<unknown>)(...args)).resolves.toBe('answer');
  });
});

describe('window.fetchProxy', () => {
  function httpDesktop(status: number, body: string, chunks = 1) {
    const encoded = btoa(body);
    const size = Math.ceil(encoded.length / chunks / 4) * 4;
    let sent = 0;
    desktop.on('plugin:http|fetch', () => {
      sent = 0;
      return 1;
    });
    desktop.on('plugin:http|fetch_send', () => ({ status, statusText: status === 404 ? 'Not Found' : 'OK', url: 'u', headers: [], rid: 2 }));
    desktop.on('plugin:http|fetch_read_body', () => {
      const chunk = encoded.slice(sent, sent + size);
      sent += size;
      return [chunk, sent >= encoded.length];
    });
    desktop.on('plugin:http|fetch_cancel', () => null);
    desktop.on('plugin:http|fetch_cancel_body', () => null);
  }

  it('fetch delivers a 404 as data, fetchBinary as an error', async () => {
    httpDesktop(404, 'missing');
    const text = await window.fetchProxy!.fetch('https://api/x');
    expect(text.data).toMatchObject({ ok: false, status: 404, statusText: 'Not Found', text: 'missing' });
    await expect(window.fetchProxy!.fetchBinary('https://api/x')).resolves.toEqual({ error: 'HTTP 404', success: false });
  });

  it('fetch sends method, headers and body through the plugin and joins the body chunks', async () => {
    httpDesktop(200, '{"a":"ü"}'.replace('ü', 'u'), 3);
    const answer = await window.fetchProxy!.fetch('https://api/x', {
      method: 'post',
      headers: { 'User-Agent': 'Zelmo' },
      body: 'hi',
    });
    expect(answer.data?.json()).toEqual({ a: 'u' });
    expect(desktop.calls.find((c) => c.cmd === 'plugin:http|fetch')?.args).toEqual({
      clientConfig: { method: 'POST', url: 'https://api/x', headers: [['User-Agent', 'Zelmo']], data: btoa('hi') },
    });
    const binary = await window.fetchProxy!.fetchBinary('https://api/x');
    expect(binary.success).toBe(true);
    expect(new TextDecoder().decode(binary.data)).toBe('{"a":"u"}');
  });

  it('never rejects: a desktop failure becomes the error text', async () => {
    await expect(window.fetchProxy!.fetch('ftp://x')).resolves.toEqual({ error: 'Command plugin:http|fetch not found' });
    desktop.on('plugin:http|fetch', () => {
      throw 'scheme not allowed';
    });
    await expect(window.fetchProxy!.fetchBinary('ftp://x')).resolves.toEqual({ error: 'scheme not allowed', success: false });
  });

  it('an abort before or during the request ends it with "Request cancelled" and cancels it on the desktop', async () => {
    httpDesktop(200, 'x');
    const early = new AbortController();
    early.abort();
    await expect(window.fetchProxy!.fetch('https://a', { signal: early.signal })).resolves.toEqual({ error: 'Request cancelled' });
    expect(desktop.commands()).not.toContain('plugin:http|fetch');

    desktop.on('plugin:http|fetch_send', () => new Promise(() => undefined));
    const during = new AbortController();
    const pending = window.fetchProxy!.fetchBinary('https://a', { signal: during.signal });
    await vi.waitFor(() => expect(desktop.commands()).toContain('plugin:http|fetch_send'), { timeout: 5_000 });
    during.abort();
    await expect(pending).resolves.toEqual({ error: 'Request cancelled', success: false });
    expect(desktop.calls.filter((c) => c.cmd === 'plugin:http|fetch_cancel').map((c) => c.args)).toEqual([{ rid: 1 }]);
  });
});

describe('application close', () => {
  it.each([
    [true, true],
    [false, false],
  ])('with minimizeToTray %s the callback runs and pending settings are flushed (close prevented: %s)', async (tray, prevented) => {
    await startPage({ settings: { minimizeToTray: tray } });
    const callback = vi.fn(() => Promise.reject(new Error('progress save failed')));
    bridge.registerOnAppClose(callback);
    bridge.debouncedUpdateSettings({ uiScale: 115 });
    await expect(bridge.handleAppCloseRequest()).resolves.toEqual({ preventClose: prevented });
    expect(callback).toHaveBeenCalledOnce();
    expect(desktop.savedFiles.get('.settings.dat')?.settings).toEqual({ minimizeToTray: tray, uiScale: 115 });
  });

  it('listens from the start and answers the desktop only after the pending settings are saved', async () => {
    expect(desktop.calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args.event)).toContain(
      bridge.CLOSE_REQUESTED_EVENT,
    );
    desktop.on('close_request_handled', () => null);
    bridge.debouncedUpdateSettings({ uiScale: 120 });
    await bridge.answerCloseRequest({ id: 7 });
    const order = desktop.commands();
    const answered = order.lastIndexOf('close_request_handled');
    expect(desktop.calls[answered].args).toEqual({ id: 7 });
    expect(order.lastIndexOf('plugin:store|save')).toBeLessThan(answered);
    expect(desktop.savedFiles.get('.settings.dat')?.settings).toEqual({ uiScale: 120 });
  });
});
