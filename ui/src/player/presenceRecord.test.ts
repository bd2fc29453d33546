// @vitest-environment node
// What the presence shows for each kind of title the player plays: the
// now-playing record the player builds, composed as the desktop receives it.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { composePresence, DEFAULT_PRESENCE_CONFIG } from '../discord';
import { i18nSetup } from '../i18n';
import { nowPlayingPresenceInput, type PresenceSources } from './presenceRecord';

beforeAll(() => i18nSetup());

const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const nowSec = NOW / 1000;
const ON = { ...DEFAULT_PRESENCE_CONFIG, enabled: true };
const base: PresenceSources = { loaded: true, paused: false, vodInfo: null, channelName: null, catchup: null, programme: null, position: 100, duration: 1000 };

function shown(sources: Partial<PresenceSources>) {
  const input = nowPlayingPresenceInput({ ...base, ...sources });
  if (!input.playing || !input.title) return null;
  const record = {
    title: input.title,
    subtitle: input.subtitle || undefined,
    posterUrl: input.posterUrl || undefined,
    paused: input.paused,
    positionSec: input.positionSec ?? 0,
    durationSec: input.durationSec ?? 0,
    startTs: input.startTs,
    endTs: input.endTs,
  };
  return composePresence(ON, record, null).payload;
}

describe('the presence of what plays', () => {
  vi.useFakeTimers({ now: NOW });
  const vodBar = { startTs: nowSec - 100, endTs: nowSec + 900 };
  it.each([
    ['an episode: its number and the text left of its episode title',
      { vodInfo: { url: 'u', type: 'series', title: 'Lost', seasonNum: 1, episodeNum: 2, episodeInfo: 'Lost - S01E02 - Pilot: Part 2', posterUrl: 'https://img.example.test/lost.jpg' } },
      { details: 'Lost', state: 'S01E02 - Pilot - Part 2', posterUrl: 'https://img.example.test/lost.jpg', ...vodBar }],
    ['an episode whose text is only its numbering', { vodInfo: { url: 'u', type: 'series', title: 'Lost', seasonNum: 3, episodeNum: 7, episodeInfo: 'Episode 7' } },
      { details: 'Lost', state: 'S03E07' }],
    ['a movie', { vodInfo: { url: 'u', type: 'movie', title: 'Dune', year: '2021' } }, { details: 'Dune', state: 'Movie · 2021', ...vodBar }],
    ['a movie without a year', { vodInfo: { url: 'u', type: 'movie', title: 'Dune' } }, { details: 'Dune', state: 'Movie' }],
    ['an add-on movie', { vodInfo: { url: 'u', type: 'movie', title: 'Dune', year: 2021, source_id: 'addon:x', logoUrl: 'https://img.example.test/logo.png' } },
      { details: 'Dune', state: 'Movie · 2021', posterUrl: 'https://img.example.test/logo.png' }],
    ['a Jellyfin episode', { vodInfo: { url: 'u', type: 'series', title: 'Lost', seasonNum: 1, episodeNum: 2, episodeInfo: 'S1 E2 · Pilot', source_id: 'jellyfin' } },
      { details: 'Lost', state: 'S01E02 - Pilot' }],
    ['a recording with its episode text', { vodInfo: { url: 'u', type: 'recording', title: 'News at Ten', episodeInfo: '' , year: '2024'} }, { details: 'News at Ten', state: '2024' }],
    ['a live programme over its channel name with its times',
      { channelName: 'Channel One', programme: { title: 'Evening News', start: new Date(NOW - 600_000).toISOString(), end: new Date(NOW + 1_200_000).toISOString() } },
      { details: 'Evening News', state: 'Channel One', startTs: nowSec - 600, endTs: nowSec + 1200 }],
    ['a live channel without guide data', { channelName: 'Channel One' }, { details: 'Channel One', state: 'Live TV' }],
    ['a catch-up programme from the player position', { channelName: 'Channel One', catchup: { channelId: '1', programTitle: 'Old Match', startTime: 0, duration: 90 } },
      { details: 'Old Match', state: 'Channel One', ...vodBar }],
  ])('%s', (_name, sources, expected) => {
    const payload = shown(sources as Partial<PresenceSources>);
    expect(payload).toMatchObject(expected);
    if (!('startTs' in expected) && 'channelName' in sources && !('catchup' in sources)) expect(payload).not.toHaveProperty('startTs');
  });

  it('withdraws the presence when nothing is loaded', () => {
    expect(shown({ loaded: false, channelName: 'Channel One' })).toBeNull();
    expect(shown({})).toBeNull();
  });
});
