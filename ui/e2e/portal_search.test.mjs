// The Stalker Server Search of the movies screen in the real desktop over its
// test bridge, against two portals of the fake provider on 127.0.0.1: one
// portal is searched in steps of four pages, then both at once with a tab
// per portal, and a hit opens its detail page and plays in the desktop's
// mpv from a loopback peer serving an ffmpeg-made file.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'portal_search');
const MAC = '00:1A:79:00:00:01';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A 20 s clip the portal's movie link leads to. */
async function clip(dir) {
  const file = join(dir, 'matrix.mkv');
  await promisify(execFile)('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x90:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440',
    '-t', '20', '-c:v', 'mpeg4', '-c:a', 'mp2', file,
  ]);
  return readFile(file);
}

const film = (n, name) => ({ id: String(n), name, cmd: `/media/file_${n}.mpg`, year: '1999' });

/** A portal answering "matrix" with `total` hits named `prefix` n, 14 a page; page 2 comes slowly. */
function portalScript(total, prefix, link) {
  const pages = Math.ceil(total / 14);
  const actions = {
    // Live TV and the catalogue are empty: the sync at start has nothing to say.
    'itv.get_genres': { json: { js: [] } },
    'itv.get_all_channels': { json: { js: { data: [] } } },
    'vod.get_categories': { json: { js: [] } },
    'series.get_categories': { json: { js: [] } },
    'vod.create_link': { json: { js: { cmd: `ffmpeg ${link}` } } },
  };
  for (let p = 1; p <= pages; p++) {
    const items = [];
    for (let n = (p - 1) * 14 + 1; n <= Math.min(p * 14, total); n++) items.push(film(n, `${prefix} ${String(n).padStart(3, '0')}`));
    actions[`vod.get_ordered_list?search=matrix&p=${p}`] = {
      ...(p === 2 ? { delayMs: 1500 } : {}),
      json: { js: { total_items: total, max_page_items: 14, data: items } },
    };
  }
  return { stalker: { macs: [MAC], actions } };
}

describe('the Stalker Server Search', () => {
  let work;
  let media;
  let one;
  let two;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      work = await mkdtemp(join(tmpdir(), 'zelmo-portal-search-'));
      const mkv = await clip(work);
      media = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'video/x-matroska', 'Content-Length': mkv.length });
        response.end(mkv);
      });
      await new Promise((r) => media.listen(0, '127.0.0.1', r));
      const link = `http://127.0.0.1:${media.address().port}/matrix.mkv`;
      one = await startFakeProvider(portalScript(100, 'The Matrix', link));
      two = await startFakeProvider(portalScript(3, 'Matrix Origins', link));
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, stalkerServerSearchEnabled: true, navHiddenTabs: [] }),
      });
      browser = await launchBrowser();
      await mkdir(shots, { recursive: true });
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
        pageErrors,
      });
      await openLibrary(page, 'library');
      await page.evaluate(async (portals) => {
        for (const portal of portals) await window.storage.saveSource(portal);
      }, [
        { id: 'pa', name: 'Portal One', type: 'stalker', url: one.url, mac: MAC, enabled: true },
        { id: 'pb', name: 'Portal Two', type: 'stalker', url: two.url, mac: MAC, enabled: true },
      ]);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => one?.stop(),
      () => two?.stop(),
      () => new Promise((r) => (media ? media.close(r) : r())),
      () => (work ? rm(work, { recursive: true, force: true }) : undefined),
    ),
  );

  const screen = () => page.locator('.view-panel-movies');
  const view = () => screen().locator('.portal-search');
  const status = () => view().getByRole('status');
  const pagesAsked = async (provider) =>
    (await provider.targets()).filter((t) => t.includes('action=get_ordered_list') && t.includes('search=matrix')).map((t) => Number(/[?&]p=(\d+)/.exec(t)[1]));
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  const movieRows = async () => (await page.evaluate(() => window.library.db.query('SELECT count(*) AS n FROM vodMovies')))[0].n;

  test('the first entry of the column searches one portal in steps of four pages', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar').getByRole('button', { name: 'Movies', exact: true }).click();
    const first = screen().locator('.vod-sidebar-list > .vod-sidebar-entry').first();
    // The entry joins the column once the portal sources are read.
    await screen().locator('.vod-sidebar-list > .vod-sidebar-entry', { hasText: 'Stalker Server Search' }).waitFor({ timeout: 20_000 });
    assert.equal(await first.textContent(), 'Stalker Server Search');
    await first.click();
    await view().getByRole('heading', { name: 'Stalker Server Search' }).waitFor({ timeout: 10_000 });
    assert.equal(await view().getByLabel('Source').inputValue(), 'pa');
    await view().getByRole('searchbox', { name: 'Search the server...' }).fill('matrix');
    await view().getByRole('searchbox', { name: 'Search the server...' }).press('Enter');
    await status().getByText('Loading page 1 of 8...').waitFor({ timeout: 20_000 });
    await page.screenshot({ path: join(shots, 'one-portal-loading.png') });
    await status().getByText('56 results').waitFor({ timeout: 20_000 });
    await status().getByText('More matches on this server').waitFor();
    assert.equal(await view().locator('.media-card').first().locator('.media-card-title').textContent(), 'The Matrix 001');
    assert.deepEqual(await pagesAsked(one), [1, 2, 3, 4]);
    await view().getByRole('button', { name: 'Load all results' }).waitFor();
    await page.screenshot({ path: join(shots, 'one-portal.png') });

    await view().getByRole('button', { name: 'Show more results' }).click();
    await status().getByText('100 results').waitFor({ timeout: 20_000 });
    assert.deepEqual(await pagesAsked(one), [1, 2, 3, 4, 5, 6, 7, 8]);
    // Everything is read: nothing more is offered.
    assert.equal(await view().getByRole('button', { name: 'Show more results' }).count(), 0);
    assert.equal(await movieRows(), 100);
  });

  test('all portals at once: the answers merged, one tab per portal', { timeout: STEP_TIMEOUT_MS }, async () => {
    await view().getByLabel('Source').selectOption({ label: 'All sources' });
    await view().getByRole('button', { name: 'Search', exact: true }).click();
    await status().getByText('59 results').waitFor({ timeout: 30_000 });
    const tabs = view().getByRole('tablist', { name: 'Servers' }).getByRole('tab');
    assert.deepEqual(await tabs.allTextContents(), ['All 59', 'Portal One 56', 'Portal Two 3']);
    assert.equal(await tabs.first().getAttribute('aria-selected'), 'true');
    // Merged by name: the second portal's titles come first.
    assert.equal(await view().locator('.media-card-title').first().textContent(), 'Matrix Origins 001');
    await page.screenshot({ path: join(shots, 'all-portals.png') });
    await tabs.nth(2).click();
    await status().getByText('3 results').waitFor();
    assert.deepEqual(await view().locator('.media-card-title').allTextContents(), ['Matrix Origins 001', 'Matrix Origins 002', 'Matrix Origins 003']);
    // The first portal was asked its first pages again: its rows were rewritten, not added.
    assert.equal(await movieRows(), 103);
    await tabs.first().click();
    await status().getByText('59 results').waitFor();
  });

  test('a hit opens its detail page and plays', { timeout: STEP_TIMEOUT_MS }, async () => {
    await view().locator('.media-card[data-vod-id="pa_1"]').click();
    const detail = screen().locator('.vod-detail');
    await detail.getByRole('heading', { name: 'The Matrix 001' }).waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'hit-detail.png') });
    await detail.getByRole('button', { name: '▶ Play' }).click();
    for (let i = 0; i < 300; i++) {
      if ((await property('path').catch(() => null)) === `http://127.0.0.1:${media.address().port}/matrix.mkv`) break;
      await sleep(100);
    }
    assert.equal(await property('path'), `http://127.0.0.1:${media.address().port}/matrix.mkv`);
    for (let i = 0; i < 300 && !((await property('time-pos').catch(() => 0)) > 0.5); i++) await sleep(100);
    assert.ok((await property('time-pos')) > 0.5, 'the clip ran');
    assert.deepEqual(pageErrors, []);
  });
});
