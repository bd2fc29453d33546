// The metadata matching every VOD sync runs: 1,000 trending, popular and
// top-rated titles of the metadata service (500 movies, 500 series) matched
// against 50,000 movies and 10,000 series on the real schema in the SQLite
// of better-sqlite3, through the interface's own matching with the service
// answered from memory (the lists are parsed each pass, as after their cache
// expired). About half the titles have a row of the same title, a tenth a
// row whose name carries the title with a language tag and the same year,
// the rest none. Target: under 1 s for movies and series together.
import { afterAll, bench, describe } from 'vitest';
import { openTestDatabase, type TestDatabase } from '../../ui/src/data/testing/testDatabase';
import { clearTmdbListCache, TmdbClient } from '../../ui/src/vod/metadataService';
import { matchTrendingMovies, matchTrendingSeries } from '../../ui/src/vod/trendingMatch';
import { seededRandom } from './seededRandom';

const MOVIES = 50_000;
const SERIES = 10_000;
const TITLES_PER_KIND = 500;
// Ids of the service from here up; the library's own ids stay below.
const SERVICE_IDS = 1_000_000;

const WORDS = [
  'Night', 'Train', 'Harbour', 'Lights', 'Iron', 'Valley', 'Quiet', 'Rooms', 'Paper', 'Moons', 'Amber', 'Coast',
  'Silent', 'River', 'Last', 'Summer', 'Dark', 'Forest', 'Golden', 'Hour', 'Broken', 'Crown', 'Red', 'Horizon',
  'Winter', 'Garden', 'Lost', 'City', 'Northern', 'Star', 'Hidden', 'Empire', 'Wild', 'Heart', 'Cold', 'Signal',
];
// The same library on every run.
const { next } = seededRandom(4242);
const titleOf = (n: number) => `${WORDS[n % WORDS.length]} ${WORDS[(n * 7 + 3) % WORDS.length]} ${n}`;
const yearOf = (n: number) => 1970 + (n % 55);

const database: TestDatabase = await openTestDatabase();
const raw = database.connection.raw;
const insertMovie = raw.prepare('INSERT INTO vodMovies (stream_id, source_id, name, year, tmdb_id, stream_icon) VALUES (?, ?, ?, ?, ?, ?)');
const insertSeries = raw.prepare('INSERT INTO vodSeries (series_id, source_id, name, year, tmdb_id, cover) VALUES (?, ?, ?, ?, ?, ?)');
raw.transaction(() => {
  for (let n = 0; n < MOVIES; n++) {
    // Every fifth row arrived with an id of its provider; the names carry tags and years as providers write them.
    const tagged = n % 3 === 0 ? `EN - ${titleOf(n)} 4K` : n % 3 === 1 ? `${titleOf(n)} (${yearOf(n)})` : titleOf(n);
    insertMovie.run(`m_${n}`, `s${n % 4}`, tagged, n % 2 === 0 ? String(yearOf(n)) : null, n % 5 === 0 ? 10 + n : null, `http://p/${n}.jpg`);
  }
  for (let n = 0; n < SERIES; n++) {
    insertSeries.run(`v_${n}`, `s${n % 4}`, n % 2 === 0 ? `${titleOf(n)} [${yearOf(n)}]` : titleOf(n), null, n % 5 === 0 ? 10 + n : null, `http://p/v${n}.jpg`);
  }
})();
raw.prepare('ANALYZE').run();

// The service's titles: half name a library row exactly, a tenth a tagged row of the same year, the rest nobody.
function serviceTitles(kind: 'movie' | 'tv', rows: number) {
  return Array.from({ length: TITLES_PER_KIND }, (_, i) => {
    const roll = next() % 10;
    const n = next() % rows;
    const title = roll < 5 ? titleOf(n) : roll < 6 ? titleOf(n - (n % 3)) : `Unknown Picture ${i}`;
    const date = `${roll < 6 ? yearOf(roll < 5 ? n : n - (n % 3)) : 2024}-05-01`;
    const id = SERVICE_IDS + i + (kind === 'tv' ? TITLES_PER_KIND : 0);
    return kind === 'movie'
      ? { id, title, release_date: date, popularity: 100 - i / 10, backdrop_path: `/b${id}.jpg` }
      : { id, name: title, first_air_date: date, popularity: 100 - i / 10, backdrop_path: `/b${id}.jpg` };
  });
}
const movieTitles = serviceTitles('movie', MOVIES);
const seriesTitles = serviceTitles('tv', SERIES);
// The three lists of each kind share the titles between them.
const third = (list: unknown[], k: number) => list.slice(Math.floor((list.length * k) / 3), Math.floor((list.length * (k + 1)) / 3));
const answers: Record<string, string> = {
  '/trending/movie/week': JSON.stringify({ results: third(movieTitles, 0) }),
  '/movie/popular': JSON.stringify({ results: third(movieTitles, 1) }),
  '/movie/top_rated': JSON.stringify({ results: third(movieTitles, 2) }),
  '/trending/tv/week': JSON.stringify({ results: third(seriesTitles, 0) }),
  '/tv/popular': JSON.stringify({ results: third(seriesTitles, 1) }),
  '/tv/top_rated': JSON.stringify({ results: third(seriesTitles, 2) }),
};
const client = new TmdbClient('bench-token', async (url) => {
  const path = new URL(url).pathname.replace(/^\/3/, '');
  return { status: 200, text: answers[path] ?? '{"results":[]}' };
}, () => 'en-US');

// Every pass starts from the library as the sync left it.
const forget = () => {
  raw.prepare(`UPDATE vodMovies SET tmdb_id = NULL, popularity = NULL, backdrop_path = NULL WHERE tmdb_id >= ${SERVICE_IDS}`).run();
  raw.prepare(`UPDATE vodSeries SET tmdb_id = NULL, popularity = NULL, backdrop_path = NULL WHERE tmdb_id >= ${SERVICE_IDS}`).run();
  clearTmdbListCache();
};
forget();
const matched = { movies: await matchTrendingMovies('bench-token', client), series: await matchTrendingSeries('bench-token', client) };
console.log(`matched per pass: ${matched.movies} of ${TITLES_PER_KIND} movies, ${matched.series} of ${TITLES_PER_KIND} series`);

describe(`trending match: ${TITLES_PER_KIND * 2} titles against ${MOVIES.toLocaleString('en')} movies and ${SERIES.toLocaleString('en')} series`, () => {
  afterAll(() => database.connection.dispose());

  bench('trending_match: movies and series of one sync (target < 1 s)', async () => {
    forget();
    await matchTrendingMovies('bench-token', client);
    await matchTrendingSeries('bench-token', client);
  }, { time: 5000, warmupTime: 500, iterations: 5 });
});
