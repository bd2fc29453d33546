// The movies column in the real desktop over its test bridge, with an Xtream
// catalogue and a Stalker portal of the fake provider: a portal category is
// read from the portal when it is opened (and not again while its read is
// fresh), a source's categories are switched off and ordered in the manager,
// sources are dragged into place with the drag key, and the hidden column
// comes back from the window's left edge. What the user set survives a reload.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { invokeWhenReady, launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'vod_categories');
const MAC = '00:1A:79:00:00:01';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const portalFilm = (id, name) => ({ id, name, cmd: `/media/file_${id}.mpg`, year: '2020' });

const SCRIPT = {
  xtream: {
    alice: {
      password: 'pw',
      actions: {
        get_vod_categories: {
          json: [
            { category_id: '10', category_name: 'Movies-Action', parent_id: 0 },
            { category_id: '11', category_name: 'Drama', parent_id: 0 },
            { category_id: '12', category_name: 'Comedy', parent_id: 0 },
          ],
        },
        get_vod_streams: {
          json: [
            { stream_id: 501, name: 'Harbour Lights', category_id: '10', container_extension: 'mp4' },
            { stream_id: 502, name: 'Quiet Rooms', category_id: '11', container_extension: 'mp4' },
            { stream_id: 503, name: 'Paper Moons', category_id: '12', container_extension: 'mp4' },
          ],
        },
      },
    },
  },
  stalker: {
    macs: [MAC],
    actions: {
      // Live TV of the portal is empty: its sync at start has nothing to say.
      'itv.get_genres': { json: { js: [] } },
      'itv.get_all_channels': { json: { js: { data: [] } } },
      'vod.get_categories': { json: { js: [{ id: '*', title: 'All' }, { id: '3', title: 'Thrillers' }, { id: '4', title: 'Westerns' }] } },
      'series.get_categories': { json: { js: [] } },
      'vod.get_ordered_list?category=3&p=1': {
        json: { js: { total_items: 3, max_page_items: 2, data: [portalFilm('71', 'Cold Signal'), portalFilm('72', 'Night Ferry')] } },
      },
      // The second page is slow, so the first opening can be seen reading.
      'vod.get_ordered_list?category=3&p=2': {
        delayMs: 1500,
        json: { js: { total_items: 3, max_page_items: 2, data: [portalFilm('73', 'Glass Tower')] } },
      },
      'vod.get_ordered_list?category=4&p=1': {
        json: { js: { total_items: 1, max_page_items: 2, data: [portalFilm('81', 'Dust Road')] } },
      },
    },
  },
};

describe('the movies column', () => {
  let desktop;
  let browser;
  let provider;
  let page;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider(SCRIPT);
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, collapseSourceCategoriesOnStartup: false, navHiddenTabs: [] }),
      });
      browser = await launchBrowser();
      await mkdir(shots, { recursive: true });
      page = await openPageWithScript(
        browser,
        desktop,
        await pageBundle(
          "export { db } from './src/data/database.ts';\nexport { syncPortalVodCategories } from './src/sources/portalVod.ts';\n",
          'library',
        ),
        { viewport: { width: 1600, height: 1000 }, pageErrors },
      );
      await openLibrary(page, 'library');
      const xtream = { id: 'xt', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      const portal = { id: 'st', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true };
      await page.evaluate(async ([x, p]) => {
        await window.storage.saveSource(x);
        await window.storage.saveSource(p);
      }, [xtream, portal]);
      await invokeWhenReady(page, 'sync_xtream_vod_movies', {
        sourceId: xtream.id,
        baseUrl: xtream.url,
        username: xtream.username,
        password: xtream.password,
        userAgent: null,
      });
      // A portal's VOD sync stores its categories only.
      const stored = await page.evaluate((p) => window.library.syncPortalVodCategories(p), portal);
      assert.equal(stored, 2);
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

  const screen = () => page.locator('.view-panel-movies');
  const column = () => screen().locator('.vod-sidebar');
  const openMovies = async (withColumn = true) => {
    await page.locator('.title-bar').getByRole('button', { name: 'Movies', exact: true }).click();
    if (withColumn) await column().waitFor({ timeout: 20_000 });
    else await screen().locator('.vod-page-content').waitFor({ timeout: 20_000 });
  };
  const reload = async (withColumn = true) => {
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openMovies(withColumn);
    // The sources' groups come with the stored categories, a moment after the column.
    if (withColumn) await column().locator('.vod-sidebar-group-head').nth(1).waitFor({ timeout: 20_000 });
  };
  const header = (name) => column().locator('.vod-sidebar-group-head', { hasText: name });
  const expand = async (name) => {
    if ((await header(name).getAttribute('aria-expanded')) === 'false') await header(name).click();
  };
  const groupOrder = () => column().locator('.vod-sidebar-group-head .vod-sidebar-entry-name').allTextContents();
  const categoriesOf = (sourceId) =>
    column().locator(`.vod-sidebar-group[data-source-id="${sourceId}"] .vod-sidebar-category`).allTextContents();
  const portalReads = async (category) =>
    (await provider.targets()).filter((t) => t.includes('action=get_ordered_list') && t.includes(`category=${category}&`)).length;

  test('a portal category is read when it is opened, with its progress, and then from the cache', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMovies();
    await expand('Portal');
    await expand('E2E Xtream');
    await column().getByRole('button', { name: 'Thrillers', exact: true }).click();
    const loading = screen().locator('.vod-category-sync');
    await loading.getByText('Loading...').waitFor({ timeout: 20_000 });
    await loading.getByRole('progressbar').waitFor();
    await loading.getByText('1/2').waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'portal-category-loading.png') });
    await screen().getByText('3 items').waitFor({ timeout: 20_000 });
    assert.deepEqual(await screen().locator('.vod-browse .media-card-title').allTextContents(), ['Cold Signal', 'Glass Tower', 'Night Ferry']);
    await page.screenshot({ path: join(shots, 'portal-category.png') });
    assert.equal(await portalReads(3), 2);
    // Another category, and back at once: the first is still fresh.
    await column().getByRole('button', { name: 'Westerns', exact: true }).click();
    await screen().getByText('1 item').waitFor({ timeout: 20_000 });
    await column().getByRole('button', { name: 'Thrillers', exact: true }).click();
    await screen().getByText('3 items').waitFor({ timeout: 20_000 });
    await sleep(500);
    assert.equal(await portalReads(3), 2);
  });

  test('the manager switches a category off and moves another to the top, for good', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The provider's own order until the user sets one.
    assert.deepEqual(await categoriesOf('xt'), ['Action', 'Drama', 'Comedy']);
    await header('E2E Xtream').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Manage VOD categories' }).click();
    const dialog = page.getByRole('dialog', { name: 'Manage VOD Categories - E2E Xtream' });
    await dialog.getByText('3 of 3 movies categories enabled').waitFor({ timeout: 10_000 });
    await dialog.getByRole('checkbox', { name: 'Drama' }).uncheck();
    await dialog.getByRole('button', { name: 'Move to top: Comedy' }).click();
    await dialog.getByText('2 of 3 movies categories enabled').waitFor();
    await page.screenshot({ path: join(shots, 'category-manager.png') });
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(
      () => [...document.querySelectorAll('.vod-sidebar-group[data-source-id="xt"] .vod-sidebar-category')].map((n) => n.textContent).join() === 'Comedy,Action',
      null,
      { timeout: 10_000 },
    );
    await reload();
    await expand('E2E Xtream');
    assert.deepEqual(await categoriesOf('xt'), ['Comedy', 'Action']);
  });

  test('a source dragged with Ctrl keeps its place, and the drag hint stays closed', { timeout: STEP_TIMEOUT_MS }, async () => {
    const hint = column().getByRole('note');
    await hint.getByText('Hold Ctrl to drag and reorder sources and categories').waitFor({ timeout: 10_000 });
    assert.deepEqual(await groupOrder(), ['E2E Xtream', 'Portal']);
    const portal = await header('Portal').boundingBox();
    const xtream = await header('E2E Xtream').boundingBox();
    await page.keyboard.down('Control');
    await page.mouse.move(portal.x + 40, portal.y + portal.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 8; step++) {
      await page.mouse.move(xtream.x + 40, portal.y + portal.height / 2 + ((xtream.y - portal.y) * step) / 8);
    }
    await page.screenshot({ path: join(shots, 'source-drag.png') });
    await page.mouse.up();
    await page.keyboard.up('Control');
    assert.deepEqual(await groupOrder(), ['Portal', 'E2E Xtream']);
    await hint.getByRole('button', { name: 'Dismiss hint' }).click();
    await hint.waitFor({ state: 'detached' });
    await reload();
    await page.waitForFunction(
      () => [...document.querySelectorAll('.vod-sidebar-group-head .vod-sidebar-entry-name')].map((n) => n.textContent).join() === 'Portal,E2E Xtream',
      null,
      { timeout: 10_000 },
    );
    await sleep(500);
    assert.equal(await column().getByRole('note').count(), 0);
  });

  test('the hidden column comes back from the left edge of the window', { timeout: STEP_TIMEOUT_MS }, async () => {
    await column().getByRole('button', { name: 'Hide categories' }).click();
    await column().waitFor({ state: 'detached' });
    const show = screen().getByRole('button', { name: 'Show categories' });
    // Away from the edge the button is there for the keyboard only, drawn when focused.
    await page.mouse.move(800, 500);
    assert.equal(await show.evaluate((b) => getComputedStyle(b).opacity), '0');
    await page.mouse.move(10, 100);
    await screen().locator('.vod-sidebar-marker').waitFor();
    await page.mouse.move(10, 500);
    await screen().locator('.vod-sidebar-show.shown').waitFor();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.vod-sidebar-show')).opacity === '1');
    await page.screenshot({ path: join(shots, 'hidden-column.png') });
    await reload(false);
    assert.equal(await screen().locator('.vod-sidebar').count(), 0);
    await page.mouse.move(12, 480);
    await show.click();
    await column().waitFor();
    assert.deepEqual(pageErrors, []);
  });
});
