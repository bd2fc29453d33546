import { describe, expect, it } from 'vitest';
import {
  aspectLabel,
  classicSeek,
  formatPlaybackTime,
  liveEdgeSeconds,
  seekBarLabels,
  seekMode,
  seekTarget,
  stepButtons,
  type SeekContext,
  type StepContext,
} from './nowPlayingRules';

const NOW = Date.UTC(2026, 5, 1, 20, 40);
const program = { title: 'News', startMs: NOW - 40 * 60_000, endMs: NOW + 20 * 60_000, description: 'Today' };
const report = { cacheStart: 100, cacheEnd: 160, timePos: 148, behindLive: 12, cachedDuration: 60 };
const base: SeekContext = { channel: { stream_id: 's1' }, onDemand: false, duration: 0, timeshift: null, program: null, now: NOW };

describe('formatPlaybackTime', () => {
  it.each([
    [Number.NaN, '0:00'],
    [-1, '0:00'],
    [Infinity, '0:00'],
    [59, '0:59'],
    [61.9, '1:01'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
  ])('%s -> %s', (seconds, label) => expect(formatPlaybackTime(seconds)).toBe(label));
});

describe('the seek bar', () => {
  it.each([
    ['on-demand', { ...base, onDemand: true, duration: 600 }, 0.25, { kind: 'seek', seconds: 150 }],
    ['on-demand past the right edge', { ...base, onDemand: true, duration: 600 }, 1.4, { kind: 'seek', seconds: 600 }],
    ['time-shift at the left edge', { ...base, timeshift: report }, 0, { kind: 'seek', seconds: 100 }],
    ['time-shift in the middle', { ...base, timeshift: report }, 0.5, { kind: 'seek', seconds: 130 }],
    ['time-shift at the right edge stays a second short of the end', { ...base, timeshift: report }, 1, { kind: 'seek', seconds: 159 }],
    ['live without time-shift or archive', { ...base, program }, 0.5, { kind: 'none' }],
    ['a one-second cache is no time-shift', { ...base, timeshift: { ...report, cachedDuration: 1 } }, 0.5, { kind: 'none' }],
  ])('%s', (_name, context, fraction, expected) => {
    expect(seekTarget(context as SeekContext, fraction)).toEqual(expected);
  });

  it('starts catch-up of an archive channel at the clicked offset', () => {
    const context = { ...base, channel: { stream_id: 's1', tv_archive: 1 }, program: { ...program, rawStartMs: program.startMs - 3600_000 } };
    expect(seekMode(context)).toBe('archive');
    const target = seekTarget(context, 0.5);
    expect(target).toMatchObject({ kind: 'catchup', lengthMinutes: 40, offsetSeconds: 1200, startMs: program.startMs - 3600_000 });
    // Time-shift wins over the archive when both apply.
    expect(seekMode({ ...context, timeshift: report })).toBe('timeshift');
  });

  it('labels time-shift 12 s behind, on-demand and a programme without a cache', () => {
    expect(seekBarLabels({ ...base, timeshift: report, position: 0 })).toEqual({ elapsed: 48, fill: 0.8, remaining: { kind: 'behind', seconds: 12 } });
    expect(seekBarLabels({ ...base, timeshift: { ...report, behindLive: 4.9 }, position: 0 }).remaining).toEqual({ kind: 'live' });
    expect(seekBarLabels({ ...base, onDemand: true, duration: 200, position: 50 })).toEqual({ elapsed: 50, fill: 0.25, remaining: { kind: 'time', seconds: 150 } });
    const live = seekBarLabels({ ...base, program, position: -3 });
    expect(live.elapsed).toBe(0);
    expect(live.fill).toBeCloseTo(40 / 60);
    expect(live.remaining).toEqual({ kind: 'left', minutes: 20 });
  });

  it.each([
    [0, 160],
    [3, 157],
    [500, 0],
  ])('LIVE with liveBufferOffset %s seeks to %s', (offset, expected) => {
    expect(liveEdgeSeconds(report, offset)).toBe(expected);
  });

  it.each([
    ['fit', 'Fit'],
    ['stretch', 'Stretch'],
    ['4:3', '4:3'],
    ['16:9', '16:9'],
  ])('aspect %s reads %s', (mode, label) => expect(aspectLabel(mode)).toBe(label));
});

describe('the classic seek row', () => {
  const archived = { ...base, channel: { stream_id: 's1', tv_archive: 1 }, program };
  const row = (context: SeekContext, scrub: 'timeshift' | 'epgcatchup', position = 0) => classicSeek({ ...context, position }, scrub);
  it.each<[string, SeekContext, 'timeshift' | 'epgcatchup', Partial<ReturnType<typeof classicSeek>>]>([
    ['time-shift alone, 12 s behind', { ...base, timeshift: report }, 'timeshift', { mode: 'timeshift', elapsed: 48, fill: 0.8, remaining: { kind: 'behind', seconds: 12 }, switchTo: null }],
    ['time-shift at the edge still counts the time behind', { ...base, timeshift: { ...report, behindLive: 3 } }, 'timeshift', { remaining: { kind: 'behind', seconds: 3 } }],
    ['time-shift and an archive, by default the cache, with a switch to the archive', { ...archived, timeshift: report }, 'timeshift', { mode: 'timeshift', elapsed: 48, switchTo: 'epgcatchup' }],
    ['time-shift and an archive in catch-up mode: the full programme so far, and a switch back', { ...archived, timeshift: report }, 'epgcatchup', { mode: 'archive', elapsed: 2400, fill: 1, remaining: { kind: 'time', seconds: 0 }, switchTo: 'timeshift' }],
    ['an archive alone needs no switch', archived, 'timeshift', { mode: 'archive', elapsed: 2400, switchTo: null }],
    ['catch-up mode without an archive keeps the cache', { ...base, timeshift: report }, 'epgcatchup', { mode: 'timeshift', switchTo: null }],
    ['a programme without cache or archive', { ...base, program }, 'timeshift', { mode: 'none', elapsed: null, remaining: { kind: 'left', minutes: 20 } }],
    ['nothing known', base, 'timeshift', { mode: 'none', elapsed: null, fill: 0, remaining: { kind: 'none' } }],
  ])('%s', (_name, context, scrub, expected) => expect(row(context, scrub)).toMatchObject(expected));

  it('on-demand reads as in the clean layout', () => {
    expect(row({ ...base, onDemand: true, duration: 200 }, 'epgcatchup', 50)).toEqual({ mode: 'ondemand', elapsed: 50, fill: 0.25, remaining: { kind: 'time', seconds: 150 }, switchTo: null });
  });
});

describe('previous and next', () => {
  const all = { playlistPrevious: true, playlistNext: true, channelUp: true, channelDown: true };
  const none: StepContext = { inPlaylist: false, queue: null, live: false, episode: false, has: all };
  const keys = (context: StepContext) => {
    const { previous, next } = stepButtons(context);
    const show = (b: typeof previous) => (b === null ? null : `${b.act}:${b.key}/${b.classicKey}${b.disabled ? ':off' : ''}`);
    return [show(previous), show(next)];
  };
  it.each<[string, StepContext, (string | null)[]]>([
    ['a playlist item', { ...none, inPlaylist: true, episode: true }, ['playlistPrevious:previousPlaylistItem/previousPlaylistItem', 'playlistNext:nextPlaylistItem/nextPlaylistItem']],
    ['a playlist item without a next handler', { ...none, inPlaylist: true, has: { ...all, playlistNext: false } }, ['playlistPrevious:previousPlaylistItem/previousPlaylistItem', null]],
    ['the first of a Jellyfin queue', { ...none, queue: { length: 3, index: 0 } }, [null, 'channelDown:nextPlaylistItem/nextPlaylistItem']],
    ['the last of a Jellyfin queue', { ...none, queue: { length: 3, index: 2 } }, ['channelUp:previousPlaylistItem/previousPlaylistItem', null]],
    ['a live channel', { ...none, live: true, queue: { length: 1, index: 0 } }, ['channelUp:previousChannel/previousChannelUp', 'channelDown:nextChannel/nextChannelDown']],
    ['a series episode', { ...none, episode: true }, ['channelUp:previousEpisode/previousEpisode', 'channelDown:nextEpisode/nextEpisode']],
    ['the last library episode', { ...none, episode: true, libraryNeighbours: { previous: true, next: false } }, ['channelUp:previousEpisode/previousEpisode', 'channelDown:nextEpisode/nextEpisode:off']],
    ['a movie', none, [null, null]],
  ])('%s', (_name, context, expected) => expect(keys(context)).toEqual(expected));
});
