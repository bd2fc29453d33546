// The player's members of `Bridge` and `window.mpv` over the fake desktop:
// casting and its links, the remembered volume, the subtitle choice and
// style, sound and picture settings as property writes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { playerCalls as callsOf, startPage } from '../bridge/windowObjects/__fixtures__/startedPage';
import { resetPage, type FakeDesktop } from '../common/settings/__fixtures__/fakeDesktop';

const pageModules = async () => ({
  ...(await import('./Bridge')),
  ...(await import('./casting')),
  ...(await import('./subtitleProperties')),
  ...(await import('./audioAndPicture')),
});
let desktop: FakeDesktop;
let bridge: Awaited<ReturnType<typeof pageModules>>;

const playerCalls = () => callsOf(desktop);

beforeEach(async () => {
  resetPage();
  ({ desktop, modules: bridge } = await startPage(pageModules));
});
afterEach(() => {
  vi.useRealTimers();
  resetPage();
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

describe('window.mpv', () => {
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
    const { useSettingsStore } = await import('../common/settings/useSettingsStore');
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
