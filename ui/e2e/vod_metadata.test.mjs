// Movie metadata in the real desktop over its test bridge, as a user goes:
// Settings > Metadata takes the metadata token (a wrong one is refused with
// what to do), the language and a rating-poster key, each checked by the
// fake services on 127.0.0.1 (ui/e2e/fake_metadata.mjs); the VOD sync of
// Settings > Sources then matches the fake provider's movies and series to
// the service's trending titles, so a matched movie's page shows the
// service's backdrop and its card the rated poster; "Edit Metadata" on a
// movie corrects its title and poster from a search and "Reset to provider
// metadata" undoes it. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeMetadata } from './fake_metadata.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openEveryTitle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'vod_metadata');
const TOKEN = 'e2e-metadata-token';
const RPDB_KEY = 't2-e2e-rated';

const MOVIES = [
  ['601', 'Dune (2021)'],
  ['602', 'Digital Fortress'],
  ['603', 'Harbour Lights'],
  ['604', 'Quiet Rooms'],
];
const DUNE = { id: 438631, title: 'Dune', release_date: '2021-09-15', popularity: 310, backdrop_path: '/backdrop-dune.svg' };
const LISTS = {
  '/trending/movie/week': [DUNE, { id: 346364, title: 'It', release_date: '2017-09-06', popularity: 90, backdrop_path: '/backdrop-it.svg' }],
  '/trending/tv/week': [{ id: 1396, name: 'Harbour Watch', first_air_date: '2021-03-01', popularity: 400, backdrop_path: '/backdrop-hw.svg' }],
};
const HARBOUR = {
  id: 5550,
  title: 'Harbour Lights Redux',
  release_date: '2019-02-02',
  poster_path: '/poster-harbour-redux.svg',
  overview: 'A lighthouse keeper <b>returns</b>.',
};

describe('movie metadata: the settings tab, matching after the sync, corrections by hand', () => {
  let desktop;
  let browser;
  let provider;
  let metadata;
  let page;
  let folder;
  const pageErrors = [];

  before(
    async () => {
      metadata = await startFakeMetadata({
        token: TOKEN,
        lists: LISTS,
        searches: { 'movie:Harbour': [HARBOUR] },
        details: { '/movie/438631': { id: 438631, overview: 'A noble family becomes embroiled in a war for a desert planet.', genres: [{ id: 1, name: 'Science Fiction' }] } },
        rpdbKeys: [RPDB_KEY],
      });
      provider = await startFakeProvider({
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Action', parent_id: 0 }] },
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
              get_series_categories: { json: [{ category_id: '20', category_name: 'Series-Crime', parent_id: 0 }] },
              get_series: { json: [{ series_id: 701, name: 'Harbour Watch', category_id: '20', cover: `${metadata.url}/img/provider/poster-701.svg` }] },
            },
          },
        },
      });
      folder = await mkdtemp(join(tmpdir(), 'zelmo-vod-metadata-e2e-'));
      const endpoints = join(folder, 'endpoints.json');
      await writeFile(endpoints, JSON.stringify({ metadata: metadata.url, 'metadata-images': `${metadata.url}/img`, rpdb: metadata.rpdbUrl }));
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, collapseSourceCategoriesOnStartup: true, navHiddenTabs: [] }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints },
      });
      browser = await launchBrowser();
      const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      // The source as the sources editor saves it; its movies come with the VOD sync below.
      await page.evaluate(
        (s) => window.storage.saveSource(s),
        { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true },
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
      () => metadata?.stop(),
      () => (folder ? rm(folder, { recursive: true, force: true }) : undefined),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const content = () => page.locator('.settings-content');
  const storedSettings = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  async function eventually(check, what) {
    const until = Date.now() + 10_000;
    while (!(await check())) {
      if (Date.now() > until) assert.fail(what);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  const openTab = async (key) => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator(`.settings-sidebar [data-key="${key}"]`).click();
    await page.locator(`.settings-content [data-tab="${key}"]`).waitFor({ timeout: 10_000 });
  };
  const movies = () => page.locator('.view-panel-movies');
  const card = (name) => movies().locator('.vod-browse .media-card', { hasText: name });

  test('the metadata tab refuses a wrong token, stores the right one masked, the language and a rating-poster key', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('metadata');
    const token = content().getByLabel('Access Token', { exact: true });
    assert.equal(await token.getAttribute('type'), 'password');
    await content().getByText(/Requires a valid TMDB Access Token/).waitFor();

    await token.fill('not-the-token');
    await content().getByRole('button', { name: 'Save' }).click();
    // Names matched whole: "Valid" is also part of "Validating..." and "Invalid".
    await content().getByRole('button', { name: 'Invalid', exact: true }).waitFor({ timeout: 10_000 });
    assert.match(await content().getByRole('alert').innerText(), /TMDB did not accept this access token/);
    await shot('metadata-token-refused');
    assert.equal((await storedSettings()).tmdbApiKey ?? '', '');

    await token.fill(TOKEN);
    await token.press('Enter');
    // Only once the service has accepted the token is it written; the language chosen after it is written after it.
    await content().getByRole('button', { name: 'Valid', exact: true }).waitFor({ timeout: 10_000 });
    await content().getByLabel('Metadata language').selectOption({ label: 'Deutsch' });
    await content().getByRole('switch', { name: 'Stremio streaming catalogs' }).waitFor();
    await shot('metadata-tmdb');
    await eventually(async () => (await storedSettings()).tmdbLanguage === 'de-DE', 'the language was not stored');
    // The token is kept protected in the settings file, never in the page's storage.
    assert.match((await storedSettings()).tmdbApiKey ?? '', /^enc:v1:/);
    const pageStorage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(pageStorage.includes(TOKEN), false);

    await content().getByRole('tab', { name: 'RPDB' }).click();
    const backdrops = content().getByRole('switch', { name: 'Use RPDB backdrop images' });
    assert.equal(await backdrops.isDisabled(), true);
    await content().getByLabel('API Key', { exact: true }).fill(RPDB_KEY);
    await content().getByRole('button', { name: 'Save' }).click();
    await content().getByText('Tier 2', { exact: true }).waitFor({ timeout: 10_000 });
    assert.equal(await backdrops.isDisabled(), false);
    await shot('metadata-rpdb');
    await eventually(async () => /^enc:v1:/.test((await storedSettings()).posterDbApiKey ?? ''), 'the rating-poster key was not stored');
  });

  test('the VOD sync matches trending titles: the matched movie shows the backdrop and the rated poster', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('sources');
    const sync = content().getByRole('button', { name: 'Sync movies and series for this source: E2E Xtream' });
    await sync.click();
    await eventually(() => metadata.seen.some((r) => r.path === '/tv/top_rated'), 'the sync never asked for the trending series');
    await eventually(async () => !(await sync.isDisabled()), 'the VOD sync did not end');
    // Asked with the stored token, in the chosen language.
    const trending = metadata.seen.find((r) => r.path === '/trending/movie/week');
    assert.equal(trending.authorization, `Bearer ${TOKEN}`);
    assert.equal(trending.query.language, 'de-DE');
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay .settings-panel').waitFor({ state: 'detached' });

    await openEveryTitle(page, 'movie');
    await movies().getByText('4 items').waitFor({ timeout: 20_000 });
    const rated = `${metadata.rpdbUrl}/${RPDB_KEY}/tmdb/poster-default/movie-${DUNE.id}.jpg`;
    await eventually(async () => (await card('Dune (2021)').locator('img').getAttribute('src')) === rated, 'the matched movie has no rated poster');
    // The unmatched ones keep the provider's poster ("It" is no match for "Digital Fortress").
    assert.equal(await card('Digital Fortress').locator('img').getAttribute('src'), `${metadata.url}/img/provider/poster-602.svg`);
    await page.waitForFunction(() => [...document.querySelectorAll('.view-panel-movies .media-card img')].every((img) => img.complete && img.naturalWidth > 0));
    await shot('movies-rated-posters');

    await card('Dune (2021)').click();
    const backdrop = movies().locator('.vod-detail .vod-detail-backdrop');
    await backdrop.waitFor({ timeout: 10_000 });
    assert.equal(await backdrop.getAttribute('src'), `${metadata.url}/img/w1280/backdrop-dune.svg`);
    await page.waitForFunction(() => document.querySelector('.vod-detail-backdrop')?.complete);
    await shot('movie-detail-backdrop');
    await page.keyboard.press('Escape');
    await movies().locator('.vod-detail').waitFor({ state: 'detached' });

    // The series of the service's trending list was matched in the same sync.
    await openEveryTitle(page, 'series');
    const series = page.locator('.view-panel-series');
    await series.getByRole('heading', { name: 'All Series' }).waitFor({ timeout: 20_000 });
    const seriesPoster = series.locator('.media-card', { hasText: 'Harbour Watch' }).locator('img');
    await eventually(
      async () => (await seriesPoster.getAttribute('src')) === `${metadata.rpdbUrl}/${RPDB_KEY}/tmdb/poster-default/series-1396.jpg`,
      'the matched series has no rated poster',
    );
    await page.locator('.title-bar').getByRole('button', { name: 'Movies', exact: true }).click();
    await movies().getByText('4 items').waitFor({ timeout: 20_000 });
  });

  test('"Edit Metadata": search, "Use this", Save shows the new title and poster; "Reset to provider metadata" restores them', { timeout: STEP_TIMEOUT_MS }, async () => {
    await card('Harbour Lights').click();
    const detail = movies().locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Harbour Lights' }).waitFor({ timeout: 10_000 });
    await detail.getByRole('button', { name: /Edit Metadata/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Edit Metadata' });
    await dialog.waitFor();
    assert.equal(await dialog.getByLabel('Title', { exact: true }).inputValue(), 'Harbour Lights');
    await dialog.getByRole('searchbox').fill('Harbour');
    await dialog.getByRole('searchbox').press('Enter');
    await dialog.getByRole('button', { name: 'Use this: Harbour Lights Redux' }).waitFor({ timeout: 10_000 });
    await shot('edit-metadata-results');
    await dialog.getByRole('button', { name: 'Use this: Harbour Lights Redux' }).click();
    assert.equal(await dialog.getByLabel('Title', { exact: true }).inputValue(), 'Harbour Lights Redux');
    assert.equal(await dialog.getByLabel('Year', { exact: true }).inputValue(), '2019');
    await shot('edit-metadata-filled');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByRole('button', { name: '✓ Saved' }).waitFor();
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    // The page stays, under its corrected title; the plot's markup is text.
    await detail.getByRole('heading', { name: 'Harbour Lights Redux' }).waitFor();
    await detail.getByText('A lighthouse keeper <b>returns</b>.').waitFor();
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });

    const corrected = card('Harbour Lights Redux');
    await corrected.waitFor();
    assert.equal(await corrected.locator('img').getAttribute('src'), `${metadata.url}/img/original/poster-harbour-redux.svg`);
    await page.waitForFunction(() => [...document.querySelectorAll('.view-panel-movies .media-card img')].every((img) => img.complete && img.naturalWidth > 0));
    await shot('movies-corrected');

    await corrected.click();
    await detail.getByRole('button', { name: /Edit Metadata/ }).click();
    await dialog.getByRole('button', { name: 'Reset to provider metadata' }).click();
    await dialog.waitFor({ state: 'detached' });
    await detail.getByRole('heading', { name: 'Harbour Lights' }).waitFor();
    await page.keyboard.press('Escape');
    await card('Harbour Lights').locator('img').waitFor();
    assert.equal(await card('Harbour Lights').locator('img').getAttribute('src'), `${metadata.url}/img/provider/poster-603.svg`);
    assert.deepEqual(pageErrors, []);
  });
});
