// The category and channel managers in the real desktop (test bridge), on an
// Xtream account and an M3U playlist of the fake provider: opened from the
// sidebar's source menu, from Settings > Sources and from the guide toolbar,
// they disable, rename and reorder categories, fetch the provider's order
// again, fold categories into a folder and filter words out of channel names.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const WIDTH = 1600;
const HEIGHT = 1000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'managers');

const CATEGORIES = [['1', 'News'], ['2', 'Sports'], ['3', 'Kids'], ['4', 'Movies']];
const CHANNELS = [['CNN HD', '1'], ['BBC HD', '1'], ['Sport Arena', '2'], ['Cartoons', '3'], ['Kino Plus', '4']];
const streams = CHANNELS.map(([name, category], i) => ({ num: i + 1, name, stream_type: 'live', stream_id: 100 + i, category_id: category }));
const PLAYLIST = '#EXTM3U\n#EXTINF:-1 group-title="Radio",Radio One\nhttp://127.0.0.1:9/1\n#EXTINF:-1 group-title="Local",Town TV\nhttp://127.0.0.1:9/2\n';

describe('category and channel managers', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          mara: {
            password: 'cats',
            actions: {
              get_live_categories: { json: CATEGORIES.map(([category_id, category_name]) => ({ category_id, category_name, parent_id: 0 })) },
              get_live_streams: { json: streams },
            },
          },
        },
        paths: { '/list.m3u': PLAYLIST },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
        'zelmoManagers',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: WIDTH, height: HEIGHT }, pageErrors });
      await openLibrary(page, 'zelmoManagers');
      await mkdir(shots, { recursive: true });
      const sources = [
        { id: 'xt', name: 'Cats', type: 'xtream', url: provider.url, username: 'mara', password: 'cats', enabled: true },
        { id: 'pl', name: 'Radio List', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true },
      ];
      const results = await page.evaluate(async (list) => {
        const out = [];
        for (const s of list) {
          await window.storage.saveSource(s);
          const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
          for (let attempt = 0; ; attempt++) {
            const answer = await window.zelmoManagers.sources.syncSource(stored);
            if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) {
              out.push(answer);
              break;
            }
            await new Promise((r) => setTimeout(r, 100));
          }
        }
        return out;
      }, sources);
      assert.deepEqual(results, [{ success: true }, { success: true }]);
      await page.locator('.nav-button[data-view="guide"]').click();
      await page.locator('.category-sidebar').waitFor();
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const query = (sql, params = []) => page.evaluate(([s, p]) => window.zelmoManagers.db.query(s, p), [sql, params]);
  const tree = () => page.locator('.category-sidebar');
  const manager = () => page.getByRole('dialog', { name: /^Manage Categories - / });
  const sourceRow = (name) => tree().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: name });
  const openFromSidebar = async (name) => {
    await sourceRow(name).click({ button: 'right' });
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Manage categories' }).click();
    await manager().waitFor();
    await manager().locator('.manager-row').first().waitFor();
  };
  const rowNames = () => manager().locator('.manager-row .manager-name').allTextContents();
  const expandSource = async (source) => {
    const row = sourceRow(source);
    if ((await row.getAttribute('aria-expanded')) === 'false') await row.click();
  };

  test('disabling, renaming and moving a category to the top shows in the sidebar after the save', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openFromSidebar('Cats');
    assert.deepEqual(await rowNames(), ['News', 'Sports', 'Kids', 'Movies']);
    await manager().getByRole('checkbox', { name: 'Kids' }).uncheck();
    await manager().getByRole('button', { name: 'Rename category (or double-click the name): Sports' }).click();
    const field = manager().getByRole('textbox', { name: 'Display name override for this category' });
    await field.fill('Football');
    await field.press('Enter');
    await manager().getByRole('button', { name: '↑↑ Movies' }).click();
    assert.deepEqual(await rowNames(), ['Movies', 'News', 'Football (Sports)', 'Kids']);
    await manager().getByText('3 of 4 categories enabled').waitFor();
    await page.screenshot({ path: join(shots, 'category-manager.png') });

    // With unsaved edits a press on the dimmed page keeps the dialog.
    await page.mouse.click(20, HEIGHT - 20);
    assert.ok(await manager().isVisible());
    await manager().getByRole('button', { name: 'Save Changes' }).click();
    await manager().waitFor({ state: 'detached' });
    await expandSource('Cats');
    await page.waitForFunction(() => {
      const names = [...document.querySelectorAll('.category-sidebar .sidebar-category .sidebar-name')].map((e) => e.textContent);
      return names.join() === 'Movies,News,Football';
    });
    await page.screenshot({ path: join(shots, 'sidebar-after-save.png') });
  });

  test('"Server Order" asks the provider again and puts its order back', { timeout: STEP_TIMEOUT_MS }, async () => {
    const asked = async () => (await provider.targets()).filter((t) => t.includes('action=get_live_categories')).length;
    const before = await asked();
    await openFromSidebar('Cats');
    assert.deepEqual((await rowNames()).slice(0, 2), ['Movies', 'News']);
    await manager().getByRole('button', { name: /Server Order/ }).click();
    await page.waitForFunction(() => document.querySelector('.category-manager .manager-row .manager-name')?.textContent === 'News');
    assert.equal(await asked(), before + 1);
    assert.deepEqual(await rowNames(), ['News', 'Football (Sports)', 'Kids', 'Movies']);
    // Cancel asks before the edits go.
    await manager().getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('alertdialog', { name: 'Unsaved Changes' }).getByRole('button', { name: 'Discard Changes' }).click();
    await manager().waitFor({ state: 'detached' });
    const stored = await query("SELECT category_id FROM categories WHERE source_id = 'xt' ORDER BY display_order");
    assert.deepEqual(stored.map((r) => r.category_id), ['xt_4', 'xt_1', 'xt_2', 'xt_3']);
  });

  test('a new folder takes two categories through the bulk editor', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openFromSidebar('Cats');
    await manager().getByRole('button', { name: /Create Folder/ }).click();
    const prompt = page.getByRole('alertdialog', { name: 'Create New Folder' });
    await prompt.getByRole('textbox').fill('Evening');
    await prompt.getByRole('button', { name: 'OK' }).click();
    const bulk = page.getByRole('dialog', { name: 'Bulk edit: Evening' });
    await bulk.waitFor();
    await bulk.getByRole('button', { name: 'News' }).click();
    await bulk.getByRole('button', { name: 'Movies' }).click();
    await bulk.getByText('In Folder (2)').waitFor();
    await page.screenshot({ path: join(shots, 'folder-bulk-editor.png') });
    await bulk.getByRole('button', { name: 'Done' }).click();
    const folder = manager().getByRole('region', { name: 'Evening' });
    await folder.getByText('(2 categories)').waitFor();
    await page.screenshot({ path: join(shots, 'category-folders.png') });
    await manager().getByRole('button', { name: 'Save Changes' }).click();
    await manager().waitFor({ state: 'detached' });
    const rows = await query(
      "SELECT c.category_id FROM categories c JOIN category_folders f ON f.folder_id = c.folder_id WHERE f.name = 'Evening' ORDER BY c.category_id");
    assert.deepEqual(rows.map((r) => r.category_id), ['xt_1', 'xt_4']);
  });

  test('Settings > Sources opens the same manager, with the M3U playlist fetched afresh for its order', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    const tab = page.locator('.settings-content .sources-editor');
    await tab.getByRole('button', { name: 'Manage categories: Radio List' }).click();
    await manager().waitFor();
    assert.equal(await manager().getByRole('heading').first().textContent(), 'Manage Categories - Radio List');
    await manager().locator('.manager-row').first().waitFor();
    assert.deepEqual(await rowNames(), ['Radio', 'Local']);
    await manager().getByRole('button', { name: '↑↑ Local' }).click();
    const before = (await provider.targets()).filter((t) => t.startsWith('/list.m3u')).length;
    await manager().getByRole('button', { name: /Server Order/ }).click();
    await page.waitForFunction(() => document.querySelector('.category-manager .manager-row .manager-name')?.textContent === 'Radio');
    assert.equal((await provider.targets()).filter((t) => t.startsWith('/list.m3u')).length, before + 1);
    await page.screenshot({ path: join(shots, 'manager-from-settings.png') });
    await manager().getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('alertdialog', { name: 'Unsaved Changes' }).getByRole('button', { name: 'Discard Changes' }).click();
    await manager().waitFor({ state: 'detached' });
    await page.keyboard.press('Escape');
  });

  test('"Edit source" of the source menu opens Settings > Sources on that source', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.settings-content').waitFor({ state: 'detached' });
    await sourceRow('Cats').click({ button: 'right' });
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Edit source' }).click();
    const form = page.locator('.settings-content .sources-editor form.source-form');
    await form.waitFor();
    assert.equal(await form.locator('input[id$="-name"]').inputValue(), 'Cats');
    await form.getByRole('button', { name: 'Cancel' }).click();
    await page.keyboard.press('Escape');
  });

  test('"Manage Channels" of the guide filters words out of the channel names', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.settings-content').waitFor({ state: 'detached' });
    await expandSource('Cats');
    // News went into the folder "Evening" above; the strip shows it inside the opened folder.
    const evening = tree().locator('.sidebar-folder', { hasText: 'Evening' });
    if ((await evening.getAttribute('aria-expanded')) !== 'true') await evening.click();
    await tree().locator('.sidebar-category', { hasText: 'News' }).first().click();
    await page.locator('.guide-grid .guide-channel-cell').first().waitFor();
    await page.getByRole('button', { name: 'Manage Channels' }).click();
    const channels = page.getByRole('dialog', { name: 'Manage Channels - News' });
    await channels.locator('.manager-row').first().waitFor();
    await channels.getByRole('button', { name: /Filter Words/ }).click();
    await channels.getByPlaceholder('e.g. US |').fill('HD');
    await channels.getByRole('button', { name: 'Add' }).click();
    const labels = await channels.locator('.manager-row .manager-name').allTextContents();
    assert.deepEqual(labels, ['CNN (CNN HD)', 'BBC (BBC HD)']);
    await page.screenshot({ path: join(shots, 'channel-manager.png') });
    await channels.getByRole('button', { name: 'Save Changes' }).click();
    await channels.waitFor({ state: 'detached' });
    await page.waitForFunction(() => [...document.querySelectorAll('.guide-grid .guide-channel-name')].map((e) => e.textContent).join() === 'CNN,BBC');
    assert.deepEqual(pageErrors, []);
  });
});
