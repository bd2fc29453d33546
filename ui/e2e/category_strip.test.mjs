// The Live TV category strip in the real desktop (test bridge), on a synced
// account of the fake provider with many categories: a folder made from the
// source's menu takes two categories through its own menu's folder editor and, pinned, stays at the top while the
// tree scrolls; a playlist dragged above the source with Ctrl keeps its place
// over a reload; auto-hide closes the strip when the pointer leaves and the
// edge handle brings it back; without auto-hide the "Show Sidebar" button
// shows only in the middle band of the left edge; a long name is marked.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, reloadWithSettings, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const WIDTH = 1600;
const HEIGHT = 1000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'category_strip');
const LONG_NAME = 'Documentaries about the history of every railway line ever built';
const CATEGORIES = [
  ...Array.from({ length: 30 }, (_, i) => [String(i + 1), `Topic ${String(i + 1).padStart(2, '0')}`]),
  ['31', LONG_NAME],
];
const streams = CATEGORIES.map(([id, name], i) => ({ num: i + 1, name: `${name} TV`, stream_type: 'live', stream_id: 500 + i, category_id: id }));

describe('the Live TV category strip', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let script;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          rita: {
            password: 'strip',
            actions: {
              get_live_categories: { json: CATEGORIES.map(([category_id, category_name]) => ({ category_id, category_name, parent_id: 0 })) },
              get_live_streams: { json: streams },
            },
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
        'zelmoStrip',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: WIDTH, height: HEIGHT }, pageErrors });
      await openLibrary(page, 'zelmoStrip');
      await mkdir(shots, { recursive: true });
      const source = { id: 'st', name: 'Strip', type: 'xtream', url: provider.url, username: 'rita', password: 'strip', enabled: true };
      const result = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoStrip.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await new Promise((r) => setTimeout(r, 100));
        }
      }, source);
      assert.deepEqual(result, { success: true });
      await page.locator('.nav-button[data-view="guide"]').click();
      await page.locator('.category-sidebar .sidebar-source', { hasText: 'Strip' }).waitFor();
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const strip = () => page.locator('.category-sidebar');
  const tree = () => strip().locator('.sidebar-tree');
  const sourceRow = () => strip().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Strip' });
  const menu = () => page.locator('.sidebar-context-menu');
  const reload = async (settings = {}) => {
    await reloadWithSettings(page, settings, pageErrors);
    await page.addScriptTag({ content: script });
    await openLibrary(page, 'zelmoStrip');
  };
  const expandSource = async () => {
    await sourceRow().waitFor();
    if ((await sourceRow().getAttribute('aria-expanded')) !== 'true') await sourceRow().click();
  };

  test('a folder made from the source menu holds two categories and, pinned, stays on top while the tree scrolls', { timeout: STEP_TIMEOUT_MS }, async () => {
    await expandSource();
    await sourceRow().click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Create category folder' }).click();
    await page.getByRole('alertdialog').getByRole('textbox').fill('Evening picks');
    await page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click();
    const folder = tree().locator('.sidebar-folder', { hasText: 'Evening picks' });
    await folder.waitFor();
    // The folder's menu opens the folder editor of the category manager.
    await folder.click({ button: 'right' });
    await menu().getByRole('menuitem', { name: /Manage folder/ }).click();
    const bulk = page.getByRole('dialog', { name: 'Bulk edit: Evening picks' });
    await bulk.getByRole('button', { name: 'Topic 29' }).click();
    await bulk.getByRole('button', { name: 'Topic 30' }).click();
    await bulk.getByText('In Folder (2)').waitFor();
    // Opened for the folder, the manager saves and closes with the folder editor.
    await bulk.getByRole('button', { name: 'Done' }).click();
    await bulk.waitFor({ state: 'detached' });
    await page.waitForFunction(() => [...document.querySelectorAll('.category-sidebar .sidebar-folder .sidebar-count')].some((c) => c.textContent === '2'));
    await folder.click();
    await tree().locator('.sidebar-category.folder-child', { hasText: 'Topic 29' }).waitFor();
    await tree().locator('.sidebar-category.folder-child', { hasText: 'Topic 30' }).waitFor();
    await page.screenshot({ path: join(shots, 'folder-open.png') });

    await folder.click({ button: 'right' });
    await menu().getByRole('menuitem', { name: /Pin folder to top/ }).click();
    await tree().locator('.sidebar-folder.pinned', { hasText: 'Evening picks' }).first().waitFor();
    // Pinned folders come first among the source's rows.
    const firstBelowSource = await tree().locator('.sidebar-row').evaluateAll((rows) =>
      rows.map((r) => r.textContent).find((text, i, all) => i > 0 && all[i - 1].includes('Strip')));
    assert.match(firstBelowSource ?? '', /Evening picks/);
    // Scrolled well into the source's categories, the header and the folder are drawn at the top of the tree.
    await tree().evaluate((element) => { element.scrollTop = 600; });
    const overlay = tree().locator('.sidebar-pinned-overlay');
    await overlay.locator('.sidebar-folder', { hasText: 'Evening picks' }).waitFor();
    await overlay.locator('.sidebar-source', { hasText: 'Strip' }).waitFor();
    const treeTop = (await tree().boundingBox()).y;
    const pinnedFolder = await overlay.locator('.sidebar-folder').boundingBox();
    assert.ok(pinnedFolder.y - treeTop < 60, `the pinned folder is drawn ${pinnedFolder.y - treeTop} px below the top`);
    await page.screenshot({ path: join(shots, 'folder-pinned-scrolled.png') });
    await tree().evaluate((element) => { element.scrollTop = 0; });
  });

  test('a long category name is marked as overflowing', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The last category: the virtualised tree draws it once scrolled to the end.
    await tree().evaluate((element) => { element.scrollTop = element.scrollHeight; });
    await page.waitForFunction((name) => [...document.querySelectorAll('.sidebar-category .sidebar-name')]
      .some((n) => n.textContent === name && n.classList.contains('overflowing')), LONG_NAME);
    await page.screenshot({ path: join(shots, 'long-name.png') });
    await tree().evaluate((element) => { element.scrollTop = 0; });
    const short = tree().locator('.sidebar-category .sidebar-name', { hasText: 'Topic 01' });
    await short.waitFor();
    assert.equal(await short.evaluate((n) => n.classList.contains('overflowing')), false);
  });

  test('a playlist dragged above the source with Ctrl keeps its place over a reload', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.getByRole('button', { name: 'Create Group or Playlist' }).click();
    await page.getByRole('tab', { name: 'Custom Playlist' }).click();
    await page.getByPlaceholder('Playlist name...').fill('Weekend');
    await page.keyboard.press('Enter');
    // A new playlist opens in the playlist editor; closing it leads back to the sidebar.
    await page.locator('.playlist-editor').getByRole('button', { name: 'Close', exact: true }).last().click();
    await page.locator('.playlist-editor').waitFor({ state: 'detached' });
    // Collapse the source so the playlist's row is in view.
    if ((await sourceRow().getAttribute('aria-expanded')) === 'true') await sourceRow().click();
    const playlist = tree().locator('.sidebar-playlist', { hasText: 'Weekend' });
    await playlist.waitFor();
    const owners = () => tree().locator('.sidebar-source').evaluateAll((rows) => rows.map((r) => r.querySelector('.sidebar-name').textContent));
    assert.deepEqual(await owners(), ['Strip', 'Weekend']);
    const from = await playlist.boundingBox();
    const to = await sourceRow().boundingBox();
    await page.keyboard.down('Control');
    await page.mouse.move(from.x + 40, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y - 10, { steps: 4 });
    await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 4 });
    await strip().locator('.sidebar-source[data-drop="above"]').waitFor();
    await page.screenshot({ path: join(shots, 'drag-playlist.png') });
    await page.mouse.up();
    await page.keyboard.up('Control');
    await page.waitForFunction(async () => (await window.zelmoStrip.db.query("SELECT value FROM prefs WHERE key = 'sidebar_sources_order'"))[0]?.value?.startsWith('["playlist:'));
    await reload();
    await page.locator('.nav-button[data-view="guide"]').click();
    await tree().locator('.sidebar-playlist', { hasText: 'Weekend' }).waitFor();
    assert.deepEqual(await owners(), ['Weekend', 'Strip']);
  });

  test('without auto-hide the Show Sidebar button appears only in the middle band of the left edge', { timeout: STEP_TIMEOUT_MS }, async () => {
    await strip().getByRole('button', { name: 'Hide Sidebar' }).click();
    await strip().waitFor({ state: 'detached' });
    const show = page.locator('.sidebar-edge-show');
    await page.mouse.move(20, HEIGHT * 0.1);
    await page.locator('.sidebar-edge-hint').waitFor();
    assert.equal(await page.locator('.sidebar-edge-show.shown').count(), 0);
    await page.mouse.move(20, HEIGHT * 0.5);
    await page.locator('.sidebar-edge-show.shown').waitFor();
    await page.screenshot({ path: join(shots, 'show-sidebar-band.png') });
    await page.mouse.move(400, HEIGHT * 0.5);
    await page.waitForFunction(() => !document.querySelector('.sidebar-edge-show.shown'));
    await page.mouse.move(20, HEIGHT * 0.5);
    // The button reaches past the edge strip that brings it: it stays under the pointer out to its far end.
    const { width } = await show.boundingBox();
    assert.ok(width - 8 > 50, `the button ends ${width} px from the edge, within the 50 px strip`);
    await show.click({ position: { x: width - 8, y: 10 } });
    await strip().waitFor();
  });

  test('with auto-hide the strip closes 500 ms after the pointer leaves and the edge handle shows it again', { timeout: STEP_TIMEOUT_MS }, async () => {
    await reload({ categorySidebarAutohide: true });
    await page.locator('.nav-button[data-view="guide"]').click();
    const handle = page.locator('.sidebar-edge-handle');
    await handle.waitFor();
    await handle.hover();
    await strip().waitFor();
    const box = await strip().boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    const left = Date.now();
    await page.mouse.move(box.x + box.width + 300, box.y + 200, { steps: 3 });
    await strip().waitFor({ state: 'detached' });
    assert.ok(Date.now() - left >= 450, `the strip closed after ${Date.now() - left} ms`);
    await page.screenshot({ path: join(shots, 'autohide-closed.png') });
    await page.mouse.move(600, 500);
    await handle.hover();
    await strip().waitFor();
    await page.screenshot({ path: join(shots, 'autohide-shown.png') });
    assert.deepEqual(pageErrors, []);
  });
});
