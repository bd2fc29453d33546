// Search, custom groups, favourites and the sidebar's context menus in the real
// desktop (test bridge), on an account of the fake provider: the title bar's
// search finds a channel and a programme in the other script, a custom group
// is made, filled, reordered, renamed and deleted, the star keeps the last
// choice over a reload, and every menu opened in the window's corner stays in it.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const HOUR_MS = 3_600_000;
const WIDTH = 1600;
const HEIGHT = 1000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'live_collections');

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
const CHANNELS = [
  ['Москва 24', '1'], ['Sport Arena', '2'], ['Sport Extra', '2'], ['News Today', '1'], ['Kino Plus', '1'], ['Music Box', '1'],
];
const streams = CHANNELS.map(([name, category], i) => ({
  num: i + 1, name, stream_type: 'live', stream_id: 100 + i, category_id: category, epg_channel_id: `c${i}.test`,
}));

function guide(now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS;
  const programme = (channel, from, to, title) =>
    `  <programme start="${xmltvTime(from)}" stop="${xmltvTime(to)}" channel="${channel}"><title>${title}</title></programme>`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>', '<tv>',
    ...CHANNELS.map(([name], i) => `  <channel id="c${i}.test"><display-name>${name}</display-name></channel>`),
    programme('c0.test', start - 3 * HOUR_MS, start - 2 * HOUR_MS, 'Утренние новости'),
    programme('c0.test', start, start + 2 * HOUR_MS, 'Вечерние новости'),
    programme('c1.test', start, start + 2 * HOUR_MS, 'Football Live'),
    '</tv>', '',
  ].join('\n');
}

describe('search, custom groups, favourites and sidebar menus', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          lena: {
            password: 'lists',
            actions: {
              get_live_categories: {
                json: [{ category_id: '1', category_name: 'Everything', parent_id: 0 }, { category_id: '2', category_name: 'Sports', parent_id: 0 }],
              },
              get_live_streams: { json: streams },
            },
            xmltv: guide(Date.now()),
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
        'zelmoLists',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: WIDTH, height: HEIGHT }, pageErrors });
      await openLibrary(page, 'zelmoLists');
      await mkdir(shots, { recursive: true });
      const source = { id: 'ls', name: 'Lists', type: 'xtream', url: provider.url, username: 'lena', password: 'lists', enabled: true };
      const result = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoLists.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await new Promise((r) => setTimeout(r, 100));
        }
      }, source);
      assert.deepEqual(result, { success: true });
      await page.locator('.nav-button[data-view="guide"]').click();
      await page.locator('.guide-grid .guide-channel-cell').first().waitFor();
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const query = (sql, params = []) => page.evaluate(([s, p]) => window.zelmoLists.db.query(s, p), [sql, params]);
  const search = () => page.locator('#title-bar-search');
  const channelNames = () => page.locator('.guide-grid .guide-channel-name').allTextContents();
  const sidebar = () => page.locator('.category-sidebar');
  const groupEntry = (name) => sidebar().locator('.sidebar-fixed-entry', { hasText: name });
  const openGroupMenu = async (name) => {
    await groupEntry(name).click({ button: 'right' });
    await page.locator('.sidebar-context-menu').waitFor();
  };

  test('the title bar search finds a channel and a programme in the other script', { timeout: STEP_TIMEOUT_MS }, async () => {
    await search().fill('moskva');
    await page.waitForFunction(() => [...document.querySelectorAll('.guide-grid .guide-channel-name')].map((e) => e.textContent).join() === 'Москва 24');
    await search().fill('novosti');
    await page.getByRole('tab', { name: /On Now/ }).click();
    const found = page.locator('.search-result-row .search-card-title');
    await found.first().waitFor();
    // The programme on air is found; the one that ended is not, here or among the upcoming ones.
    assert.deepEqual(await found.allTextContents(), ['Вечерние новости']);
    await page.screenshot({ path: join(shots, 'search-programme.png') });
    await page.getByRole('tab', { name: /Upcoming/ }).click();
    await page.locator('.guide-empty-title', { hasText: 'No upcoming programs' }).waitFor();
    await page.getByRole('tab', { name: /Channels/ }).click();
    await search().fill('xq');
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-name').length === 0);
    await page.locator('.guide-empty-title', { hasText: 'No results found' }).waitFor();
    await search().fill('');
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-name').length === 6);
    assert.equal((await channelNames()).length, 6);
  });

  test('a custom group is created, filled, reordered, renamed and deleted', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.getByRole('button', { name: 'Create Group or Playlist' }).click();
    const create = page.getByRole('dialog', { name: 'Create Custom Option' });
    await create.getByPlaceholder('Group name...').fill('Sports');
    await page.screenshot({ path: join(shots, 'create-group.png') });
    await page.keyboard.press('Enter');
    await create.waitFor({ state: 'detached' });
    await openGroupMenu('Sports');
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Manage' }).click();

    const manager = page.locator('.custom-group-manager');
    await manager.getByText('Click channels on the right to add them.').waitFor();
    await manager.getByRole('button', { name: /Lists/ }).click();
    await manager.getByRole('button', { name: /Sports/ }).last().click();
    await manager.getByRole('button', { name: /Sport Arena/ }).click();
    await manager.getByRole('button', { name: /Sport Extra/ }).click();
    await manager.getByRole('button', { name: '✕ Sport Extra' }).waitFor();
    await manager.getByRole('button', { name: '↑↑ Sport Extra' }).click();
    await manager.getByLabel('Display Source').check();
    await page.waitForFunction(async () => {
      const rows = await window.zelmoLists.db.query(
        "SELECT c.name FROM custom_group_channels m JOIN channels c ON c.stream_id = m.stream_id ORDER BY m.display_order");
      return rows.map((r) => r.name).join() === 'Sport Extra,Sport Arena';
    });
    await page.screenshot({ path: join(shots, 'custom-group-manager.png') });

    await manager.getByRole('button', { name: 'Rename group' }).click();
    await manager.getByRole('textbox', { name: 'Rename group' }).fill('Football');
    await page.keyboard.press('Enter');
    await page.waitForFunction(async () => (await window.zelmoLists.db.query('SELECT name FROM custom_groups'))[0]?.name === 'Football');
    await manager.getByRole('button', { name: 'Done' }).click();
    await manager.waitFor({ state: 'detached' });

    await openGroupMenu('Football');
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Delete' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.waitForFunction(async () => {
      const [groups] = await window.zelmoLists.db.query('SELECT count(*) AS n FROM custom_groups');
      const [members] = await window.zelmoLists.db.query('SELECT count(*) AS n FROM custom_group_channels');
      return groups.n === 0 && members.n === 0;
    });
    await groupEntry('Football').waitFor({ state: 'detached' });
  });

  test('the star toggled twice quickly keeps the last choice over a reload', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.getByRole('button', { name: 'Create Group or Playlist' }).click();
    await page.getByPlaceholder('Group name...').fill('Stars');
    await page.keyboard.press('Enter');
    const openManager = async () => {
      await openGroupMenu('Stars');
      await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Manage' }).click();
      const manager = page.locator('.custom-group-manager');
      await manager.getByRole('button', { name: /Lists/ }).click();
      await manager.getByRole('button', { name: /Everything/ }).click();
      return manager;
    };
    let manager = await openManager();
    const star = () => manager.locator('.collections-pick:has-text("News Today") .favorite-btn');
    await star().click();
    await star().click();
    await star().click();
    assert.equal(await star().getAttribute('aria-pressed'), 'true');
    await page.waitForFunction(async () =>
      (await window.zelmoLists.db.query("SELECT is_favorite FROM channels WHERE name = 'News Today'"))[0]?.is_favorite === 1);

    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoLists') });
    await openLibrary(page, 'zelmoLists');
    await page.locator('.nav-button[data-view="guide"]').click();
    manager = await openManager();
    assert.equal(await star().getAttribute('aria-pressed'), 'true');
    assert.equal(await star().getAttribute('title'), 'Remove from favorites');
    await manager.getByRole('button', { name: 'Done' }).click();
    // The guide's own star shows the same choice.
    const cellStar = page.locator('.guide-grid .guide-channel-cell:has-text("News Today") .favorite-btn');
    assert.equal(await cellStar.getAttribute('aria-pressed'), 'true');
  });

  test('removing the last favourite shows the empty text with "Save Order" enabled', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebar().locator('.sidebar-fixed-entry', { hasText: 'Favorites' }).click({ button: 'right' });
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Manage favorites' }).click();
    const manager = page.locator('.favorite-manager');
    await manager.getByText('1 favorite').waitFor();
    await page.screenshot({ path: join(shots, 'favorites.png') });
    await manager.getByRole('button', { name: 'Remove from favorites: News Today' }).click();
    await manager.getByText('No favorites yet — star a channel in the EPG first.').waitFor();
    assert.equal(await manager.getByRole('button', { name: 'Save Order' }).isEnabled(), true);
    await page.screenshot({ path: join(shots, 'favorites-empty.png') });
    await manager.getByRole('button', { name: 'Save Order' }).click();
    await manager.waitFor({ state: 'detached' });
    const [row] = await query("SELECT is_favorite FROM channels WHERE name = 'News Today'");
    assert.equal(row.is_favorite, 0);
  });

  test('every sidebar context menu opened in the bottom-right corner lies inside the window', { timeout: STEP_TIMEOUT_MS }, async () => {
    // A playlist, so its menu has an entry to open on.
    await page.getByRole('button', { name: 'Create Group or Playlist' }).click();
    await page.getByRole('tab', { name: 'Custom Playlist' }).click();
    await page.getByPlaceholder('Playlist name...').fill('Evening');
    await page.keyboard.press('Enter');
    // A new playlist opens in the playlist editor; closing it leads back to the sidebar.
    await page.locator('.playlist-editor').getByRole('button', { name: 'Close', exact: true }).last().click();
    await page.locator('.playlist-editor').waitFor({ state: 'detached' });
    const tree = sidebar();
    const corner = { clientX: WIDTH - 1, clientY: HEIGHT - 1, bubbles: true, cancelable: true, button: 2 };
    // A right press at the window's bottom-right corner, whatever element it is given to.
    const openAtCorner = (locator) => locator.evaluate((element, init) => element.dispatchEvent(new MouseEvent('contextmenu', init)), corner);
    const menu = page.locator('.sidebar-context-menu');
    const inside = async (name) => {
      await menu.waitFor();
      await page.waitForFunction(() => document.querySelector('.sidebar-context-menu')?.style.visibility === 'visible');
      const box = await menu.boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= WIDTH && box.y + box.height <= HEIGHT,
        `the ${name} menu lies at ${JSON.stringify(box)}`);
      // Opened upwards and leftwards from the corner, kept 10 px inside the edges.
      assert.ok(Math.abs(box.x + box.width - (WIDTH - 10)) < 1.5 && Math.abs(box.y + box.height - (HEIGHT - 10)) < 1.5,
        `the ${name} menu is not 10 px inside the corner: ${JSON.stringify(box)}`);
    };
    const closeMenu = async () => {
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
    };

    const playlistRow = tree.locator('.sidebar-playlist', { hasText: 'Evening' });
    await openAtCorner(playlistRow);
    await inside('playlist');
    await page.screenshot({ path: join(shots, 'menu-playlist.png') });
    await menu.getByRole('menuitem', { name: 'Create category folder' }).click();
    await page.getByRole('alertdialog').getByRole('textbox').fill('Films');
    await page.getByRole('alertdialog').getByRole('button', { name: 'OK' }).click();
    await page.waitForFunction(async () =>
      (await window.zelmoLists.db.query('SELECT f.name FROM category_folders f JOIN custom_playlists p ON p.playlist_id = f.playlist_id'))
        .map((f) => f.name).join() === 'Films');

    await openAtCorner(tree.locator('.sidebar-fixed-entry', { hasText: 'Recently Viewed' }));
    await inside('recent');
    await closeMenu();
    await openAtCorner(tree.locator('.sidebar-fixed-entry', { hasText: 'Favorites' }));
    await inside('favourites');
    await closeMenu();
    await openAtCorner(groupEntry('Stars'));
    await inside('group');
    await closeMenu();

    // The sidebar's source and category menus; pinning moves the category's row to the top at once.
    const sourceRow = tree.locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Lists' });
    await openAtCorner(sourceRow);
    await inside('sidebar source');
    await closeMenu();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    const sports = tree.locator('.sidebar-category', { hasText: 'Sports' });
    await sports.click({ button: 'right' });
    await menu.getByRole('menuitem', { name: /Pin to top/ }).click();
    await menu.waitFor({ state: 'detached' });
    await tree.locator('.sidebar-category.pinned', { hasText: 'Sports' }).waitFor();
    await sports.click({ button: 'right' });
    await menu.waitFor();
    await page.screenshot({ path: join(shots, 'menu-category-sidebar.png') });
    await menu.getByRole('menuitem', { name: /Unpin category/ }).click();
    await tree.locator('.sidebar-category.pinned').waitFor({ state: 'detached' });

    // The source and category menus, from the custom group editor's library tree.
    await openGroupMenu('Stars');
    await menu.getByRole('menuitem', { name: 'Manage' }).click();
    const manager = page.locator('.custom-group-manager');
    await openAtCorner(manager.getByRole('button', { name: /Lists/ }));
    await inside('source');
    await closeMenu();
    await manager.getByRole('button', { name: /Lists/ }).click();
    await openAtCorner(manager.getByRole('button', { name: /Everything/ }));
    await inside('category');
    await menu.getByRole('menuitem', { name: /Add to playlist/ }).click();
    await menu.getByText('Add category to playlist').waitFor();
    await inside('add-to-playlist');
    await page.screenshot({ path: join(shots, 'menu-add-to-playlist.png') });
    await menu.getByRole('menuitem', { name: /Evening/ }).click();
    await menu.waitFor({ state: 'detached' });
    const links = await query("SELECT l.playlist_id, l.category_id FROM playlist_category_links l JOIN custom_playlists p ON p.playlist_id = l.playlist_id WHERE p.name = 'Evening'");
    assert.deepEqual(links.map((l) => l.category_id), ['ls_1']);
    // The menus work by keyboard: arrows move, Enter picks.
    await manager.getByRole('button', { name: /Everything/ }).focus();
    await page.keyboard.press('ContextMenu');
    await menu.waitFor();
    await page.keyboard.press('ArrowDown');
    assert.match(await page.evaluate(() => document.activeElement?.textContent ?? ''), /Rename category|Hide category|Probe/);
    await closeMenu();
    await manager.getByRole('button', { name: 'Done' }).click();
    assert.deepEqual(pageErrors, []);
  });

  test('the advanced search narrows the search to the chosen categories', { timeout: STEP_TIMEOUT_MS }, async () => {
    const runAdvanced = async (category, shot) => {
      await page.locator('.title-bar-advanced-search').click();
      const dialog = page.getByRole('dialog', { name: 'Advanced Search' });
      // A source with a chosen category opens expanded.
      const source = dialog.getByRole('button', { name: /Lists/ });
      await source.waitFor();
      if ((await source.getAttribute('aria-expanded')) !== 'true') await source.click();
      await dialog.getByRole('button', { name: 'Clear' }).click();
      await dialog.getByRole('checkbox', { name: category }).check();
      await dialog.getByPlaceholder('Type at least 2 characters...').fill('sport');
      await dialog.getByRole('radio', { name: 'Channels' }).click();
      if (shot) await page.screenshot({ path: join(shots, shot) });
      await dialog.getByRole('button', { name: 'Search' }).click();
      await dialog.waitFor({ state: 'detached' });
    };
    await runAdvanced('Sports', 'advanced-search.png');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.guide-grid .guide-channel-name')].map((e) => e.textContent).sort().join() === 'Sport Arena,Sport Extra');
    // The channels scope shows no programme tabs.
    assert.deepEqual(await page.locator('.guide-search-tab').allTextContents(), ['Channels 2']);
    await runAdvanced('Everything');
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-name').length === 0);
    // The dialog's choice is stored for the next search.
    const stored = await page.evaluate(async () => (await window.storage.getSettings()).data);
    assert.deepEqual([stored.advancedSearchScope, stored.advancedSearchCategoryIds], ['channels', ['ls_1']]);
    await search().fill('');
  });
});
