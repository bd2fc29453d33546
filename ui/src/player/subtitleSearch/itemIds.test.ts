import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { resolveItemIds } from './itemIds';

const h = useTestDatabase();

describe('the ids a subtitle search asks by', () => {
  it.each([
    ['its own TMDB id', { title: 'A', tmdbId: '603', mediaId: 'm1', sourceId: 'src' }, { tmdbId: '603', imdbId: null }],
    ['its own IMDb id', { title: 'A', imdbId: 'tt0133093', mediaId: 'm1', sourceId: 'src' }, { tmdbId: null, imdbId: 'tt0133093' }],
    ['its library row without ids of its own', { title: 'A', tmdbId: '0', mediaId: 'm1', sourceId: 'src' }, { tmdbId: '27205', imdbId: 'tt1375666' }],
    ['nothing for an episode', { title: 'A', mediaId: 'm1_ep_3', sourceId: 'src' }, { tmdbId: null, imdbId: null }],
    ['nothing without a source', { title: 'A', mediaId: 'm1' }, { tmdbId: null, imdbId: null }],
    ['nothing for an unknown row', { title: 'A', mediaId: 'zz', sourceId: 'src' }, { tmdbId: null, imdbId: null }],
  ])('%s', async (_name, item, ids) => {
    h.t.connection.raw.exec("INSERT OR REPLACE INTO vodMovies (stream_id, source_id, name, tmdb_id, imdb_id) VALUES ('m1', 'src', 'Inception', '27205', 'tt1375666')");
    expect(await resolveItemIds(item)).toEqual(ids);
  });
});
