// The playback header and the details dialog of the title that plays, in
// the real desktop (test bridge, real mpv without picture or sound). Two
// provider series of one season each, played from the Series screen: their
// synopses of 220 and 221 characters, the episode view without season pills,
// Escape back from it and then closed, another episode started from it. A
// fake Jellyfin server on 127.0.0.1 answers its episode list: the request
// carries the key in X-Emby-Token (not in the address), and a 401 is shown
// only when the item brought no episodes of its own. No Jellyfin screen is
// built yet, so its item is played the way such a screen would ask: the
// player's page event with the Jellyfin fields of the request.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const NOT_MANAGED = /^state not managed/;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'title_details');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const KEY = 'jf-e2e-key';

function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

// Exactly 220 and 221 characters.
const plotOf = (length) => `A harbour town keeps its lights on through the night. `.repeat(5).slice(0, length - 1) + '.';
const SERIES = [
  { id: 801, name: 'Short Watch', plot: plotOf(220), episodes: [['9801', 1, 'Dawn'], ['9802', 2, 'Noon']] },
  { id: 802, name: 'Long Watch', plot: plotOf(221), episodes: [['9811', 1, 'Arrival'], ['9812', 2, 'Low Tide'], ['9813', 3, 'Fog']] },
];

describe('the playback header and the title details dialog', () => {
  let provider;
  let jellyfin;
  const jellyfinRequests = [];
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(20) };
      provider = await startFakeProvider({
        paths: { '/series/alice/pw/9811.mp4': video, '/series/alice/pw/9812.mp4': video, '/series/alice/pw/9801.mp4': video, '/jf/play.y4m': video },
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_series_categories: { json: [{ category_id: '20', category_name: 'Drama', parent_id: 0 }] },
              get_series: { json: SERIES.map((s) => ({ series_id: s.id, name: s.name, category_id: '20', plot: s.plot })) },
              ...Object.fromEntries(
                SERIES.map((s) => [
                  `get_series_info?series_id=${s.id}`,
                  { json: { episodes: { 1: s.episodes.map(([id, num, title]) => ({ id, episode_num: num, title, container_extension: 'mp4', info: { duration_secs: 1200 } })) } } },
                ]),
              ),
            },
          },
        },
      });
      jellyfin = createServer((request, response) => {
        jellyfinRequests.push({ url: request.url, token: request.headers['x-emby-token'] });
        const url = new URL(request.url, 'http://127.0.0.1');
        if (url.pathname === '/Shows/show-1/Episodes') {
          response.writeHead(200, { 'content-type': 'application/json' });
          response.end(JSON.stringify({
            Items: [1, 2].map((n) => ({ Id: `ep-${n}`, IndexNumber: n, ParentIndexNumber: n === 1 ? 1 : 2, Name: `Jelly ${n}`, Overview: `<b>Part</b> ${n}`, CommunityRating: 7.5 })),
          }));
          return;
        }
        response.writeHead(401);
        response.end();
      });
      await new Promise((ready) => jellyfin.listen(0, '127.0.0.1', ready));
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [] }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
        pageErrors,
      });
      await mkdir(shots, { recursive: true });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      for (let attempt = 0; ; attempt++) {
        const answer = await page.evaluate(
          (s) =>
            window.__SHELL_INTERNALS__
              .invoke('sync_xtream_vod_series', { sourceId: s.id, baseUrl: s.url, username: s.username, password: s.password, userAgent: null })
              .then(() => null, (error) => String(error)),
          source,
        );
        if (answer === null) break;
        if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
        await sleep(100);
      }
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => new Promise((done) => jellyfin?.close(done))));

  const header = () => page.locator('.playback-header');
  const dialog = () => page.getByRole('dialog');

  async function playEpisodeOf(seriesName, episodeTitle) {
    await page.locator('.title-bar').getByRole('button', { name: 'Series', exact: true }).click();
    const series = page.locator('.view-panel-series');
    const detail = series.locator('.vod-detail');
    // The screen comes back with the series it showed last.
    await series.waitFor();
    if ((await detail.count()) > 0) {
      await detail.getByRole('button', { name: 'Back' }).click();
      await detail.waitFor({ state: 'detached' });
    }
    await series.locator('.vod-sidebar-fixed', { hasText: 'All Series' }).click();
    await series.locator('.media-card', { hasText: seriesName }).click();
    await detail.locator('.vod-episode', { hasText: episodeTitle }).waitFor({ timeout: 20_000 });
    await detail.locator('.vod-episode', { hasText: episodeTitle }).locator('.vod-episode-play').click();
    await header().locator('.playback-header-title', { hasText: seriesName }).waitFor({ timeout: 20_000 });
  }

  test('a synopsis of 220 characters has no toggle', { timeout: STEP_TIMEOUT_MS }, async () => {
    await playEpisodeOf('Short Watch', 'Dawn');
    assert.equal(await header().locator('.playback-header-subtitle').textContent(), 'S1 E1 · Dawn');
    await page.screenshot({ path: join(shots, 'playback-header.png') });
    await header().getByTitle('About this title').click();
    await dialog().locator('.title-details-synopsis').waitFor();
    assert.equal((await dialog().locator('.title-details-synopsis p').textContent()).length, 220);
    assert.equal(await dialog().getByRole('button', { name: 'Read more' }).count(), 0);
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
  });

  test('221 characters fold behind Read more; one season shows no pills; Escape leaves the episodes, then the dialog', { timeout: STEP_TIMEOUT_MS }, async () => {
    await playEpisodeOf('Long Watch', 'Arrival');
    await header().getByTitle('About this title').click();
    await dialog().getByRole('button', { name: 'Read more' }).waitFor();
    await page.screenshot({ path: join(shots, 'title-details.png') });
    await dialog().getByRole('button', { name: 'Read more' }).click();
    await dialog().getByRole('button', { name: 'Show less' }).waitFor();

    await dialog().getByRole('button', { name: 'Episodes', exact: true }).click();
    await dialog().locator('.title-details-episode', { hasText: 'Low Tide' }).waitFor({ timeout: 20_000 });
    assert.equal(await dialog().locator('.title-details-seasons').count(), 0);
    assert.deepEqual(await dialog().locator('.title-details-episode-name').allTextContents(), ['1 Arrival', '2 Low Tide', '3 Fog']);
    assert.match(await dialog().locator('.title-details-episode.active').textContent(), /Arrival/);
    await page.screenshot({ path: join(shots, 'title-details-episodes.png') });
    await page.keyboard.press('Escape');
    await dialog().getByRole('button', { name: 'Episodes', exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });

    // An episode chosen in the dialog plays next.
    await header().getByTitle('About this title').click();
    await dialog().getByRole('button', { name: 'Episodes', exact: true }).click();
    await dialog().locator('.title-details-episode', { hasText: 'Low Tide' }).getByRole('button').click();
    await dialog().waitFor({ state: 'detached' });
    await header().locator('.playback-header-subtitle', { hasText: 'S1 E2 · Low Tide' }).waitFor({ timeout: 20_000 });
  });

  async function playJellyfin(title, seriesId, episodes) {
    await page.evaluate(
      ([url, server, key, id, own, name]) =>
        window.dispatchEvent(new CustomEvent('zelmo:play-vod', {
          detail: {
            request: {
              // Each play its own address, so that no play is taken for the one before.
              url: `${url}?${id}-${own.length}`, title: name, type: 'series', source_id: 'jellyfin', playbackSourceView: 'jellyfin',
              jellyfinServerUrl: server, jellyfinApiKey: key, jellyfinSeriesId: id, jellyfinItemId: 'ep-1', seasonNum: 1, episodeNum: 1,
              episodeInfo: 'S1 E1', jellyfinEpisodes: own,
            },
          },
        })),
      [`${provider.url}/jf/play.y4m`, `http://127.0.0.1:${jellyfin.address().port}`, KEY, seriesId, episodes, title],
    );
    // The header names the new item once it is the one that plays.
    await header().locator('.playback-header-title', { hasText: title }).waitFor({ timeout: 20_000 });
  }

  test('a Jellyfin series: the episode request carries X-Emby-Token; a 401 shows only without episodes of its own', { timeout: STEP_TIMEOUT_MS }, async () => {
    await playJellyfin('Jelly Show', 'show-1', []);
    await header().getByTitle('About this title').click();
    await dialog().getByRole('button', { name: 'Episodes', exact: true }).click();
    await dialog().locator('.title-details-episode', { hasText: 'Jelly 1' }).waitFor({ timeout: 20_000 });
    const asked = jellyfinRequests.find((r) => r.url.startsWith('/Shows/show-1/Episodes'));
    assert.equal(asked.token, KEY);
    assert.doesNotMatch(asked.url, /api_key|jf-e2e-key/);
    // Two seasons: the pills, the playing season chosen; the overview as text.
    assert.equal(await dialog().getByRole('button', { name: 'Season 1' }).getAttribute('aria-pressed'), 'true');
    assert.match(await dialog().locator('.title-details-episode.active').textContent(), /Jelly 1.*★ 7\.5.*<b>Part<\/b> 1/);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });

    await playJellyfin('Jelly Gone', 'show-401', []);
    await header().getByTitle('About this title').click();
    await dialog().getByRole('button', { name: 'Episodes', exact: true }).click();
    await dialog().getByRole('alert').filter({ hasText: 'Failed to fetch episodes (401)' }).waitFor({ timeout: 20_000 });
    await dialog().getByRole('button', { name: 'Try Again' }).waitFor();
    await page.screenshot({ path: join(shots, 'jellyfin-401.png') });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });

    await playJellyfin('Jelly Kept', 'show-401', [{ id: 'own-1', indexNumber: 1, parentIndexNumber: 1, name: 'Own Episode', overview: 'Brought along.' }]);
    await header().getByTitle('About this title').click();
    const before = jellyfinRequests.length;
    await dialog().getByRole('button', { name: 'Episodes', exact: true }).click();
    await dialog().locator('.title-details-episode', { hasText: 'Own Episode' }).waitFor();
    for (let i = 0; i < 100 && jellyfinRequests.length === before; i++) await sleep(100);
    assert.ok(jellyfinRequests.slice(before).some((r) => r.url.startsWith('/Shows/show-401/Episodes')));
    await page.waitForFunction(() => !document.querySelector('[role="dialog"] .title-details-state'));
    assert.equal(await dialog().getByRole('alert').count(), 0);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
    assert.deepEqual(pageErrors, []);
  });
});
