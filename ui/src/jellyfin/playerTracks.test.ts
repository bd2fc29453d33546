// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { JellyfinPlayItem, JellyfinTrack } from './items';
import { jellyfinTrackChoice, playerTrackId } from './playerTracks';

const track = (index: number, extra: Partial<JellyfinTrack> = {}): JellyfinTrack => ({ index, title: '', lang: '', ...extra });
const SERVER = 'http://127.0.0.1:8096';
const item = (members: Record<string, unknown>): JellyfinPlayItem => ({
  url: `${SERVER}/Videos/abc/stream?static=true&api_key=k`,
  source_id: 'jellyfin',
  ...members,
});

describe('the player track of a server stream', () => {
  it.each<[string, number, JellyfinTrack[], number | undefined]>([
    ['the second audio stream', 3, [track(1), track(3), track(5)], 2],
    ['counted in Index order, not list order', 5, [track(5), track(1), track(3)], 3],
    ['external streams are not in the file', 4, [track(2, { isExternal: true }), track(4)], 1],
    ['an index not among them', 7, [track(1), track(3)], undefined],
    ['an external stream itself', 2, [track(2, { isExternal: true }), track(4)], undefined],
  ])('%s', (_name, index, tracks, id) => expect(playerTrackId(index, tracks)).toBe(id));
});

describe('the choice a Jellyfin item asks for', () => {
  const subtitles = [
    track(2, { lang: 'eng', title: 'English' }),
    track(3, { lang: 'ger', title: 'German' }),
    track(9, { lang: 'fre', title: 'French', isExternal: true, deliveryUrl: `${SERVER}/Videos/abc/Subtitles/9/Stream.srt?api_key=k` }),
  ];
  const audio = [track(1), track(4), track(5)];

  it.each<[string, Record<string, unknown>, ReturnType<typeof jellyfinTrackChoice>]>([
    ['embedded audio and subtitle', { jellyfinAudioStreamId: 4, jellyfinAudioTracks: audio, jellyfinSubtitleStreamId: 3, jellyfinSubtitleTracks: subtitles }, { audio: 2, subtitle: 2 }],
    ['subtitles off', { jellyfinSubtitleStreamId: -1, jellyfinSubtitleTracks: subtitles }, { subtitle: 0 }],
    [
      'an external subtitle by its address',
      { jellyfinSubtitleStreamId: 9, jellyfinSubtitleTracks: subtitles },
      { subtitle: { url: `${SERVER}/Videos/abc/Subtitles/9/Stream.srt?api_key=k`, title: 'French', lang: 'fre' } },
    ],
    ['streams not among the tracks: no choice', { jellyfinAudioStreamId: 8, jellyfinAudioTracks: audio, jellyfinSubtitleStreamId: 7, jellyfinSubtitleTracks: subtitles }, {}],
    ['no chosen streams', { jellyfinAudioTracks: audio, jellyfinSubtitleTracks: subtitles }, {}],
    ['malformed track lists', { jellyfinAudioStreamId: 1, jellyfinAudioTracks: 'x', jellyfinSubtitleStreamId: 2, jellyfinSubtitleTracks: [null, { index: 'a' }] }, {}],
  ])('%s', (_name, members, choice) => expect(jellyfinTrackChoice(item(members))).toEqual(choice));

  it.each([
    ['another host', 'http://127.0.0.2:8096/Subtitles/9.srt'],
    ['a local file', 'file:///etc/passwd'],
    ['a bare path', '/tmp/x.srt'],
  ])('refuses an external subtitle on %s', (_name, deliveryUrl) => {
    const tracks = [track(9, { isExternal: true, deliveryUrl })];
    expect(jellyfinTrackChoice(item({ jellyfinSubtitleStreamId: 9, jellyfinSubtitleTracks: tracks }))).toEqual({});
  });

  it('asks nothing of other items', () => {
    expect(jellyfinTrackChoice(item({ source_id: 'xtream', jellyfinAudioStreamId: 4, jellyfinAudioTracks: audio }))).toBeNull();
    expect(jellyfinTrackChoice(null)).toBeNull();
  });
});
