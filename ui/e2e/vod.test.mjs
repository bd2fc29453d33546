// Movies in the real desktop over its test bridge: the fake provider's Xtream
// catalogue is synced, a category is browsed on the movies screen, a movie's
// detail page fills its facts from a fake metadata service on 127.0.0.1 (the
// run's endpoints file points the page at it), the movie plays in the
// desktop's embedded mpv (no picture or sound), is stopped at 50 s, shows
// under Recent with its progress, and resumes from there.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openEveryTitle, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncXtreamVod, untilTrue } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'vod');
const TOKEN = 'e2e-metadata-token';
const HOSTILE_PLOT = '<img src=x onerror="window.__hit=1">A <b>night</b> train crosses the border.';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// 16x16 pixels, 25 frames a second, every byte a printable letter so the clip
// travels as the text body of the fake provider's script.
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

// A poster as an SVG text in a colour of its own.
function poster(hue, letter) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="450"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="hsl(${hue},55%,45%)"/><stop offset="1" stop-color="hsl(${hue},60%,18%)"/></linearGradient></defs><rect width="300" height="450" fill="url(#g)"/><text x="150" y="260" font-size="140" font-family="sans-serif" fill="rgba(255,255,255,.8)" text-anchor="middle">${letter}</text></svg>`;
}

const BACKDROP =
  '<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720"><defs><radialGradient id="r" cx="70%" cy="30%"><stop offset="0" stop-color="#3a4f7a"/><stop offset="1" stop-color="#10131c"/></radialGradient></defs><rect width="1280" height="720" fill="url(#r)"/></svg>';

// Opens the page at 1600x1000 with the library, saves the Xtream source and
// syncs its movies through the desktop (waiting for the desktop's sync state
// to be ready after its start); answers the page.
async function openWithSyncedMovies(browser, desktop, source, pageErrors) {
  const page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
    viewport: { width: 1600, height: 1000 },
    pageErrors,
  });
  await mkdir(shots, { recursive: true });
  await openLibrary(page, 'library');
  await page.evaluate((s) => window.storage.saveSource(s), source);
  await syncXtreamVod(page, source, 'sync_xtream_vod_movies');
  return page;
}

const MOVIES = [
  ['501', 'Night Train (2019)', '10', 200],
  ['502', 'Harbour Lights', '10', 20],
  ['503', 'Iron Valley 2015', '10', 120],
  ['504', 'Quiet Rooms', '11', 280],
  ['505', 'Paper Moons', '11', 320],
  ['506', 'Eastbound', '10', 40],
  ['507', 'Amber Coast', '10', 170],
];

const SERIES = ['701', 'Harbour Watch', '20', 250];
const episode = (id, number, title) => ({
  id,
  episode_num: number,
  title,
  container_extension: 'mp4',
  info: { duration_secs: 2700, plot: `${title}: the harbour <i>never</i> sleeps.`, releasedate: '2021-03-0' + number },
});

// The metadata service's answers for the one title it knows.
function startMetadataService() {
  const seen = [];
  const routes = {
    '/search/movie': { results: [{ id: 9001, title: 'Night Train', release_date: '2019-05-01' }] },
    '/movie/9001': {
      id: 9001,
      overview: HOSTILE_PLOT,
      vote_average: 7.4,
      genres: [{ id: 1, name: 'Thriller' }, { id: 2, name: 'Drama' }],
      backdrop_path: '/backdrop.svg',
      imdb_id: 'tt7654321',
      original_language: 'ger',
      production_countries: [{ iso_3166_1: 'DE', name: 'Germany' }],
    },
    '/movie/9001/credits': {
      cast: [
        { id: 1, name: 'Mara Lind', character: 'Conductor', profile_path: null },
        { id: 2, name: 'Otto Brenner', character: 'Passenger', profile_path: null },
      ],
      crew: [{ id: 3, name: 'Ilse Vogt', job: 'Director' }],
    },
    '/movie/9001/images': { logos: [] },
    '/movie/9001/videos': { results: [{ key: 'e2eTrailerKey', site: 'YouTube', type: 'Trailer' }] },
  };
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    seen.push({ path: url.pathname, query: Object.fromEntries(url.searchParams), authorization: request.headers.authorization });
    const posterOf = /^\/posters\/(\d+)\.svg$/.exec(url.pathname);
    const movie = posterOf === null ? undefined : [...MOVIES, SERIES].find((m) => m[0] === posterOf[1]);
    if (movie !== undefined) {
      response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
      return response.end(poster(movie[3], movie[1][0]));
    }
    if (url.pathname.startsWith('/img/')) {
      response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
      return response.end(BACKDROP);
    }
    const answer =
      url.pathname === '/search/movie' && url.searchParams.get('query') !== 'Night Train' ? { results: [] } : routes[url.pathname];
    response.writeHead(answer === undefined ? 404 : 200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(answer ?? { status_message: 'not found' }));
  });
  return new Promise((r) =>
    server.listen(0, '127.0.0.1', () =>
      r({
        url: `http://127.0.0.1:${server.address().port}`,
        seen,
        stop: () => {
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      }),
    ),
  );
}

describe('browsing and playing a movie', () => {
  let desktop;
  let browser;
  let provider;
  let metadata;
  let page;
  let folder;
  const pageErrors = [];
  const step = (name) => process.stderr.write(`[vod set-up] ${name}\n`);

  before(
    async () => {
      step('fake provider and metadata service');
      // The posters come from the metadata service's server: the provider's
      // script is given whole at its start (the clip is larger than a script
      // sent to the running provider may be), before its address is known.
      metadata = await startMetadataService();
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe', 'Accept-Ranges': 'bytes' }, body: textVideo(70) };
      provider = await startFakeProvider({
        paths: { '/movie/alice/pw/501.mp4': video },
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: {
                json: [
                  { category_id: '10', category_name: 'Movies-Action', parent_id: 0 },
                  { category_id: '11', category_name: 'MOVIES - Drama', parent_id: 0 },
                ],
              },
              get_series_categories: { json: [{ category_id: '20', category_name: 'Series-Crime', parent_id: 0 }] },
              get_series: {
                json: [
                  {
                    series_id: Number(SERIES[0]),
                    name: SERIES[1],
                    category_id: SERIES[2],
                    cover: `${metadata.url}/posters/${SERIES[0]}.svg`,
                    plot: 'A port town and its night shift.',
                    genre: 'Crime, Drama',
                    rating: '"8.1"',
                    releaseDate: '2021-03-01',
                  },
                ],
              },
              get_series_info: {
                json: {
                  episodes: {
                    1: [episode('9101', 1, 'Arrival'), episode('9102', 2, 'Low Tide'), episode('9103', 3, 'Fog')],
                    2: [episode('9201', 1, 'Return')],
                  },
                },
              },
              // The same media data for every movie.
              get_vod_info: {
                json: {
                  info: { video: { width: 1920, height: 1080, codec_name: 'h264' }, audio: { codec_name: 'eac3', channels: 6 } },
                  movie_data: { container_extension: 'mkv' },
                },
              },
              get_vod_streams: {
                json: MOVIES.map(([id, name, category]) => ({
                  stream_id: Number(id),
                  name,
                  category_id: category,
                  container_extension: 'mp4',
                  stream_icon: `${metadata.url}/posters/${id}.svg`,
                  rating: id === '501' ? '' : '6.1',
                  added: String(1_700_000_000 + Number(id)),
                })),
              },
            },
          },
        },
      });
      folder = await mkdtemp(join(tmpdir(), 'zelmo-vod-e2e-'));
      const endpoints = join(folder, 'endpoints.json');
      await writeFile(endpoints, JSON.stringify({ metadata: metadata.url, 'metadata-images': `${metadata.url}/img` }));
      step('desktop');
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, tmdbApiKey: TOKEN, collapseSourceCategoriesOnStartup: true, navHiddenTabs: [] }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints },
      });
      browser = await launchBrowser();
      step('sync');
      const source = { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      page = await openWithSyncedMovies(browser, desktop, source, pageErrors);
      await syncXtreamVod(page, source, 'sync_xtream_vod_series');
      const count = await page.evaluate(() => window.library.db.query('SELECT count(*) AS n FROM vodMovies'));
      assert.equal(count[0].n, MOVIES.length);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => metadata?.stop(),
      () => (folder ? rm(folder, { recursive: true, force: true }) : undefined),
    ),
  );

  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  async function waitForProperty(name, wanted, what) {
    for (let i = 0; i < 300; i++) {
      if (wanted(await property(name).catch(() => null))) return;
      await sleep(100);
    }
    assert.fail(`the player never ${what}; its ${name} is ${await property(name).catch((e) => String(e))}`);
  }
  const screen = () => page.locator('.view-panel-movies');
  const chrome = () => page.locator('.player-chrome');
  const openMovies = () => openEveryTitle(page, 'movie');

  test('a category of the movies screen lists its titles by name', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMovies();
    await screen().locator('.vod-sidebar').waitFor({ timeout: 20_000 });
    // All movies first; the source's group starts collapsed.
    await screen().getByRole('heading', { name: 'All Movies' }).waitFor();
    await screen().getByText(`${MOVIES.length} items`).waitFor({ timeout: 20_000 });
    const group = screen().getByRole('button', { name: /E2E Xtream/ });
    assert.equal(await group.getAttribute('aria-expanded'), 'false');
    await group.click();
    // Provider prefixes go from the category names.
    await screen().getByRole('button', { name: 'Drama', exact: true }).waitFor();
    await screen().getByRole('button', { name: 'Action', exact: true }).click();
    await screen().getByRole('heading', { name: 'Action' }).waitFor();
    await screen().getByText('5 items').waitFor({ timeout: 20_000 });
    const titles = await screen().locator('.vod-browse .media-card-title').allTextContents();
    assert.deepEqual(titles, ['Amber Coast', 'Eastbound', 'Harbour Lights', 'Iron Valley 2015', 'Night Train (2019)']);
    // The year closing a name is shown as the year.
    await screen().locator('.media-card', { hasText: 'Iron Valley 2015' }).locator('.media-card-meta', { hasText: '2015' }).waitFor();
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.view-panel-movies .media-card img')].every((img) => img.complete && img.naturalWidth > 0),
    );
    await page.screenshot({ path: join(shots, 'browse-category.png') });
    // The sort key is kept: year, newest first.
    await screen().getByLabel('Sort').selectOption('year');
    assert.equal(await screen().locator('.vod-browse .media-card-title').first().textContent(), 'Night Train (2019)');
    await screen().getByLabel('Sort').selectOption('name');
    // A search with no match says so for the category it ran in; clearing it brings the list back.
    const search = screen().getByRole('searchbox', { name: 'Search movies...' });
    await search.fill('zebra');
    await screen().getByText('No results for "zebra" in Action').waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'browse-no-results.png') });
    await search.fill('');
    await screen().getByText('5 items').waitFor({ timeout: 10_000 });
    // By keyboard: a card opens with Enter, its page takes the focus on Play and Escape closes it.
    await screen().locator('.vod-browse .media-card').first().focus();
    await page.keyboard.press('Enter');
    const detail = screen().locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Amber Coast' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), '▶ Play');
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-vod-id')), 'e2e_507');
  });

  test('a movie opens its detail page with the facts of the metadata service, as text', { timeout: STEP_TIMEOUT_MS }, async () => {
    await screen().locator('.media-card', { hasText: 'Night Train (2019)' }).click();
    const detail = screen().locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Night Train (2019)' }).waitFor({ timeout: 20_000 });
    await detail.locator('.vod-detail-plot', { hasText: 'A <b>night</b> train crosses the border.' }).waitFor({ timeout: 20_000 });
    assert.equal(await detail.locator('.vod-detail-plot b, .vod-detail-plot img').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    await detail.getByText('Thriller · Drama').waitFor();
    await detail.getByText('★ 7.4').waitFor();
    await detail.getByText('German', { exact: true }).waitFor();
    await detail.getByText('Germany', { exact: true }).waitFor();
    await detail.getByText('Mara Lind').waitFor();
    // Every request carried the token in its header and the user's language, never in the address.
    const calls = metadata.seen.filter((c) => !c.path.startsWith('/img/') && !c.path.startsWith('/posters/'));
    assert.ok(calls.length >= 4, JSON.stringify(calls));
    for (const call of calls) {
      assert.equal(call.authorization, `Bearer ${TOKEN}`);
      assert.equal(call.query.language, 'en-US');
      assert.ok(!JSON.stringify(call.query).includes(TOKEN));
    }
    assert.deepEqual(metadata.seen.find((c) => c.path === '/search/movie' && c.query.query === 'Night Train').query, {
      query: 'Night Train',
      year: '2019',
      language: 'en-US',
    });
    // What was learnt is kept on the row, so the next visit needs no look-up.
    await page.waitForFunction(async () => {
      const rows = await window.library.db.query("SELECT tmdb_id, plot, genre, imdb_id, match_attempted FROM vodMovies WHERE stream_id = 'e2e_501'");
      return rows[0]?.tmdb_id === 9001 && rows[0].genre === 'Thriller, Drama' && rows[0].imdb_id === 'tt7654321' && rows[0].match_attempted;
    });
    await page.waitForFunction(() => {
      const img = document.querySelector('.vod-detail-backdrop');
      return img !== null && img.complete && img.naturalWidth > 0;
    });
    await page.screenshot({ path: join(shots, 'movie-detail.png') });
  });

  test('the movie page shows its media information, IMDb link and trailer options', { timeout: STEP_TIMEOUT_MS }, async () => {
    const detail = screen().locator('.vod-detail');
    for (const pill of ['1080p', 'H.264', 'E-AC-3 5.1', 'MKV']) await detail.locator('.vod-media-pill', { hasText: pill }).first().waitFor({ timeout: 20_000 });
    const size = detail.locator('.vod-media-pill[title="Estimated File Size"]');
    await size.waitFor({ timeout: 20_000 });
    assert.match(await size.textContent(), /^\d+ (KB|MB)$/);
    const imdb = detail.getByRole('link', { name: 'tt7654321' });
    assert.equal(await imdb.getAttribute('href'), 'https://www.imdb.com/title/tt7654321/');
    // The menu opens and closes by keyboard; Escape closes the menu, not the page.
    await detail.getByRole('button', { name: 'Trailer options' }).focus();
    await page.keyboard.press('Enter');
    const menu = detail.getByRole('menu', { name: 'Trailer options' });
    await menu.waitFor();
    assert.equal(await menu.getByRole('menuitemradio', { name: 'Embedded Player' }).getAttribute('aria-checked'), 'true');
    await page.screenshot({ path: join(shots, 'movie-detail-trailer-menu.png') });
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    await detail.getByRole('heading', { name: 'Night Train (2019)' }).waitFor();
  });

  test('the movie plays, stops at 50 s, shows under Recent and resumes there', { timeout: STEP_TIMEOUT_MS }, async () => {
    const detail = screen().locator('.vod-detail');
    await detail.getByRole('button', { name: '▶ Play' }).click();
    await waitForProperty('path', (path) => path === `${provider.url}/movie/alice/pw/501.mp4`, 'opened the movie');
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    assert.equal(await chrome().locator('.player-chrome-title').textContent(), 'Night Train (2019)');
    await waitForProperty('duration', (seconds) => seconds > 60, 'knew the length');
    await waitForProperty('time-pos', (seconds) => seconds > 0.5, 'ran the clip');
    await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_seek', { seconds: 50 }));
    await waitForProperty('time-pos', (seconds) => seconds >= 50, 'reached 50 s');
    // The bar's elapsed time, and what is left of the clip of a little over a minute.
    await chrome().locator('.now-playing-time:not(.now-playing-remaining)', { hasText: /^0:5\d$/ }).waitFor({ timeout: 10_000 });
    await chrome().locator('.now-playing-remaining', { hasText: /^-0:[12]\d$/ }).waitFor({ timeout: 10_000 });
    await chrome().locator('.player-chrome-stop').click();
    await chrome().waitFor({ state: 'detached', timeout: 10_000 });
    // The bar goes at the press; the position is written after it (the row the start wrote has none, and the
    // saves while it plays have earlier ones).
    const history = await untilTrue('the history row taking the position of the stop', async () => {
      const [row] = await page.evaluate(() =>
        window.library.db.query("SELECT media_id, media_type, source_id, title, progress_seconds, total_duration FROM vod_history"),
      );
      return row?.progress_seconds >= 50 ? row : undefined;
    });
    assert.equal(history.media_id, 'e2e_501');
    assert.equal(history.media_type, 'movie');
    assert.ok(history.progress_seconds >= 50 && history.progress_seconds < 55, JSON.stringify(history));
    assert.equal(history.total_duration, 70);

    // Back on the movies screen the detail page offers to resume; Recent lists the movie with its progress.
    await openMovies();
    await detail.getByRole('button', { name: /^▶ Resume 0:5\d$/ }).waitFor({ timeout: 20_000 });
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    await screen().getByRole('button', { name: 'Recent', exact: true }).click();
    const card = screen().locator('.vod-recent-grid .media-card', { hasText: 'Night Train (2019)' });
    await card.waitFor({ timeout: 20_000 });
    const percent = Number(await card.getByRole('progressbar').getAttribute('aria-valuenow'));
    assert.ok(percent >= 71 && percent <= 79, `progress ${percent}`);
    await card.hover();
    await page.screenshot({ path: join(shots, 'recent.png') });
    await card.getByRole('button', { name: 'Play Night Train (2019)' }).click();
    await waitForProperty('path', (path) => path === `${provider.url}/movie/alice/pw/501.mp4`, 'opened the movie again');
    await waitForProperty('time-pos', (seconds) => seconds >= 49 && seconds < 60, 'resumed at 50 s');
    await chrome().locator('.player-chrome-stop').click();
    await chrome().waitFor({ state: 'detached', timeout: 10_000 });
    assert.deepEqual(pageErrors, []);
  });

  test('a series opens with its seasons and episodes, and an episode is marked watched', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmo:navigate-view', { detail: { view: 'series' } })));
    const series = page.locator('.view-panel-series');
    await series.locator('.vod-sidebar-fixed', { hasText: 'All Series' }).click({ timeout: 20_000 });
    await series.getByRole('heading', { name: 'All Series' }).waitFor({ timeout: 20_000 });
    await series.locator('.media-card', { hasText: 'Harbour Watch' }).click();
    const detail = series.locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Harbour Watch' }).waitFor({ timeout: 20_000 });
    // The episodes come from the provider when the page opens.
    await detail.getByRole('tab', { name: 'Season 2' }).waitFor({ timeout: 20_000 });
    await detail.getByText('★ 8.1').waitFor();
    await detail.locator('.vod-episode', { hasText: 'Low Tide' }).waitFor();
    await detail.getByText('Low Tide: the harbour <i>never</i> sleeps.').waitFor();
    assert.equal(await detail.locator('.vod-episode-plot i').count(), 0);
    const first = detail.locator('.vod-episode', { hasText: 'Arrival' });
    await first.getByRole('button', { name: 'Mark as Watched' }).click();
    await first.getByRole('button', { name: '✓ Watched' }).waitFor({ timeout: 10_000 });
    // The episode shows as watched once its own row is written; the series' history (moved on to the next
    // episode) is written right after it.
    const history = await untilTrue('the series history naming the next episode', async () => {
      const [row] = await page.evaluate(() =>
        window.library.db.query("SELECT media_id, season_num, episode_num, episode_title FROM vod_history WHERE media_type = 'series'"),
      );
      return row?.episode_num === 2 ? row : undefined;
    });
    assert.deepEqual(history, { media_id: 'e2e_701', season_num: 1, episode_num: 2, episode_title: 'Low Tide' });
    await page.waitForFunction(() => {
      const img = document.querySelector('.view-panel-series .vod-detail-poster img');
      return img !== null && img.complete && img.naturalWidth > 0;
    });
    await page.screenshot({ path: join(shots, 'series-detail.png') });
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    await series.getByRole('button', { name: 'Recent', exact: true }).click();
    await series.locator('.vod-recent-grid .media-card', { hasText: 'S1 E2' }).waitFor({ timeout: 20_000 });
    assert.deepEqual(pageErrors, []);
  });
});

// A new user's road: no metadata key, so a movie page shows what the
// provider's own movie information says, asked per movie.
describe('a movie page without a metadata key', () => {
  let desktop;
  let browser;
  let provider;
  let page;
  const pageErrors = [];
  const PLOT = 'Two lighthouse keepers trade letters across a winter strait.';

  before(
    async () => {
      provider = await startFakeProvider({});
      const image = (body) => ({ headers: { 'Content-Type': 'image/svg+xml' }, body });
      const films = [
        ['601', 'Amber Coast', 30],
        ['602', 'Harbour Lights', 200],
        ['603', 'Quiet Rooms', 280],
      ];
      await provider.setScript({
        paths: Object.fromEntries([
          ['/img/backdrop.svg', image(BACKDROP)],
          ...films.map(([id, name, hue]) => [`/img/${id}.svg`, image(poster(hue, name[0]))]),
        ]),
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Drama', parent_id: 0 }] },
              get_vod_streams: {
                json: films.map(([id, name]) => ({
                  stream_id: Number(id),
                  name,
                  category_id: '10',
                  container_extension: 'mp4',
                  stream_icon: `${provider.url}/img/${id}.svg`,
                  rating: '6.8',
                })),
              },
              'get_vod_info?vod_id=602': {
                json: {
                  info: {
                    plot: PLOT,
                    genre: 'Drama, Romance',
                    duration: '01:52:00',
                    duration_secs: '6720',
                    cast: 'Mara Lind, Otto Brenner, Ilse Vogt',
                    director: 'Jonas Hale',
                    releasedate: '2018-11-02',
                    rating: '7.2',
                    backdrop_path: [`${provider.url}/img/backdrop.svg`],
                  },
                  movie_data: { stream_id: 602, container_extension: 'mkv' },
                },
              },
              'get_vod_info?vod_id=603': { status: 502, body: 'Bad Gateway', delayMs: 1500 },
            },
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [] }) });
      browser = await launchBrowser();
      const source = { id: 'new', name: 'My Provider', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      page = await openWithSyncedMovies(browser, desktop, source, pageErrors);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
    ),
  );

  test("by keyboard: a card opens the provider's facts, and Escape gives the focus back to the card", { timeout: STEP_TIMEOUT_MS }, async () => {
    await openEveryTitle(page, 'movie');
    const screen = page.locator('.view-panel-movies');
    await screen.getByRole('heading', { name: 'All Movies' }).waitFor({ timeout: 20_000 });
    await screen.getByText('3 items').waitFor({ timeout: 20_000 });
    await screen.locator('.vod-browse .media-card').first().focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-vod-id')), 'new_602');
    await page.keyboard.press('Enter');

    const detail = screen.locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Harbour Lights' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), '▶ Play');
    await detail.getByText(PLOT).waitFor({ timeout: 20_000 });
    await detail.getByText('Drama · Romance').waitFor();
    await detail.getByText('1 h 52 min').waitFor();
    await detail.getByText('2018', { exact: true }).waitFor();
    const credits = await detail.locator('.vod-detail-credits dt, .vod-detail-credits dd').allTextContents();
    assert.deepEqual(credits, ['Director', 'Jonas Hale', 'Cast', 'Mara Lind, Otto Brenner, Ilse Vogt']);
    await detail.locator('.vod-media-pill', { hasText: 'MKV' }).waitFor({ timeout: 20_000 });
    assert.equal(await detail.getByRole('status').count(), 0);
    await page.waitForFunction(() => {
      const img = document.querySelector('.view-panel-movies .vod-detail-backdrop');
      return img !== null && img.complete && img.naturalWidth > 0;
    });
    await page.screenshot({ path: join(shots, 'movie-detail-provider-facts.png') });

    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-vod-id')), 'new_602');
    // Another movie, whose provider answers slowly and then fails, says it loads and then opens with what its row has.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await detail.getByRole('heading', { name: 'Quiet Rooms' }).waitFor({ timeout: 10_000 });
    await detail.getByRole('status').filter({ hasText: 'Loading details...' }).waitFor({ timeout: 10_000 });
    // The line fades in after a moment (known facts never flash it).
    await sleep(700);
    await page.screenshot({ path: join(shots, 'movie-detail-loading.png') });
    await detail.getByRole('status').waitFor({ state: 'detached', timeout: 20_000 });
    await detail.getByText('★ 6.8').waitFor();
    assert.equal(await detail.getByRole('alert').count(), 0);
    await page.screenshot({ path: join(shots, 'movie-detail-row-only.png') });
    await detail.getByRole('button', { name: 'Back' }).click();
    await detail.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-vod-id')), 'new_603');
    assert.deepEqual(pageErrors, []);
  });
});
