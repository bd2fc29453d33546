// The playlist editor and the playlist list in the real desktop (test bridge),
// on an Xtream account and a Stalker portal of the fake provider: "+" makes a
// playlist that opens in the editor, which takes a category, two channels and
// a combined category and is reordered; the sidebar's menu exports it to the
// file the save dialog names; the guide's "Playlist Editor" lists the owners,
// offers no export for the portal and reverts the extended Xtream source with
// a full sync.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const WIDTH = 1600;
const HEIGHT = 1000;
const MAC = '00:1A:79:00:00:09';
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'playlist_editor');

const CHANNELS = [['News Today', '1'], ['Kino Plus', '1'], ['Music Box', '1'], ['Sport Arena', '2'], ['Sport Extra', '2']];
const streams = CHANNELS.map(([name, category], i) => ({ num: i + 1, name, stream_type: 'live', stream_id: 100 + i, category_id: category, epg_channel_id: `c${i}.test` }));

function script(url, streamsDelayMs = 0) {
  const live = { json: streams, ...(streamsDelayMs > 0 ? { delayMs: streamsDelayMs } : {}) };
  return {
    xtream: {
      mira: {
        password: 'p&w',
        actions: {
          get_live_categories: { json: [{ category_id: '1', category_name: 'General', parent_id: 0 }, { category_id: '2', category_name: 'Sports', parent_id: 0 }] },
          get_live_streams: live,
        },
      },
    },
    stalker: {
      macs: [MAC],
      actions: {
        'itv.get_genres': { json: { js: [{ id: '*', title: 'All' }, { id: '5', title: 'Movies' }] } },
        'itv.get_all_channels': { json: { js: { data: [{ id: '501', name: 'Portal One', cmd: `ffmpeg ${url}/stream/501`, tv_genre_id: '5' }] } } },
      },
    },
  };
}

describe('the playlist editor and the playlist list', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let work;
  const pageErrors = [];

  before(async () => {
    provider = await startFakeProvider({});
    await provider.setScript(script(provider.url));
    work = await mkdtemp(join(tmpdir(), 'zelmo-playlist-editor-'));
    // The one save dialog of the walk: the sidebar menu's export.
    await writeFile(join(work, 'answers.json'), JSON.stringify([join(work, 'Mine.m3u')]));
    desktop = await startDesktop({
      prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }),
      env: { ZELMO_TEST_DIALOG_ANSWERS: join(work, 'answers.json') },
    });
    browser = await launchBrowser();
    const bundle = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoEditor');
    page = await openPageWithScript(browser, desktop, bundle, { viewport: { width: WIDTH, height: HEIGHT }, pageErrors });
    await openLibrary(page, 'zelmoEditor');
    await mkdir(shots, { recursive: true });
    const sources = [
      { id: 'xt', name: 'Xtream Home', type: 'xtream', url: provider.url, username: 'mira', password: 'p&w', enabled: true },
      { id: 'st', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true },
    ];
    const results = await page.evaluate(async (list) => {
      const answers = [];
      for (const s of list) {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoEditor.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) {
            answers.push(answer);
            break;
          }
          await new Promise((r) => setTimeout(r, 100));
        }
      }
      return answers;
    }, sources);
    assert.deepEqual(results, [{ success: true }, { success: true }]);
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.category-sidebar').waitFor();
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const editor = () => page.locator('.playlist-editor');
  const browse = () => editor().locator('.playlist-browse');
  const contents = () => editor().locator('.playlist-contents');
  const block = (name) => contents().locator('li.playlist-block', { has: page.locator('.playlist-block-title', { hasText: name }) });
  const query = (sql, params = []) => page.evaluate(([s, p]) => window.zelmoEditor.db.query(s, p), [sql, params]);

  test('"+" makes "Mine", which opens in the editor and is filled, combined and reordered', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.sidebar-create').click();
    await page.getByRole('tab', { name: 'Custom Playlist' }).click();
    await page.locator('.create-custom-option input').fill('Mine');
    await page.locator('.create-custom-option').getByRole('button', { name: 'Create' }).click();
    await editor().waitFor();
    await editor().getByRole('heading', { name: 'Mine' }).waitFor();
    await contents().getByText('Playlist is Empty').waitFor();

    // A whole category as a link.
    await browse().getByRole('button', { name: /Xtream Home/ }).click();
    const general = browse().locator('li.collections-tree-category[aria-label="General"]');
    await general.getByRole('button', { name: '＋ Category' }).click();
    await block('General').waitFor();

    // A custom category as the target of two single channels.
    await contents().getByRole('button', { name: '＋ Custom Category' }).click();
    await page.locator('.modal-input').fill('Picks');
    await page.locator('.modal-btn-primary').click();
    await block('Picks').waitFor();
    await block('Picks').getByRole('button', { name: 'Target', exact: true }).click();
    await block('Picks').getByRole('button', { name: 'Target Active' }).waitFor();
    await general.locator('.collections-tree-toggle').click();
    await general.getByRole('button', { name: 'Add Music Box to the target category' }).click();
    await general.getByRole('button', { name: 'Add Kino Plus to the target category' }).click();

    // The second category combined into the target: both its channels join.
    const sports = browse().locator('li.collections-tree-category[aria-label="Sports"]');
    await sports.getByRole('button', { name: '＋ Combine' }).click();
    await page.getByText('Successfully combined 2 channels into the target category.').waitFor();
    await page.locator('.modal-btn-primary', { hasText: 'OK' }).click();

    await block('Picks').getByRole('button', { name: 'Picks', exact: true }).first().click();
    await page.waitForFunction(() => document.querySelectorAll('.playlist-block-channels li').length === 4);
    assert.deepEqual(await block('Picks').locator('.playlist-block-channels .collections-name').allTextContents(),
      ['Music Box', 'Kino Plus', 'Sport Arena', 'Sport Extra']);
    // Picks moves above General by keyboard (Alt+Up on the focused card).
    await block('Picks').focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.waitForFunction(() => document.querySelector('.playlist-blocks > li')?.getAttribute('aria-label') === 'Picks');
    await page.screenshot({ path: join(shots, 'editor.png') });
    await editor().getByRole('button', { name: 'Close', exact: true }).last().click();
    await editor().waitFor({ state: 'detached' });

    // The playlist opened in the editor was expanded in the sidebar.
    await page.locator('.category-sidebar .sidebar-playlist[aria-expanded="true"]', { hasText: 'Mine' }).waitFor();
    await page.waitForFunction(() => {
      const names = [...document.querySelectorAll('.category-sidebar .sidebar-category .sidebar-name')].map((e) => e.textContent);
      return names.indexOf('Picks') >= 0 && names.indexOf('Picks') < names.indexOf('General');
    });
    // Picks holds the four channels placed in it.
    await page.locator('.category-sidebar .sidebar-category', { hasText: 'Picks' }).locator('.sidebar-count', { hasText: '4' }).waitFor();
    await page.screenshot({ path: join(shots, 'sidebar.png') });
  });

  test('the playlist menu exports "Mine" to the file the save dialog names', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.category-sidebar .sidebar-playlist', { hasText: 'Mine' }).click({ button: 'right' });
    await page.locator('.playlist-context-menu').getByRole('menuitem', { name: 'Export M3U' }).click();
    await page.getByText('Playlist exported successfully!').waitFor();
    const [row] = await query("SELECT direct_url FROM channels WHERE stream_id = 'xt_100'");
    const base = row.direct_url.replace(/100(\.[a-z0-9]+)?$/, '');
    const ext = row.direct_url.slice(row.direct_url.lastIndexOf('100') + 3);
    const entry = (id, name, group, n) => [
      `#EXTINF:-1 tvg-id="c${n}.test" tvg-name="${name}" tvg-logo="" group-title="${group}",${name}`, `${base}${id}${ext}`,
    ];
    const golden = [
      '#EXTM3U',
      ...entry(102, 'Music Box', 'Picks', 2), ...entry(101, 'Kino Plus', 'Picks', 1), ...entry(103, 'Sport Arena', 'Picks', 3), ...entry(104, 'Sport Extra', 'Picks', 4),
      ...entry(100, 'News Today', 'General', 0),
    ].join('\n');
    assert.equal(await readFile(join(work, 'Mine.m3u'), 'utf8'), golden);
  });

  test('the guide\'s "Playlist Editor" lists the owners, offers no export for the portal, and reverts the extended source', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.category-sidebar .sidebar-source', { hasText: 'Xtream Home' }).click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: 'Sports' }).first().click();
    await page.locator('.guide-playlist-editor').click();
    const list = page.locator('.playlist-list');
    await list.getByRole('heading', { name: 'Custom Playlists' }).waitFor();
    const row = (name) => list.locator(`li[aria-label="${name}"]`);
    await row('Mine').waitFor();
    assert.equal(await row('Portal').getByRole('button', { name: 'Export', exact: true }).count(), 0);
    assert.equal(await row('Xtream Home').getByRole('button', { name: 'Export', exact: true }).count(), 1);
    await row('Xtream Home').getByText('Media Source').waitFor();

    // An addition to the source from the editor: the portal's category.
    await row('Xtream Home').getByRole('button', { name: 'Content' }).click();
    await browse().getByRole('button', { name: /Portal/ }).click();
    await browse().locator('li.collections-tree-category[aria-label="Movies"]').getByRole('button', { name: '＋ Category' }).click();
    await block('Movies').waitFor();
    await editor().getByRole('button', { name: 'Close', exact: true }).last().click();
    await editor().waitFor({ state: 'detached' });
    await row('Xtream Home').getByText('+1 category link · +0 individual channels').waitFor();
    await page.screenshot({ path: join(shots, 'list.png') });

    // The sync answers slowly, so the row says what runs.
    await provider.setScript(script(provider.url, 1500));
    const asked = async () => (await provider.targets()).filter((t) => t.includes('action=get_live_streams')).length;
    const before = await asked();
    await row('Xtream Home').getByRole('button', { name: 'Revert' }).click();
    await page.getByText('Are you sure you want to revert "Xtream Home" to its default state?', { exact: false }).waitFor();
    await page.locator('.modal-btn-primary', { hasText: 'Revert' }).click();
    await row('Xtream Home').getByText('Reverting...').waitFor();
    await page.screenshot({ path: join(shots, 'reverting.png') });
    await page.getByText('Successfully reverted "Xtream Home" to default.').waitFor({ timeout: 60_000 });
    assert.ok((await asked()) > before, 'the revert ran a sync');
    await page.locator('.modal-btn-primary', { hasText: 'OK' }).click();
    await row('Xtream Home').getByText('Media Source').waitFor();
    assert.deepEqual(await query("SELECT COUNT(*) AS n FROM playlist_category_links WHERE playlist_id = 'xt'"), [{ n: 0 }]);
    assert.deepEqual(pageErrors, []);
  });
});
