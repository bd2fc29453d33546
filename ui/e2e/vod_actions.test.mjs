// The actions of the movie and series pages through the real program, a new
// user's install without a metadata key: a series takes its picture, plot
// and cast from the fake TVmaze (named `tvmaze` in the endpoints file) and
// keeps them on its row; a season is downloaded into the downloads folder;
// a movie's stream link is copied (the browser may use the clipboard) and
// the movie downloaded; and the play menu's "External Player" starts the
// player the user set (a fake one on PATH that records its arguments).
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeTvMaze } from './fake_tvmaze.mjs';
import { launchBrowser, openEveryTitle, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncXtreamVod, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'vod-actions');
const STORAGE_KEY = 'zelmo-media-downloads';
const PLOT = 'A fishing town keeps its lantern lit & waits for the boats.';
const CAST = 'Mara Lind, Otto Brenner, Ilse Vogt, Jonas Hale, Ann Berg';

const poster = (hue, letter) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="450"><rect width="300" height="450" fill="hsl(${hue},45%,30%)"/><text x="150" y="260" font-size="140" font-family="sans-serif" fill="rgba(255,255,255,.8)" text-anchor="middle">${letter}</text></svg>`;
const media = (text) => ({ headers: { 'Content-Type': 'video/mp4' }, body: `media of ${text}\n` });
const episode = (id, number, title) => ({ id, episode_num: number, title, container_extension: 'mp4', info: { duration_secs: 2700 } });

describe('the download, copy and player actions of the movie and series pages', () => {
  let desktop;
  let browser;
  let provider;
  let tvmaze;
  let page;
  let folder;
  let downloads;
  let starts;
  const pageErrors = [];

  before(
    async () => {
      await mkdir(shots, { recursive: true });
      folder = await mkdtemp(join(tmpdir(), 'zelmo-vod-actions-'));
      tvmaze = await startFakeTvMaze();
      provider = await startFakeProvider({});
      const image = (body) => ({ headers: { 'Content-Type': 'image/svg+xml' }, body });
      await provider.setScript({
        paths: {
          '/img/801.svg': image(poster(200, 'N')),
          '/img/901.svg': image(poster(30, 'L')),
          '/movie/alice/pw/801.mp4': media('Night Ferry'),
          '/series/alice/pw/9101.mp4': media('S1E1'),
          '/series/alice/pw/9102.mp4': media('S1E2'),
          '/series/alice/pw/9201.mp4': media('S2E1'),
        },
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Drama', parent_id: 0 }] },
              get_vod_streams: {
                json: [{ stream_id: 801, name: 'Night Ferry', category_id: '10', container_extension: 'mp4', stream_icon: `${provider.url}/img/801.svg`, rating: '6.5' }],
              },
              get_vod_info: { json: { info: { plot: 'A ferry crosses at night.', duration_secs: '5400' }, movie_data: { stream_id: 801, container_extension: 'mp4' } } },
              get_series_categories: { json: [{ category_id: '20', category_name: 'Series-Drama', parent_id: 0 }] },
              // No plot, genre or cast: a new user without a metadata key.
              get_series: { json: [{ series_id: 901, name: 'Lantern Bay (2022)', category_id: '20', cover: `${provider.url}/img/901.svg` }] },
              get_series_info: {
                json: { info: {}, episodes: { 1: [episode('9101', 1, 'First Light'), episode('9102', 2, 'Low Water')], 2: [episode('9201', 1, 'Return')] } },
              },
            },
          },
        },
      });
      starts = join(folder, 'starts.txt');
      const player = join(folder, 'fake-player');
      await writeFile(player, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${starts}'\nexec sleep 30\n`);
      await chmod(player, 0o755);
      const endpoints = join(folder, 'endpoints.json');
      await writeFile(endpoints, JSON.stringify({ tvmaze: tvmaze.url }));
      desktop = await startDesktop({
        env: { ZELMO_TEST_ENDPOINTS: endpoints, PATH: `${folder}:${process.env.PATH}` },
        prepareHome: async (dataFolder) => {
          downloads = join(dataFolder, '..', '..', '..', 'dl');
          // No refresh of the catalogue at a start: it would take the provider's empty facts again.
          const settings = { allowLanSources: true, externalPlayerPath: 'fake-player', downloadsPath: downloads, navHiddenTabs: [], vodRefreshHours: 0 };
          await settingsFile(settings)(dataFolder);
        },
      });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
        pageErrors,
      });
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(desktop.url).origin });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      for (const command of ['sync_xtream_vod_movies', 'sync_xtream_vod_series']) await syncXtreamVod(page, source, command);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => tvmaze?.stop(),
      () => (folder ? rm(folder, { recursive: true, force: true }) : undefined),
    ),
  );

  const titleBar = () => page.locator('.title-bar');
  const imageShown = (selector) =>
    page.waitForFunction((s) => {
      const img = document.querySelector(s);
      return img !== null && img.complete && img.naturalWidth > 0;
    }, selector);
  const storedDownloads = () => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '{"state":{"downloads":[]}}').state.downloads, STORAGE_KEY);
  const openSeries = async () => {
    await openEveryTitle(page, 'series');
    const screen = page.locator('.view-panel-series');
    await screen.locator('.media-card', { hasText: 'Lantern Bay (2022)' }).click();
    const detail = screen.locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Lantern Bay (2022)' }).waitFor({ timeout: 20_000 });
    return detail;
  };
  const openMovie = async () => {
    await openEveryTitle(page, 'movie');
    const screen = page.locator('.view-panel-movies');
    await screen.locator('.media-card', { hasText: 'Night Ferry' }).click();
    const detail = screen.locator('.vod-detail');
    await detail.getByRole('heading', { name: 'Night Ferry' }).waitFor({ timeout: 20_000 });
    return detail;
  };

  test("a series without a key shows TVmaze's picture, plot and cast, and keeps them after a reload", { timeout: STEP_TIMEOUT_MS }, async () => {
    let detail = await openSeries();
    await detail.getByText(PLOT).waitFor({ timeout: 20_000 });
    await detail.getByText('Drama · Mystery').waitFor();
    await detail.getByText('★ 8.3').waitFor();
    await detail.getByText(CAST).waitFor();
    await imageShown('.view-panel-series .vod-detail-backdrop');
    const first = detail.locator('.vod-episode', { hasText: 'First Light' });
    await first.getByText('The lantern goes dark on the first night.').waitFor({ timeout: 20_000 });
    await imageShown('.view-panel-series .vod-episode-still img');
    assert.match(await first.locator('.vod-episode-still img').getAttribute('src'), new RegExp(`^${tvmaze.url}/uploads/images/`));
    assert.ok(tvmaze.targets.includes('/singlesearch/shows?q=Lantern%20Bay'), JSON.stringify(tvmaze.targets));
    await page.screenshot({ path: join(shots, 'series-from-tvmaze.png') });
    const row = () =>
      page.evaluate(() => window.library.db.query("SELECT plot, genre, \"cast\", imdb_id, backdrop_path FROM vodSeries WHERE series_id = 'e2e_901'").then((r) => r[0]));
    await untilTrue('the series row getting its facts', async () => (await row())?.plot === PLOT);
    assert.deepEqual(await row(), {
      plot: PLOT,
      genre: 'Drama, Mystery',
      cast: CAST,
      imdb_id: 'tt7420001',
      backdrop_path: `${tvmaze.url}/uploads/images/original_untouched/420/742001.jpg`,
    });

    // The service gone, a reload shows what the row kept.
    tvmaze.down = true;
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    detail = await openSeries();
    await detail.getByText(PLOT).waitFor({ timeout: 20_000 });
    await detail.getByText(CAST).waitFor();
    await detail.getByText('Drama · Mystery').waitFor();
    await imageShown('.view-panel-series .vod-detail-backdrop');
    await page.screenshot({ path: join(shots, 'series-after-reload.png') });
    tvmaze.down = false;
  });

  test('"Download Season 1" with a downloads folder queues the season into the show\'s season folder', { timeout: STEP_TIMEOUT_MS }, async () => {
    const detail = page.locator('.view-panel-series .vod-detail');
    await detail.getByRole('tab', { name: 'Season 1' }).click();
    await detail.getByRole('button', { name: 'Download Season 1' }).click();
    const dialog = page.getByRole('dialog', { name: 'Download Season 1' });
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('radio', { name: /Organize into Show → Season folders/ }).isChecked(), true);
    const season = join(downloads, 'Series', 'Lantern Bay (2022)', 'Season 1');
    assert.equal(await dialog.locator('code').textContent(), `${season}/`);
    await page.screenshot({ path: join(shots, 'season-download-dialog.png') });
    await dialog.getByRole('button', { name: 'Start Download' }).click();
    await dialog.waitFor({ state: 'detached' });
    const files = [join(season, 'Lantern Bay (2022) - S1E1.mp4'), join(season, 'Lantern Bay (2022) - S1E2.mp4')];
    await untilTrue('both episodes being listed', async () => (await storedDownloads()).length === 2);
    assert.deepEqual((await storedDownloads()).map((d) => [d.title, d.savePath]).reverse(), [
      ['Lantern Bay (2022) - S1E1', files[0]],
      ['Lantern Bay (2022) - S1E2', files[1]],
    ]);
    await untilTrue('the episodes being written', async () => (await storedDownloads()).every((d) => d.status === 'completed'), 60_000);
    for (const [file, text] of [[files[0], 'S1E1'], [files[1], 'S1E2']]) assert.equal(await readFile(file, 'utf8'), `media of ${text}\n`);
    await titleBar().locator('.nav-button[data-view="dvr"]').click();
    await page.getByRole('tab', { name: 'Downloads' }).click();
    await page.getByRole('article', { name: 'Lantern Bay (2022) - S1E2' }).waitFor({ timeout: 20_000 });
    await page.screenshot({ path: join(shots, 'downloads-tab.png') });
  });

  test('"Copy Stream URL" puts the movie\'s link on the clipboard, and "Download" downloads it', { timeout: STEP_TIMEOUT_MS }, async () => {
    const detail = await openMovie();
    const copy = detail.locator('.vod-copy-link');
    await copy.click();
    await copy.getByText('Copied URL!').waitFor({ timeout: 10_000 });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${provider.url}/movie/alice/pw/801.mp4`);
    await page.screenshot({ path: join(shots, 'movie-copied.png') });
    await copy.getByText('Copy Stream URL').waitFor({ timeout: 10_000 });

    await detail.getByRole('button', { name: 'Download', exact: true }).click();
    const file = join(downloads, 'Movies', 'Night Ferry.mp4');
    await untilTrue('the movie being listed', async () => (await storedDownloads()).some((d) => d.title === 'Night Ferry'));
    const record = (await storedDownloads()).find((d) => d.title === 'Night Ferry');
    assert.deepEqual([record.url, record.savePath, record.durationSecs, record.sourceId], [`${provider.url}/movie/alice/pw/801.mp4`, file, 5400, 'e2e']);
    await untilTrue('the movie being written', () => existsSync(file) && readFile(file, 'utf8').then((t) => t === 'media of Night Ferry\n'), 60_000);
  });

  test('the play menu\'s "External Player" starts the configured player and becomes the default', { timeout: STEP_TIMEOUT_MS }, async () => {
    const detail = page.locator('.view-panel-movies .vod-detail');
    await detail.getByRole('button', { name: 'Choose Player Mode (Current: Embedded)' }).click();
    const menu = detail.getByRole('menu', { name: 'Player options' });
    await menu.getByRole('menuitemradio', { name: 'External Player' }).focus();
    await page.screenshot({ path: join(shots, 'play-menu.png') });
    await menu.getByRole('menuitemradio', { name: 'External Player' }).click();
    await menu.waitFor({ state: 'detached' });
    // The fake player's file is made a moment before its line is written in it.
    const lines = await untilTrue('the external player starting', async () => {
      const written = existsSync(starts) ? (await readFile(starts, 'utf8')).split('\n').filter(Boolean) : [];
      return written.length > 0 ? written : null;
    });
    assert.deepEqual(lines, [`${provider.url}/movie/alice/pw/801.mp4`]);
    // The page stays: the movie plays in the other program.
    await detail.getByRole('button', { name: 'Choose Player Mode (Current: External)' }).waitFor();
    await page.screenshot({ path: join(shots, 'external-default.png') });
    assert.deepEqual(pageErrors, []);
  });
});
