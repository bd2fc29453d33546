// The pure rules of playback: user agents, fallback URLs, catch-up windows,
// resume thresholds, the external player's arguments and the status rules.
import { beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { MAG_USER_AGENT } from '../sources/stalkerClient';
import { neighbourChannel, type Channel } from '../live/channelLibrary';
import { externalPlayerArguments, externalPlayerPath, splitArguments } from './externalPlayer';
import { fallbackUrls, loadWithFallback, type PlayerLoader } from './loadWithFallback';
import { itemEnded } from './playbackCoordination';
import { catchupSeekTarget, catchupWindow, fractionResumes, recordingPlayPath, resumesAt } from './playbackRules';
import { chooseUserAgent, xtreamClockOffsetMs, xtreamLiveParts } from '../sources/playUrl';
import { isLocalNetworkUrl, isYouTubeUrl, parseTorrentRef } from './predicates';
import { AudioOnlyDebouncer, errorAfterPlayerError, formatVerdict, storedStartVolume, trackVerdict } from './statusRules';

const VLC = 'VLC/3.0.18 LibVLC/3.0.18';

describe('the user agent of a play request', () => {
  it.each([
    ['the source’s own', { type: 'xtream', user_agent: 'Own/1' }, 'Global/2', 'Own/1'],
    ['the global one when the source has none', { type: 'xtream' }, '  Global/2 ', 'Global/2'],
    ['the portal default', { type: 'stalker' }, '', MAG_USER_AGENT],
    ['the Xtream default', { type: 'xtream' }, '   ', VLC],
    ['the playlist default', { type: 'm3u' }, '', VLC],
    ['none for another kind', { type: 'local' }, '', undefined],
  ])('%s', (_, source, global, expected) => {
    expect(chooseUserAgent(source, global)).toBe(expected);
  });
});

describe('fallback URLs of a failed load', () => {
  it.each([
    ['live .ts tries .m3u8 then .m3u on the same host and query', 'http://h:8080/live/u/p/7.ts?token=a', true,
      ['http://h:8080/live/u/p/7.m3u8?token=a', 'http://h:8080/live/u/p/7.m3u?token=a']],
    ['live .m3u8 tries only .m3u', 'http://h/a/index.M3U8', true, ['http://h/a/index.m3u']],
    ['on demand .m3u8 tries only .ts', 'http://h/a/index.m3u8', false, ['http://h/a/index.ts']],
    ['on demand .mkv tries .m3u8 then .ts', 'https://h/movie/u/p/9.mkv', false, ['https://h/movie/u/p/9.m3u8', 'https://h/movie/u/p/9.ts']],
    ['a path without extension has none', 'http://h/live/u/p/7', true, []],
    ['a YouTube link has none', 'https://www.youtube.com/watch.php?v=x', false, []],
    ['text that is no URL has none', 'not a url.ts', true, []],
  ])('%s', (_, url, live, expected) => {
    expect(fallbackUrls(url, live)).toEqual(expected);
  });

  function loader(working: string[], log: string[]): PlayerLoader {
    return {
      load: async (url, agent) => {
        log.push(agent === undefined ? url : `${url} ua ${agent}`);
        return working.includes(url) ? { success: true } : { success: false, error: 'Stream Not Found (404)' };
      },
    };
  }

  it('plays the first alternative that loads, each asked with the user agent', async () => {
    const log: string[] = [];
    const result = await loadWithFallback(loader(['http://h/7.m3u8'], log), 'http://h/7.ts', true, 'Agent/1');
    expect(result).toEqual({ success: true, url: 'http://h/7.m3u8' });
    expect(log).toEqual(['http://h/7.ts ua Agent/1', 'http://h/7.m3u8 ua Agent/1']);
  });

  it('asks the player before it waits for anything', () => {
    const log: string[] = [];
    void loadWithFallback(loader([], log), 'http://h/7.ts', true, 'Agent/1');
    expect(log).toEqual(['http://h/7.ts ua Agent/1']);
  });

  it('takes the answer of a load already asked for instead of asking again', async () => {
    const log: string[] = [];
    const asked = Promise.resolve({ success: false, error: 'Stream Not Found (404)' });
    const result = await loadWithFallback(loader(['http://h/7.m3u'], log), 'http://h/7.ts', true, undefined, { asked });
    expect(result).toEqual({ success: true, url: 'http://h/7.m3u' });
    expect(log).toEqual(['http://h/7.m3u8', 'http://h/7.m3u']);
  });

  it('tries no alternative once another start is the newest, and says so instead of failing', async () => {
    const log: string[] = [];
    let newest = true;
    const player: PlayerLoader = {
      load: async (url) => {
        log.push(url);
        newest = false;
        return { success: false, error: 'Stream Not Found (404)' };
      },
    };
    const result = await loadWithFallback(player, 'http://h/7.ts', true, undefined, { wanted: () => newest });
    expect(result).toMatchObject({ success: false, url: 'http://h/7.ts', superseded: true });
    expect(log).toEqual(['http://h/7.ts']);
  });

  it('fails with the given URL and the first error when nothing loads', async () => {
    const log: string[] = [];
    const result = await loadWithFallback(loader([], log), 'http://h/7.ts', true);
    expect(result).toEqual({ success: false, url: 'http://h/7.ts', error: 'Stream Not Found (404)' });
    expect(log).toEqual(['http://h/7.ts', 'http://h/7.m3u8', 'http://h/7.m3u']);
  });
});

describe('catch-up windows', () => {
  const start = Date.UTC(2026, 0, 1, 20, 0);
  const paddings = (startPaddingMinutes: number, endPaddingMinutes: number, continuePlaying = false) => ({
    startPaddingMinutes,
    endPaddingMinutes,
    continuePlaying,
  });

  it.each([
    ['paddings widen a 60-minute programme to 65 minutes, 2 early', 60, paddings(2, 3), start + 3 * 3_600_000, 65],
    ['continue playing runs up to now', 60, paddings(2, 3, true), start + 300 * 60_000, 302],
    ['continue playing stops at 720 minutes', 60, paddings(0, 0, true), start + 2000 * 60_000, 720],
    ['a programme longer than the limit keeps its length', 800, paddings(5, 0, true), start + 2000 * 60_000, 805],
    ['continue playing never shortens the programme', 60, paddings(2, 0, true), start + 10 * 60_000, 62],
  ])('%s', (_, minutes, padding, now, expected) => {
    const window_ = catchupWindow(start, minutes, padding, now);
    expect(window_.durationMinutes).toBe(expected);
    expect(window_.startMs).toBe(start - padding.startPaddingMinutes * 60_000);
  });

  it('seeks 600 s into a programme with a start padding of 2 at 720 s of the window', () => {
    expect(catchupSeekTarget(600, 2)).toBe(720);
  });

  it('reads the provider clock from the login', () => {
    const stamp = Date.UTC(2026, 0, 1, 20, 0) / 1000;
    expect(xtreamClockOffsetMs({ time_now: '2026-01-01 21:00:00', timestamp_now: stamp })).toBe(3_600_000);
    expect(xtreamClockOffsetMs({ time_now: 'garbage', timestamp_now: stamp })).toBe(0);
    expect(xtreamClockOffsetMs({ timestamp_now: stamp })).toBe(0);
  });

  it('takes missing Xtream parts from a live link', () => {
    expect(xtreamLiveParts('HTTP://h:81/live/us%40r/p/42.m3u8?x=1')).toEqual({
      base: 'HTTP://h:81', username: 'us@r', password: 'p', streamId: '42',
    });
    expect(xtreamLiveParts('http://h/u/p/42')).toMatchObject({ streamId: '42' });
    expect(xtreamLiveParts('http://h/hls/index.m3u8')).toBeNull();
  });
});

describe('resume thresholds', () => {
  it.each([
    [8, 1000, false],
    [50, 1000, true],
    [960, 1000, false],
    [5, 100, true],
    [0, 1000, false],
    [30, 0, true],
  ])('%i s of %i s resumes: %s', (position, total, expected) => {
    expect(resumesAt(position, total)).toBe(expected);
  });

  it.each([
    [0.02, false],
    [0.5, true],
    [0.95, false],
  ])('a synced fraction of %f resumes: %s', (fraction, expected) => {
    expect(fractionResumes(fraction)).toBe(expected);
  });

  it.each([
    ['C:\\rec\\a.ts', 'recording', 'appending://C:/rec/a.ts'],
    ['file:///rec/a.ts', 'recording', 'appending:///rec/a.ts'],
    ['/rec/a.ts', 'recording', 'appending:///rec/a.ts'],
    ['/rec/a.ts', 'completed', '/rec/a.ts'],
    ['file:///rec/a.ts', 'partial', '/rec/a.ts'],
  ])('recording %s (%s) plays from %s', (path, status, expected) => {
    expect(recordingPlayPath(path, status)).toBe(expected);
  });
});

describe('the external player’s arguments', () => {
  const url = 'http://h/live/u/p/7.ts?a=1&b=2';

  it.each([
    ['a switch and the quoted placeholder give two arguments', '--fs "{url}"', url, ['--fs', url]],
    ['a placeholder inside an argument stays inside it', '--input={url} --title "My TV"', url, [`--input=${url}`, '--title', 'My TV']],
    ['no placeholder appends the URL', '--fs --volume=50', url, ['--fs', '--volume=50', url]],
    ['a URL with spaces and quotes stays one argument', '"{url}"', 'http://h/a b" --x.ts', ['http://h/a b" --x.ts']],
  ])('%s', (_, template, link, expected) => {
    expect(externalPlayerArguments(template, link)).toEqual(expected);
  });

  it.each([
    ['a URL that looks like an option', '--fs {url}', '--script=/tmp/x.lua'],
    ['a local file', '{url}', 'file:///etc/passwd'],
    ['a script link', '{url}', 'javascript:alert(1)'],
  ])('refuses %s', (_, template, link) => {
    expect(() => externalPlayerArguments(template, link)).toThrow(/Refused stream link/);
  });

  it('splits like a shell without running one', () => {
    expect(splitArguments('  a "b c"  d"e" ')).toEqual(['a', 'b c', 'd', 'e']);
    expect(externalPlayerPath(' "/usr/bin/mpv" ')).toBe('/usr/bin/mpv');
  });
});

describe('small predicates', () => {
  it.each([
    ['http://localhost:8080/x', true],
    ['http://127.0.0.1/x', true],
    ['http://[::1]/x', true],
    ['http://10.1.2.3/x', true],
    ['http://172.16.0.1/x', true],
    ['http://172.32.0.1/x', false],
    ['http://192.168.1.1/x', true],
    ['http://example.com/x', false],
    ['nonsense', false],
  ])('%s is local: %s', (url, expected) => {
    expect(isLocalNetworkUrl(url)).toBe(expected);
  });

  it('knows YouTube links and torrent references', () => {
    expect(isYouTubeUrl('https://youtu.be/abc')).toBe(true);
    expect(isYouTubeUrl('https://notyoutube.com/abc')).toBe(false);
    expect(parseTorrentRef(' infohash:ABC:3 ')).toEqual({ infoHash: 'ABC', fileIndex: 3 });
    expect(parseTorrentRef('magnet:?xt=urn:btih:abc123&index=2')).toEqual({ infoHash: 'abc123', fileIndex: 2 });
    expect(parseTorrentRef('http://h/a.torrent')).toBeNull();
  });
});

describe('status rules', () => {
  it.each([
    [undefined, null],
    [false, 'no-video'],
    [true, 'video'],
    [-2, 'no-video'],
    [0, null],
    [1, 'video'],
    [' NO ', 'no-video'],
    ['auto', null],
    ['2', 'video'],
    ['h264', 'video'],
  ])('track id %j says %s', (id, expected) => {
    expect(trackVerdict(id)).toBe(expected);
  });

  it('needs two no-video verdicts in a row for audio-only', () => {
    const debouncer = new AudioOnlyDebouncer();
    expect(debouncer.feed(trackVerdict(false))).toBeNull();
    expect(debouncer.feed(formatVerdict('h264'))).toBe(false);
    expect(debouncer.feed(trackVerdict(false))).toBeNull();
    expect(debouncer.feed(trackVerdict(false))).toBe(true);
  });

  it('keeps a stream error over a later general player error', () => {
    expect(errorAfterPlayerError('Stream Not Found (404)', 'IPC connection lost')).toBe('Stream Not Found (404)');
    expect(errorAfterPlayerError('Something', 'IPC connection lost')).toBe('IPC connection lost');
    expect(errorAfterPlayerError(null, 'IPC connection lost')).toBe('IPC connection lost');
  });

  it.each([
    ['150', 100],
    ['abc', 100],
    ['35', 35],
    [null, 100],
  ])('a stored volume of %j starts at %i', (stored, expected) => {
    if (stored === null) window.localStorage.removeItem('zelmo_volume');
    else window.localStorage.setItem('zelmo_volume', stored);
    expect(storedStartVolume()).toBe(expected);
  });
});

describe('the end of an item and channel steps', () => {
  it.each([
    [996, 1000, false, true],
    [900, 1000, false, true],
    [500, 1000, false, false],
    [1, 1000, true, true],
    [1, 1000, false, false],
    [10, 0, true, false],
  ])('at %i of %i (end of file %s) it ended: %s', (position, duration, endOfFile, expected) => {
    expect(itemEnded(position, duration, endOfFile)).toBe(expected);
  });

  it('wraps at both ends of the list', () => {
    const list = ['a', 'b', 'c'].map((id) => ({ stream_id: id }) as Channel);
    expect(neighbourChannel(list, 'c', 1)?.stream_id).toBe('a');
    expect(neighbourChannel(list, 'a', -1)?.stream_id).toBe('c');
    expect(neighbourChannel(list, 'x', 1)).toBeNull();
  });
});

beforeEach(() => useSettingsStore.setState({ globalLiveTvUserAgent: '' }));
