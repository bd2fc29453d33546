import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOG_DIR, installFakeDesktop, resetPage, type FakeDesktop } from '../../settings/__fixtures__/fakeDesktop';

// The bridge's objects with the player's members built on them (`Bridge`,
// casting, subtitle and picture rules), each page start importing them afresh.
const pageModules = async () => ({
  ...(await import('./index')),
  ...(await import('../../player/Bridge')),
  ...(await import('../../player/casting')),
  ...(await import('../../player/subtitleProperties')),
  ...(await import('../../player/audioAndPicture')),
});
type BridgeObjects = Awaited<ReturnType<typeof pageModules>>;
let desktop: FakeDesktop;
let bridge: BridgeObjects;

// The boot sequence's step: the settings hand the bridge objects what they need.
const startBridgeObjects = async () => (await import('../../settings/bridgeObjects')).startBridgeObjects();

async function startPage(file: Record<string, unknown> | null = null) {
  resetPage({ reload: true });
  vi.resetModules();
  desktop = installFakeDesktop(file);
  bridge = await pageModules();
  await startBridgeObjects();
}

// The store and the close listener the boot sequence installs are no player calls.
const playerCalls = () =>
  desktop.calls.filter((call) => !call.cmd.startsWith('plugin:store|') && call.cmd !== 'plugin:event|listen');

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
    await import('../../settings/bridgeObjects');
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
    await vi.waitFor(() => expect(window.storage).toBeDefined());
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

describe('rewriteTsToM3u8', () => {
  it.each([
    ['http://h/live/u/p/123.ts', 'http://h/live/u/p/123.m3u8'],
    ['http://h/live/u/p/123.TS?token=a:b', 'http://h/live/u/p/123.m3u8?token=a:b'],
    ['http://h/live/u/p/123', 'http://h/live/u/p/123.m3u8'],
    ['http://h/live/u/p/123/', 'http://h/live/u/p/123.m3u8'],
    ['http://h/get.php?username=u&output=ts', 'http://h/get.php?username=u&output=m3u8'],
    ['http://h/get.php?output=TS&x=1', 'http://h/get.php?output=m3u8&x=1'],
    ['http://h/play?extension=ts', 'http://h/play?extension=m3u8'],
    ['http://h/movie/u/p/9.mkv', 'http://h/movie/u/p/9.mkv'],
    ['http://h/live/u/p', 'http://h/live/u/p'],
    ['http://h/live/u/p/1.mp4', 'http://h/live/u/p/1.mp4'],
    ['', ''],
    ['relative/stream.ts?x=1', 'relative/stream.m3u8?x=1'],
    ['relative/play?a=1&output=ts', 'relative/play?a=1&output=m3u8'],
  ])('%j becomes %j', (input, expected) => {
    expect(bridge.rewriteTsToM3u8(input)).toBe(expected);
  });
});

describe('casting', () => {
  function castingDesktop(resolved: string | Error) {
    for (const cmd of ['cast_stop', 'cast_pause', 'cast_load_media']) desktop.on(cmd, () => null);
    desktop.on('cast_resolve_url', () => {
      if (resolved instanceof Error) throw resolved.message;
      return resolved;
    });
    bridge.Bridge.setIsCasting(true);
    bridge.Bridge.setCastMetadata('News', 'Live TV');
  }

  it.each([
    ['a TS live link is rewritten to HLS', 'http://h/live/u/p/1.ts', 'http://h/live/u/p/1.m3u8', 'http://h/live/u/p/1.m3u8', 'application/x-mpegURL'],
    ['an mp4 resolved link', 'http://h/movie/u/p/2.mp4', 'http://cdn/x/2.mp4', 'http://cdn/x/2.mp4', 'video/mp4'],
    ['an mkv link', 'http://h/movie/9.mkv', 'http://h/movie/9.mkv', 'http://h/movie/9.mkv', 'video/x-matroska'],
    ['a webm link', 'https://h/v.webm', 'https://h/v.webm', 'https://h/v.webm', 'video/webm'],
    ['an unknown link', 'https://h/stream', 'https://h/stream', 'https://h/stream', 'application/x-mpegURL'],
  ])('%s: stop, resolve, load in order with the MIME type', async (_name, url, resolved, sent, mime) => {
    castingDesktop(resolved);
    await expect(bridge.Bridge.loadVideo(url, 'UA/1')).resolves.toEqual({ success: true });
    expect(playerCalls()).toEqual([
      { cmd: 'cast_stop', args: {} },
      { cmd: 'cast_resolve_url', args: { url: bridge.rewriteTsToM3u8(url), userAgent: 'UA/1' } },
      { cmd: 'cast_load_media', args: { url: sent, title: 'News', subtitle: 'Live TV', mimeType: mime } },
    ]);
  });

  it('keeps the requested link when resolving fails, and pauses when stopping fails', async () => {
    castingDesktop(new Error('resolver down'));
    desktop.on('cast_stop', () => {
      throw 'no session';
    });
    await bridge.Bridge.loadVideo('http://h/a.mp4');
    expect(playerCalls().map((c) => c.cmd)).toEqual(['cast_stop', 'cast_pause', 'cast_resolve_url', 'cast_load_media']);
    expect(playerCalls()[3].args.url).toBe('http://h/a.mp4');
  });

  it.each(['file:///home/u/v.mkv', 'rtsp://cam/1', '/home/u/v.mkv'])(
    '%s answers the local-file error without any command',
    async (url) => {
      castingDesktop('unused');
      await expect(bridge.Bridge.loadVideo(url)).resolves.toEqual({
        success: false,
        error: 'Local files cannot be cast. Only remote streams are supported.',
      });
      expect(playerCalls()).toEqual([]);
    },
  );

  it('a failed media load answers the desktop text', async () => {
    castingDesktop('http://h/x.m3u8');
    desktop.on('cast_load_media', () => {
      throw 'Receiver rejected the media';
    });
    await expect(bridge.Bridge.loadVideo('http://h/x.m3u8')).resolves.toEqual({
      success: false,
      error: 'Receiver rejected the media',
    });
  });

  it('a load started while another waits supersedes it', async () => {
    castingDesktop('http://h/r.m3u8');
    let release: () => void = () => undefined;
    desktop.on('cast_load_media', () => new Promise((resolve) => (release = () => resolve(null))));
    const first = bridge.Bridge.loadVideo('http://h/1.m3u8');
    await vi.waitFor(() => expect(desktop.commands()).toContain('cast_load_media'), { timeout: 5_000 });
    const second = bridge.Bridge.loadVideo('http://h/2.m3u8');
    await new Promise((resolve) => setTimeout(resolve, 80));
    const third = bridge.Bridge.loadVideo('http://h/3.m3u8');
    await new Promise((resolve) => setTimeout(resolve, 80));
    desktop.on('cast_load_media', () => null);
    release();
    await expect(Promise.all([first, second, third])).resolves.toEqual([
      { success: true },
      { success: true },
      { success: true },
    ]);
    const loaded = desktop.calls.filter((c) => c.cmd === 'cast_resolve_url').map((c) => c.args.url);
    expect(loaded).toEqual(['http://h/1.m3u8', 'http://h/3.m3u8']);
  });

  it.each([
    ['play', [], 'cast_play', {}, 'mpv_play', {}],
    ['pause', [], 'cast_pause', {}, 'mpv_pause', {}],
    ['resume', [], 'cast_play', {}, 'mpv_resume', {}],
    ['stop', [], 'cast_pause', {}, 'mpv_stop', {}],
    ['seek', ['42'], 'cast_seek', { seconds: 42 }, 'mpv_seek', { seconds: 42 }],
    ['toggleMute', [], 'cast_toggle_mute', {}, 'mpv_toggle_mute', {}],
    ['setVolume', [60], 'cast_set_volume', { level: 0.6 }, 'mpv_set_volume', { volume: 60 }],
  ] as const)('%s goes to the receiver while casting, else (or when that fails) to the player', async (member, args, castCmd, castArgs, mpvCmd, mpvArgs) => {
    const call = () => (bridge.Bridge[member] as (...a: unknown[]) => Promise<unknown>)(...args);
    desktop.on(castCmd, () => 'cast');
    desktop.on(mpvCmd, () => 'player');
    desktop.on('plugin:store|save', () => null);
    bridge.Bridge.setIsCasting(true);
    await expect(call()).resolves.toBe('cast');
    expect(desktop.calls.filter((c) => c.cmd === castCmd).map((c) => c.args)).toEqual([castArgs]);
    desktop.on(castCmd, () => {
      throw 'No media session';
    });
    await expect(call()).resolves.toBe('player');
    bridge.Bridge.setIsCasting(false);
    desktop.calls.length = 0;
    await expect(call()).resolves.toBe('player');
    expect(playerCalls()).toEqual([{ cmd: mpvCmd, args: mpvArgs }]);
  });

  it('setVolume remembers the volume for the next start', async () => {
    desktop.on('mpv_set_volume', () => null);
    await bridge.Bridge.setVolume(35);
    expect(window.localStorage.getItem('zelmo_volume')).toBe('35');
    await vi.waitFor(() => expect(desktop.savedFiles.get('.settings.dat')?.settings).toEqual({ savedVolume: 35 }), { timeout: 5_000 });
    desktop.on('init_mpv', (args) => args);
    await expect(bridge.Bridge.initMpv(true, 1000)).resolves.toEqual({
      args: ['--cache=yes', '--demuxer-max-back-bytes=1000', '--volume=35'],
    });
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
    const call = (bridge.Bridge[member] as (...a: unknown[]) => Promise<unknown>)(...args);
    await expect(call).rejects.toBe(`Command ${cmd} not found`);
    expect(playerCalls()).toEqual([{ cmd, args: expected }]);
    desktop.on(cmd, () => 'answer');
    await expect((bridge.Bridge[member] as (...a: unknown[]) => Promise<unknown>)(...args)).resolves.toBe('answer');
  });

  it('window.mpv forwards to the same members and answers the fixed getters', async () => {
    desktop.on('mpv_get_track_list', () => null);
    await expect(window.mpv!.getTrackList()).resolves.toEqual([]);
    expect([window.mpv!.getVolume(), window.mpv!.getMuted(), window.mpv!.getDuration()]).toEqual([100, false, 0]);
  });
});

describe('subtitles, audio and aspect', () => {
  const properties = () =>
    desktop.calls.filter((c) => c.cmd === 'mpv_set_property').map((c) => [c.args.name, c.args.value]);

  it('track -1 hides subtitles and sets no style', async () => {
    desktop.on('mpv_set_subtitle', () => 'ok');
    await expect(bridge.Bridge.setSubtitleTrack(-1)).resolves.toBe('ok');
    expect(properties()).toEqual([['sub-visibility', false]]);
  });

  it('track 3 in scale mode with size 70 applies the whole style with scale 2', async () => {
    const { useSettingsStore } = await import('../../settings/useSettingsStore');
    useSettingsStore.setState({
      subtitleSettings: {
        ...useSettingsStore.getState().subtitleSettings,
        defaultSize: 70,
        subAssOverride: 'scale',
        subBackgroundEnabled: true,
        subBackgroundColor: '#FF0000',
        subBackgroundOpacity: 50,
        subVerticalOffset: 140,
        subAlign: 'left',
      },
    });
    desktop.on('mpv_set_subtitle', () => null);
    desktop.on('mpv_set_property', () => {
      throw 'property unavailable';
    });
    await bridge.Bridge.setSubtitleTrack(3, { userInitiated: true });
    expect(properties()).toEqual([
      ['sub-visibility', true],
      ['sub-font-size', 70],
      ['sub-scale', 2],
      ['sub-ass-override', 'scale'],
      ['sub-ass-scale-with-window', true],
      ['sub-color', '#FFFFFF'],
      ['sub-back-color', '1/0/0/0.5'],
      ['sub-border-style', 'background-box'],
      ['sub-border-color', '#000000'],
      ['sub-pos', 100],
      ['sub-align-x', 'left'],
    ]);
    expect(bridge.getUserSubtitleIntent()?.trackId).toBe(3);
  });

  it.each([
    [{}, ''],
    [{ audioNormalize: true }, 'dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[alimiter=limit=0.97]'],
    [{ audioProfile: 'bass' }, 'lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]'],
    [{ audioProfile: 'toString' }, ''],
    [{ audioProfile: 'off', audioNormalize: false }, ''],
  ])('buildAudioFilterString(%j) is %j', (settings, expected) => {
    expect(bridge.buildAudioFilterString(settings)).toBe(expected);
  });

  it.each([
    ['fill', [['video-aspect-override', -1], ['panscan', 1], ['keepaspect', true]]],
    ['4:3', [['video-aspect-override', '4:3'], ['panscan', 0], ['keepaspect', true]]],
  ])('applyAspectRatio(%s) sends one call', async (mode, expected) => {
    desktop.on('mpv_set_properties', () => null);
    await bridge.applyAspectRatio(mode);
    await bridge.applyAspectRatio('zoom');
    expect(playerCalls()).toEqual([{ cmd: 'mpv_set_properties', args: { properties: expected } }]);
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
