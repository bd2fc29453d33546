// The movies page beyond its category grids, in the real desktop over its
// test bridge: the star on a poster card makes a favourite that the
// Favorites entry lists and the detail page's toggle takes out again; the
// home view rotates its hero of Cinemeta titles (a fake Cinemeta addon on
// 127.0.0.1, installed as the addon view keeps it); a streaming-service page
// lists the fake metadata service's discovery results; a person page opens
// from a cast entry of a movie page and lists the fake credits, and Back
// returns to the movie. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeMetadata } from './fake_metadata.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncXtreamVod } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'vod_discovery');
const TOKEN = 'e2e-discovery-token';
const MOVIES = [
  ['801', 'Harbour Lights'],
  ['802', 'Night Ferry'],
  ['803', 'Cold Signal'],
];
const HARBOUR = { id: 5001, title: 'Harbour Lights', release_date: '2019-02-02', popularity: 50 };
const DIRECTOR = {
  id: 77,
  name: 'Ann Direct',
  known_for_department: 'Directing',
  birthday: '1970-05-04',
  place_of_birth: 'Portsmouth, England',
  biography: 'Ann Direct made Harbour Lights after years in television.',
  combined_credits: {
    cast: [{ id: 5001, media_type: 'movie', title: 'Harbour Lights', character: 'Herself', popularity: 2, vote_count: 10 }],
    crew: [
      { id: 5001, media_type: 'movie', title: 'Harbour Lights', job: 'Director', department: 'Directing', popularity: 5, vote_count: 300, release_date: '2019-02-02', vote_average: 7.1 },
      { id: 6100, media_type: 'tv', name: 'Tidewater', job: 'Director', department: 'Directing', popularity: 9, vote_count: 400, first_air_date: '2015-01-01' },
      { id: 6200, media_type: 'movie', title: 'Quiet Rooms', job: 'Screenplay', department: 'Writing', popularity: 1, vote_count: 20, release_date: '2011-06-01' },
    ],
  },
};

/** A Cinemeta addon of its own: its manifest and its catalogues, each title with a drawn backdrop. */
function startFakeCinemeta(imageBase) {
  const meta = (n, name) => ({
    id: `tt900${n}`,
    type: 'movie',
    name,
    poster: `${imageBase}/img/cinemeta/poster-${n}.svg`,
    background: `${imageBase}/img/cinemeta/backdrop-${name.replaceAll(' ', '-')}.svg`,
    description: `The catalogue's ${name}.`,
    genres: ['Drama', 'Mystery'],
    imdbRating: '8.1',
    releaseInfo: '2019',
    runtime: '112 min',
  });
  const metas = [meta(1, 'Harbour Lights'), meta(2, 'Glass Tower'), meta(3, 'Night Ferry')];
  const asked = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    asked.push(path);
    response.writeHead(200, { 'Content-Type': 'application/json' });
    if (path === '/manifest.json') {
      return response.end(JSON.stringify({ id: 'com.linvo.cinemeta', name: 'Cinemeta', version: '1.0.0', resources: ['catalog', 'meta'], types: ['movie', 'series'] }));
    }
    const meta = /^\/meta\/movie\/(tt\d+)\.json$/.exec(path);
    if (meta !== null) {
      const found = metas.find((m) => m.id === meta[1]);
      return response.end(JSON.stringify(found ? { meta: { ...found, cast: ['Rae Lane', 'Tom Vale', 'Bo'] } } : {}));
    }
    response.end(JSON.stringify(/^\/catalog\/movie\//.test(path) ? { metas } : { metas: [] }));
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () =>
      done({
        url: `http://127.0.0.1:${server.address().port}`,
        asked,
        stop: () => {
          server.closeAllConnections();
          return new Promise((closed) => server.close(closed));
        },
      }),
    ),
  );
}

describe('favourites, the home view, a streaming-service page and a person page', () => {
  let desktop;
  let browser;
  let provider;
  let metadata;
  let cinemeta;
  let page;
  let folder;
  const pageErrors = [];

  before(
    async () => {
      metadata = await startFakeMetadata({
        token: TOKEN,
        searches: { 'movie:Harbour Lights': [HARBOUR] },
        details: {
          '/movie/5001': { id: 5001, overview: 'A lighthouse keeper returns.', genres: [{ id: 18, name: 'Drama' }] },
          '/movie/5001/credits': { cast: [{ id: 77, name: 'Ann Direct', character: 'Herself', profile_path: '/face-ann.svg' }], crew: [] },
          '/person/77': DIRECTOR,
        },
        discover: {
          movie: Array.from({ length: 14 }, (_, i) => ({ id: 7000 + i, title: `Stream Film ${i + 1}`, poster_path: `/stream-${i + 1}.svg`, release_date: '2024-03-01', vote_average: 7 })),
          tv: Array.from({ length: 12 }, (_, i) => ({ id: 8000 + i, name: `Stream Show ${i + 1}`, poster_path: `/show-${i + 1}.svg`, first_air_date: '2023-01-01', vote_average: 8 })),
        },
      });
      cinemeta = await startFakeCinemeta(metadata.url);
      provider = await startFakeProvider({
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Drama', parent_id: 0 }] },
              get_vod_streams: {
                json: MOVIES.map(([id, name]) => ({
                  stream_id: Number(id),
                  name,
                  category_id: '10',
                  container_extension: 'mp4',
                  stream_icon: `${metadata.url}/img/provider/poster-${id}.svg`,
                  added: String(1_700_000_000 + Number(id)),
                })),
              },
            },
          },
        },
      });
      folder = await mkdtemp(join(tmpdir(), 'zelmo-vod-discovery-e2e-'));
      const endpoints = join(folder, 'endpoints.json');
      await writeFile(endpoints, JSON.stringify({ metadata: metadata.url, 'metadata-images': `${metadata.url}/img`, cinemeta: cinemeta.url }));
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, tmdbApiKey: TOKEN, enabledStreamingServices: ['netflix', 'hulu'], navHiddenTabs: [] }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints },
      });
      browser = await launchBrowser();
      // The page with the library handle, so the sync below finds the tables made.
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
        pageErrors,
      });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      await syncXtreamVod(page, source, 'sync_xtream_vod_movies');
      // Cinemeta installed, as the addon view keeps its addons.
      await page.evaluate(
        (url) => localStorage.setItem('stremio-addons', JSON.stringify([{ id: 'com.linvo.cinemeta', baseUrl: url, manifest: { id: 'com.linvo.cinemeta', name: 'Cinemeta', resources: ['catalog', 'meta'] }, installedAt: 1 }])),
        cinemeta.url,
      );
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => cinemeta?.stop(),
      () => metadata?.stop(),
      () => (folder ? rm(folder, { recursive: true, force: true }) : undefined),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const movies = () => page.locator('.view-panel-movies');
  const sidebarEntry = (name) => movies().locator('.vod-sidebar-fixed', { hasText: name });
  const card = (name) => movies().locator('.vod-browse .media-card', { hasText: name });
  const imagesLoaded = () =>
    page.waitForFunction(() => [...document.querySelectorAll('.view-panel-movies img')].every((img) => img.complete), null, { timeout: 10_000 });

  test('the home view rotates its Cinemeta hero every 8 s and lists the catalogue rows', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar').getByRole('button', { name: 'Movies', exact: true }).click();
    const hero = movies().locator('.vod-hero[data-hero-index]');
    await hero.waitFor({ timeout: 20_000 });
    assert.equal(await sidebarEntry('Home').getAttribute('aria-current'), 'true');
    assert.deepEqual(await movies().locator('.vod-sidebar-fixed').allTextContents(), ['Home', 'All Movies', 'Favorites', 'Recent', 'Playlists']);
    await movies().getByRole('region', { name: 'Popular' }).getByText('Glass Tower').waitFor({ timeout: 10_000 });
    await page.mouse.move(1590, 990);
    const first = await hero.getAttribute('data-hero-index');
    await imagesLoaded();
    await shot('home-hero-first');
    const turnFrom = async (was) => {
      await page.waitForFunction((index) => document.querySelector('.view-panel-movies .vod-hero')?.getAttribute('data-hero-index') !== index, was, { timeout: 30_000 });
      return hero.getAttribute('data-hero-index');
    };
    // The first turn is timed from the hero's titles coming, at a moment the test does not see (the pictures and
    // the screenshot above may take seconds on a busy machine): the time between two turns is measured.
    const second = await turnFrom(first);
    const started = Date.now();
    await turnFrom(second);
    const waited = Date.now() - started;
    assert.ok(waited > 5_000, `the hero moved after ${waited} ms`);
    await movies().locator('.vod-hero-slide:not(.fading)').waitFor();
    await imagesLoaded();
    await shot('home-hero-second');
    assert.ok(cinemeta.asked.includes('/catalog/movie/imdbRating/limit=15.json'), `asked ${cinemeta.asked.join(', ')}`);

    // A catalogue card shows its hover card a moment after the pointer rests on it.
    const popularCard = movies().getByRole('region', { name: 'Popular' }).locator('.vod-row-card', { hasText: 'Glass Tower' });
    await popularCard.hover();
    const hoverCard = page.getByRole('tooltip');
    await hoverCard.getByText('Tom Vale').waitFor({ timeout: 10_000 });
    await hoverCard.getByText("The catalogue's Glass Tower.").waitFor();
    await shot('home-hover-card');
    await page.mouse.move(1590, 990);
    await hoverCard.waitFor({ state: 'detached' });
  });

  test('a streaming-service page lists the discovery results of the service', { timeout: STEP_TIMEOUT_MS }, async () => {
    await movies().getByRole('region', { name: 'Streaming Platforms' }).getByRole('button', { name: 'Netflix' }).click();
    const view = movies().locator('.vod-service-view[data-service="netflix"]');
    await view.getByRole('region', { name: 'Top 10 Movies on Netflix' }).getByText('Stream Film 1', { exact: true }).waitFor({ timeout: 20_000 });
    await view.getByRole('region', { name: 'More Movies' }).getByText('Stream Film 14').waitFor();
    // The movies page asks for movies only.
    assert.equal(metadata.seen.some((s) => s.path === '/discover/tv'), false);
    const asked = metadata.seen.find((s) => s.path === '/discover/movie');
    assert.equal(asked.query.with_watch_providers, '8');
    assert.equal(asked.authorization, `Bearer ${TOKEN}`);
    await imagesLoaded();
    await shot('service-netflix');
    await view.getByRole('tab', { name: 'Drama' }).click();
    await view.locator('.vod-discovery-grid').getByText('Stream Film 3', { exact: true }).waitFor({ timeout: 10_000 });
    await shot('service-netflix-drama');
    // A title of the service is searched for in the library.
    await view.locator('.vod-discovery-grid').getByText('Stream Film 3', { exact: true }).click();
    await movies().getByRole('heading', { name: 'All Movies' }).waitFor({ timeout: 10_000 });
    assert.equal(await movies().getByRole('searchbox').inputValue(), 'Stream Film 3');
    await movies().getByRole('searchbox').fill('');
    await sidebarEntry('All Movies').click();
  });

  test('the star on a poster makes a favourite, Favorites lists it, the detail page takes it out', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebarEntry('All Movies').click();
    await movies().getByText('3 items').waitFor({ timeout: 20_000 });
    await card('Night Ferry').hover();
    await card('Night Ferry').getByRole('button', { name: 'Add to Favorite' }).click();
    assert.equal(await card('Night Ferry').getByRole('button', { name: 'Remove from Favorites' }).getAttribute('aria-pressed'), 'true');
    await imagesLoaded();
    await shot('favorite-star');
    await sidebarEntry('Favorites').click();
    const favorites = movies().locator('.vod-favorites');
    await favorites.getByText('1 item', { exact: true }).waitFor({ timeout: 10_000 });
    assert.deepEqual(await favorites.locator('.media-card-title').allTextContents(), ['Night Ferry']);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('vod-favorites')));
    assert.deepEqual(stored.favorites.map((f) => [f.type, f.title, f.sourceId]), [['movie', 'Night Ferry', 'e2e']]);
    await imagesLoaded();
    await shot('favorites-list');

    await favorites.locator('.media-card', { hasText: 'Night Ferry' }).click();
    const detail = movies().locator('.vod-detail');
    await detail.getByRole('button', { name: '★ Remove from Favorites' }).click();
    await detail.getByRole('button', { name: '☆ Add to Favorite' }).waitFor();
    await shot('favorite-detail-removed');
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    await favorites.getByText('No favorites yet').waitFor();
    await shot('favorites-empty');
  });

  test('a cast entry of a movie page opens the person page with the fake credits; Back returns to the movie', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebarEntry('All Movies').click();
    await card('Harbour Lights').click();
    const detail = movies().locator('.vod-detail');
    await detail.getByRole('button', { name: /Ann Direct/ }).click({ timeout: 20_000 });
    const person = movies().locator('.vod-person-layer .vod-person');
    await person.getByRole('heading', { name: 'Ann Direct' }).waitFor({ timeout: 20_000 });
    const knownFor = person.getByRole('region', { name: 'Known For' });
    assert.deepEqual(await knownFor.locator('.vod-discovery-name').allTextContents(), ['Tidewater', 'Harbour Lights']);
    await person.getByRole('region', { name: 'Writing' }).getByText('Quiet Rooms').waitFor();
    // The biography names a credit: it is a button.
    await person.locator('.vod-person-biography').getByRole('button', { name: 'Harbour Lights' }).waitFor();
    await imagesLoaded();
    await shot('person-page');
    await person.getByRole('button', { name: '‹ Back' }).click();
    await person.waitFor({ state: 'detached' });
    await detail.getByRole('heading', { name: 'Harbour Lights' }).waitFor();
    await shot('person-back-to-movie');
    await page.keyboard.press('Escape');
    assert.deepEqual(pageErrors, []);
  });
});
