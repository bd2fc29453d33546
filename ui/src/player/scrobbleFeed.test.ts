// @vitest-environment node
// What the player hands the scrobble services of the item that plays.
import { describe, expect, it } from 'vitest';
import { scrobbleMediaOf } from './scrobbleFeed';

describe('the scrobbled media of a playing item', () => {
  it.each([
    ['nothing', null, null],
    ['a trailer', { url: 'https://x/t.mp4', title: 'Dune', type: 'movie', source_id: 'trailer' }, null],
    ['a recording', { url: '/rec.ts', title: 'News', type: 'recording', source_id: 'dvr', recordingId: 4 }, null],
    [
      'a movie with its own IMDb id and a TMDB id as text',
      { url: 'u', title: 'Dune', type: 'movie', source_id: 'xt', imdbId: 'TT1160419', tmdbId: 'tmdb:438631', year: 2021 },
      { title: 'Dune', year: 2021, imdbId: 'tt1160419', tmdbId: 438631, type: 'movie', season: null, episode: null, sourceId: 'xt' },
    ],
    [
      'an episode whose series id carries the IMDb id',
      { url: 'u', title: 'Harbour Watch', type: 'series', source_id: 'jellyfin', mediaId: '77_ep_3', seriesId: 'imdb-tt0000042', seasonNum: 2, episodeNum: 5 },
      { title: 'Harbour Watch', year: null, imdbId: 'tt0000042', tmdbId: null, type: 'series', season: 2, episode: 5, sourceId: 'jellyfin' },
    ],
    [
      'a provider movie without ids',
      { url: 'u', title: 'Quiet Rooms', type: 'movie', source_id: 'xt', mediaId: '604', imdbId: 'tt12' },
      { title: 'Quiet Rooms', year: null, imdbId: null, tmdbId: null, type: 'movie', season: null, episode: null, sourceId: 'xt' },
    ],
  ])('%s', (_, item, media) => {
    expect(scrobbleMediaOf(item)).toEqual(media);
  });
});
