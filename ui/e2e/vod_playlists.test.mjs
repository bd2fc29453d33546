// VOD playlists through the real program and its embedded mpv (no picture or
// sound under the test bridge): "Weekend" is made from a movie page's "Add
// to playlist", gets a second movie and an episode, is reordered in the
// Playlists entry of the movies screen and played: the first plays, a seek
// near its end completes it and the next starts by itself. The queue dialog
// of the now-playing bar shows what plays and "Next" skips; "Randomize" and
// "Undo" give the order back and a reload keeps the playlists. A Jellyfin
// item's queue names the entries that came without names from a fake
// Jellyfin server. Every address is on 127.0.0.1: the provider's movie links
// lead to 20 s clips made by ffmpeg and served by the fake Jellyfin server.
// Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeJellyfin } from './fake_jellyfin.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncXtreamVod, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 150_000;
const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(here, '..'), 'test-results', 'vod-playlists');
const TOKEN = 'tok-e2e-queue-91';

describe('VOD playlists', () => {
  let desktop;
  let browser;
  let provider;
  let jellyfin;
  let page;
  let work;
  const pageErrors = [];

  before(
    async () => {
      await mkdir(shots, { recursive: true });
      work = await mkdtemp(join(tmpdir(), 'zelmo-vod-playlists-'));
      const clip = join(work, 'clip.mp4');
      await promisify(execFile)('ffmpeg', [
        '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x90:rate=10:duration=20',
        '-c:v', 'libx264', '-preset', 'ultrafast', '-movflags', '+faststart', clip,
      ]);
      jellyfin = await startFakeJellyfin(clip);
      provider = await startFakeProvider({});
      const clipAt = (name) => ({ status: 302, headers: { Location: `${jellyfin.url}/Videos/${name}/stream` } });
      const episode = (id, number, title) => ({ id, episode_num: number, title, container_extension: 'mp4', info: { duration_secs: 20 } });
      await provider.setScript({
        paths: {
          '/movie/alice/pw/701.mp4': clipAt('alpha'),
          '/movie/alice/pw/702.mp4': clipAt('blue'),
          '/series/alice/pw/9301.mp4': clipAt('ep1'),
          '/series/alice/pw/9302.mp4': clipAt('ep2'),
        },
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Drama', parent_id: 0 }] },
              get_vod_streams: {
                json: [
                  { stream_id: 701, name: 'Alpha Run', category_id: '10', container_extension: 'mp4', duration_secs: 20 },
                  { stream_id: 702, name: 'Blue Hour', category_id: '10', container_extension: 'mp4', duration_secs: 20 },
                ],
              },
              get_vod_info: { json: { info: { duration_secs: '20' }, movie_data: { container_extension: 'mp4' } } },
              get_series_categories: { json: [{ category_id: '20', category_name: 'Series-Drama', parent_id: 0 }] },
              get_series: { json: [{ series_id: 930, name: 'Harbour Watch', category_id: '20' }] },
              get_series_info: { json: { info: {}, episodes: { 1: [episode('9301', 1, 'First Tide'), episode('9302', 2, 'Second Tide')] } } },
            },
          },
        },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [], vodRefreshHours: 0, jellyfinEnabled: true, jellyfinServerUrl: jellyfin.url }),
      });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
        pageErrors,
      });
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
      () => jellyfin?.stop(),
      () => (work ? rm(work, { recursive: true, force: true }) : undefined),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const titleBar = () => page.locator('.title-bar');
  const movies = () => page.locator('.view-panel-movies');
  const bar = () => page.locator('.now-playing-bar');
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name).catch(() => null);
  const playingPath = (path, what) => untilTrue(what, async () => (await property('path')) === path, 30_000);
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('vod-playlists-store') ?? '{"state":{"playlists":[]}}').state.playlists);
  const itemTitles = () => page.locator('.playlist-detail .playlist-item-title').allTextContents();
  const titlesBecome = async (expected) => {
    await untilTrue('the playlist rows', async () => JSON.stringify(await itemTitles()) === JSON.stringify(expected), 30_000).catch(() => undefined);
    assert.deepEqual(await itemTitles(), expected);
  };

  async function addFromDetail(detail, button, playlist, create = false) {
    await button.click();
    const dialog = page.getByRole('dialog', { name: 'Add to Playlist' });
    await dialog.waitFor();
    if (create) {
      await dialog.getByLabel('Create New Playlist').fill(playlist);
      await shot('add-to-playlist-create');
      await dialog.getByRole('button', { name: 'Create Playlist' }).click();
    } else {
      await dialog.getByRole('button', { name: new RegExp(`^${playlist}`) }).click();
    }
    await dialog.getByText(`Added to ${playlist}`).waitFor();
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
  }

  // The title bar's view buttons toggle: a press on the view that shows leaves it.
  const showView = async (name, panel) => {
    if (!(await page.locator(panel).isVisible())) await titleBar().getByRole('button', { name, exact: true }).click();
    await page.locator(panel).waitFor();
  };
  // The pages open on their home view; "All" lists every title.
  const listEveryTitle = async (panel, all) => {
    const home = page.locator(panel).locator('.vod-sidebar-fixed', { hasText: 'Home' });
    await home.waitFor({ timeout: 20_000 });
    if ((await home.getAttribute('aria-current')) === 'true') await page.locator(panel).locator('.vod-sidebar-fixed', { hasText: all }).click();
  };
  const openMovie = async (title) => {
    await showView('Movies', '.view-panel-movies');
    await listEveryTitle('.view-panel-movies', 'All Movies');
    await movies().locator('.media-card', { hasText: title }).click();
    const detail = movies().locator('.vod-detail');
    await detail.getByRole('heading', { name: title }).waitFor({ timeout: 20_000 });
    return detail;
  };
  const openPlaylist = async (name, cardsShot) => {
    await showView('Movies', '.view-panel-movies');
    await movies().locator('.vod-sidebar').getByRole('button', { name: 'Playlists', exact: true }).click();
    const card = movies().locator('.playlist-card', { hasText: name });
    await card.waitFor();
    if (cardsShot !== undefined) await shot(cardsShot);
    await card.locator('.playlist-card-name').click();
    await movies().locator('.playlist-detail').waitFor();
  };

  test('"Weekend" is made from a movie page, filled, reordered and played; the end of an item starts the next', { timeout: STEP_TIMEOUT_MS }, async () => {
    let detail = await openMovie('Alpha Run');
    await addFromDetail(detail, detail.getByRole('button', { name: '＋ Add to Playlist' }), 'Weekend', true);
    await detail.locator('.vod-detail-close').click();
    detail = await openMovie('Blue Hour');
    await addFromDetail(detail, detail.getByRole('button', { name: '＋ Add to Playlist' }), 'Weekend');
    await detail.locator('.vod-detail-close').click();

    await showView('Series', '.view-panel-series');
    await listEveryTitle('.view-panel-series', 'All Series');
    const series = page.locator('.view-panel-series');
    await series.locator('.media-card', { hasText: 'Harbour Watch' }).click();
    const first = series.locator('.vod-episode', { hasText: 'First Tide' });
    await first.waitFor({ timeout: 20_000 });
    await first.getByRole('button', { name: '＋ Add to Playlist' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add to Playlist' });
    await dialog.waitFor();
    // The episode of the card comes chosen, the other not.
    assert.equal(await dialog.getByRole('checkbox', { name: /First Tide/ }).isChecked(), true);
    assert.equal(await dialog.getByRole('checkbox', { name: /Second Tide/ }).isChecked(), false);
    await shot('add-episode');
    await dialog.getByRole('button', { name: /^Weekend/ }).click();
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
    await series.locator('.vod-detail-close').click();

    await openPlaylist('Weekend');
    // The list refreshes its items against the library once it shows, and only then does the episode's title
    // take the library's two-digit numbers ("S1E1" as added from the series page).
    await titlesBecome(['Alpha Run', 'Blue Hour', 'Harbour Watch - S01E01: First Tide']);
    await movies().locator('.playlist-item', { hasText: 'Alpha Run' }).getByRole('button', { name: 'Move down' }).click();
    assert.deepEqual(await itemTitles(), ['Blue Hour', 'Alpha Run', 'Harbour Watch - S01E01: First Tide']);
    const [weekend] = await stored();
    assert.deepEqual(weekend.items.map((i) => [i.title, i.duration]), [['Blue Hour', 20], ['Alpha Run', 20], ['Harbour Watch - S01E01: First Tide', 20]]);
    await shot('playlist-reordered');

    await movies().getByRole('button', { name: '▶ Play in Order' }).click();
    await playingPath(`${provider.url}/movie/alice/pw/702.mp4`, 'Blue Hour playing');
    await bar().locator('.now-playing-playlist', { hasText: 'Weekend' }).waitFor({ timeout: 20_000 });
    await bar().getByText('Playing 1 of 3').waitFor();
    await untilTrue('the clip running', async () => Number(await property('time-pos')) > 0.5);
    await shot('playing-first');
    await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_seek', { seconds: 18.5 }));
    await playingPath(`${provider.url}/movie/alice/pw/701.mp4`, 'Alpha Run starting after Blue Hour ended');
    const progress = await page.evaluate(() => JSON.parse(localStorage.getItem('vod-playlists-progress')).state.byItemId);
    const done = progress[weekend.items[0].id];
    assert.ok(done?.completed === true && done.totalDuration >= 19 && done.progressSeconds >= 18, JSON.stringify(progress));
    await bar().getByText('Playing 2 of 3').waitFor({ timeout: 20_000 });
  });

  test('the queue dialog shows the current item and "Next" skips', { timeout: STEP_TIMEOUT_MS }, async () => {
    await bar().locator('.now-playing-playlist').click();
    const dialog = page.getByRole('dialog', { name: 'Weekend' });
    await dialog.waitFor();
    const current = dialog.locator('.playlist-item.current');
    await current.getByText('Alpha Run').waitFor();
    await current.getByText('Currently playing').waitFor();
    await dialog.locator('.playlist-item', { hasText: 'First Tide' }).getByText('Next up').waitFor();
    await dialog.locator('.playlist-item', { hasText: 'Blue Hour' }).locator('.playlist-item-watched').waitFor();
    await shot('queue-dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await bar().getByRole('button', { name: 'Next playlist item' }).click();
    await playingPath(`${provider.url}/series/alice/pw/9301.mp4`, 'the episode playing after "Next"');
    await bar().getByText('Playing 3 of 3').waitFor({ timeout: 20_000 });
    assert.equal(await bar().getByRole('button', { name: 'Next playlist item' }).count(), 0);
    await shot('queue-next');
    await bar().locator('.player-chrome-stop').click();
    await bar().waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('"Randomize" then "Undo" gives the order back, and a reload keeps the playlists', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openPlaylist('Weekend');
    const before = await itemTitles();
    const shuffle = movies().getByRole('button', { name: 'Shuffle Playlist' });
    // Three items come back in the same order one time in six; shuffle until they differ.
    for (let i = 0; i < 12 && JSON.stringify(await itemTitles()) === JSON.stringify(before); i++) await shuffle.click();
    assert.notDeepEqual(await itemTitles(), before);
    await shot('playlist-randomized');
    const undo = movies().locator('.playlist-undo');
    while (!(await undo.isDisabled())) await undo.click();
    assert.equal(await undo.textContent(), 'Undo Shuffle (0)');
    assert.deepEqual(await itemTitles(), before);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openPlaylist('Weekend', 'playlist-cards-after-reload');
    assert.deepEqual(await itemTitles(), before);
    await shot('playlist-after-reload');
  });

  test("a Jellyfin item's queue names its entries from the server", { timeout: STEP_TIMEOUT_MS }, async () => {
    const item = 'q-known';
    const payload = {
      url: `${jellyfin.url}/Videos/${item}/stream?Static=true&api_key=${TOKEN}`,
      title: 'Test Card',
      itemId: item,
      serverUrl: jellyfin.url,
      apiKey: TOKEN,
      userId: 'u-alice',
      queue: { items: [{ id: item, name: 'Test Card', type: 'Movie' }, { id: 'q-ep-a' }, { id: 'q-movie-b' }], index: 0, playlistName: 'Evening' },
    };
    // The Jellyfin view takes the client's play requests once it has been opened.
    await showView('Jellyfin', 'section.jellyfin-page');
    await page.evaluate((p) => window.__SHELL_INTERNALS__.invoke('plugin:event|emit', { event: 'jellyfin:play', payload: p }), payload);
    await bar().locator('.now-playing-playlist', { hasText: 'Evening' }).click({ timeout: 30_000 });
    const dialog = page.getByRole('dialog', { name: 'Evening' });
    await dialog.getByText('The Queue Pilot').waitFor({ timeout: 20_000 });
    await dialog.getByText('Queue Show · S1 E1').waitFor();
    await dialog.getByText('Queued Feature').waitFor();
    assert.ok(jellyfin.lines.includes('GET /Users/u-alice/Items?Ids=q-ep-a,q-movie-b&Fields=SeriesInfo'), jellyfin.lines.join('\n'));
    await shot('jellyfin-queue');
    await page.keyboard.press('Escape');
    assert.deepEqual(pageErrors, []);
  });
});
