// The failover groups screen in the real desktop (test bridge), with two
// Xtream accounts of the fake provider on 127.0.0.1 that carry the same
// stations under different names: the guide toolbar opens the screen, the
// smart scan proposes groups and saves them all, the group editor reorders,
// removes, searches and moves a channel out of another group, and the
// playback strip stores "Always Play Primary".
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startLiveHls } from './dvr_streams.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, syncM3uSource, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'failover_groups');

const streams = (names, first) => names.map((name, i) => ({ num: i + 1, name, stream_type: 'live', stream_id: first + i, category_id: '1' }));
const live = (names, first) => ({
  password: 'pw',
  actions: {
    get_live_categories: { json: [{ category_id: '1', category_name: 'Entertainment', parent_id: 0 }] },
    get_live_streams: { json: streams(names, first) },
  },
});

describe('the failover groups screen', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(async () => {
    provider = await startFakeProvider({
      xtream: {
        anna: live(['US | ESPN HD', 'CNN', 'HBO', 'Fox News', 'Sky One'], 100),
        bert: live(['[US] ESPN FHD', 'CNN HD', 'CNN East', 'HBO', 'Fox News', 'Discovery'], 200),
      },
    });
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
    browser = await launchBrowser();
    const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoFailover');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
    await openLibrary(page, 'zelmoFailover');
    for (const [id, name, username] of [['fa', 'Anna TV', 'anna'], ['fb', 'Bert TV', 'bert']]) {
      const source = { id, name, type: 'xtream', url: provider.url, username, password: 'pw', enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoFailover', source), { success: true });
    }
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: script });
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const screen = () => page.getByRole('dialog', { name: 'Failover Groups' });
  const members = (groupId) => page.evaluate(async (id) => (await window.zelmoFailover.db.query(
    'SELECT m.stream_id, m.priority FROM failover_group_members m WHERE m.group_id = $1 ORDER BY m.priority', [id],
  )).map((row) => `${row.stream_id}:${row.priority}`), groupId);
  // The page's writes and these reads share the desktop's one connection, so a read can land inside a
  // write's transaction: wait for the stored state to settle on the expected one.
  const settles = async (groupId, expected) => {
    for (const until = Date.now() + 20_000; ; await sleep(100)) {
      const now = await members(groupId);
      if (JSON.stringify(now) === JSON.stringify(expected)) return;
      if (Date.now() > until) assert.deepEqual(now, expected);
    }
  };
  const groupId = (name) => page.evaluate(async (n) => (await window.zelmoFailover.db.query('SELECT group_id FROM failover_groups WHERE name = $1', [n]))[0]?.group_id, name);

  test('the smart scan from the guide toolbar proposes the shared stations and saves them all', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-panel-header').getByRole('button', { name: 'Failover Group' }).click();
    await screen().waitFor();
    await screen().getByText('No failover groups yet').waitFor();
    await page.screenshot({ path: join(shots, 'empty-list.png') });

    await screen().getByRole('button', { name: 'Smart Auto-Group' }).click();
    const scan = page.getByRole('dialog', { name: 'Smart Failover Group Clustering' });
    await scan.getByRole('tab', { name: 'Matching Rules' }).waitFor();
    await page.screenshot({ path: join(shots, 'scan-rules.png') });
    await scan.getByRole('button', { name: 'Run Smart Scan' }).click();
    await scan.getByText('Found 4 Proposed Groups (9 Streams) and 0 Existing Group Additions').waitFor({ timeout: 60_000 });
    const cnn = scan.getByRole('region', { name: 'Cnn', exact: true });
    assert.deepEqual(await cnn.locator('.failover-member-name').allTextContents(), ['CNN HD', 'CNN', 'CNN East']);
    await page.screenshot({ path: join(shots, 'scan-results.png') });

    await scan.getByRole('button', { name: 'Accept All Groups' }).click();
    await scan.getByText('All 4 Groups Successfully Saved!').waitFor();
    await page.screenshot({ path: join(shots, 'scan-saved.png') });
    await scan.getByRole('button', { name: 'Done & View Groups ➜' }).click();
    await scan.waitFor({ state: 'detached' });
    await screen().getByText('4 groups • 9 streams').waitFor();
    assert.deepEqual(await screen().locator('.failover-card-name').allTextContents(), ['Cnn', 'Espn', 'Fox News', 'Hbo']);
    await screen().getByRole('button', { name: /^Cnn/ }).click();
    await screen().getByRole('listitem', { name: 'CNN East' }).waitFor();
    await page.screenshot({ path: join(shots, 'list-open.png') });
  });

  test('the editor reorders, removes, searches from three characters and moves a channel out of another group', { timeout: STEP_TIMEOUT_MS }, async () => {
    const cnnId = await groupId('Cnn');
    const hboId = await groupId('Hbo');
    assert.deepEqual(await members(cnnId), ['fb_201:0', 'fa_101:1', 'fb_202:2']);
    await screen().getByRole('listitem', { name: 'Cnn', exact: true }).getByRole('button', { name: 'Manage Channels' }).click();
    const editor = page.getByRole('dialog', { name: 'Cnn', exact: true });
    const inGroup = editor.getByRole('region', { name: 'In Group' });
    await inGroup.getByRole('listitem', { name: 'CNN East' }).waitFor();
    await page.screenshot({ path: join(shots, 'editor.png') });

    // The third member to the top, by keyboard.
    const east = inGroup.getByRole('listitem', { name: 'CNN East' });
    await east.focus();
    await page.keyboard.press('Alt+ArrowUp');
    await inGroup.getByRole('listitem', { name: 'CNN East' }).focus();
    await page.keyboard.press('Alt+ArrowUp');
    await inGroup.getByRole('listitem').first().getByText('Primary').waitFor();
    assert.equal(await inGroup.getByRole('listitem').first().getAttribute('aria-label'), 'CNN East');
    await settles(cnnId, ['fb_202:0', 'fb_201:1', 'fa_101:2']);

    // Removing the primary promotes the first backup.
    await inGroup.getByRole('listitem', { name: 'CNN East' }).getByRole('button', { name: 'Remove channel from group' }).click();
    await inGroup.getByRole('listitem').first().getByText('Primary').waitFor();
    assert.equal(await inGroup.getByRole('listitem').first().getAttribute('aria-label'), 'CNN HD');
    await settles(cnnId, ['fb_201:0', 'fa_101:1']);

    // Two characters keep the tree, three search.
    const search = editor.getByRole('searchbox');
    await search.fill('HB');
    await editor.locator('.failover-tree').waitFor();
    assert.equal(await editor.locator('.failover-results').count(), 0);
    await search.fill('HBO');
    const anna = editor.getByRole('region', { name: 'Anna TV' });
    await anna.getByRole('button', { name: 'HBO', exact: true }).waitFor();
    await page.screenshot({ path: join(shots, 'editor-search.png') });

    // Anna's HBO is the primary of "Hbo": the banner offers to move it.
    const hboMembers = await members(hboId);
    assert.equal(hboMembers.length, 2);
    const primary = hboMembers[0].split(':')[0];
    const region = primary.startsWith('fa_') ? anna : editor.getByRole('region', { name: 'Bert TV' });
    await region.getByRole('button', { name: 'HBO', exact: true }).click();
    const banner = editor.getByRole('alert');
    await banner.getByText('Channel "HBO" is already in failover group "Hbo".').waitFor();
    await page.screenshot({ path: join(shots, 'editor-conflict.png') });
    await banner.getByRole('button', { name: 'Remove from "Hbo" & Add Here' }).click();
    await inGroup.getByRole('listitem', { name: 'HBO', exact: true }).waitFor();
    await settles(cnnId, ['fb_201:0', 'fa_101:1', `${primary}:2`]);
    await settles(hboId, [`${hboMembers[1].split(':')[0]}:0`]);

    await editor.getByRole('button', { name: 'Done', exact: true }).click();
    await screen().getByText('4 groups • 8 streams').waitFor();
  });

  test('"Always Play Primary" is stored at once', { timeout: STEP_TIMEOUT_MS }, async () => {
    const box = screen().getByRole('checkbox', { name: 'Always Play Primary' });
    assert.equal(await box.isChecked(), false);
    await box.check();
    await page.waitForFunction(async () => (await window.storage.getSettings()).data.failoverAlwaysPlayPrimary === true);
    await page.screenshot({ path: join(shots, 'list-options.png') });
    await page.keyboard.press('Escape');
    await screen().waitFor({ state: 'detached' });
    assert.deepEqual(pageErrors, []);
  });
});

describe('playing a backup channel with "Always Play Primary"', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let sd;
  let hd;
  const pageErrors = [];

  before(async () => {
    [sd, hd] = await Promise.all([startLiveHls(), startLiveHls()]);
    provider = await startFakeProvider({});
    await provider.setScript({
      paths: {
        '/list.m3u': ['#EXTM3U', '#EXTINF:-1 group-title="News",Loop News', sd.url, '#EXTINF:-1 group-title="News",Loop News HD', hd.url, ''].join('\n'),
      },
    });
    desktop = await startDesktop({
      // No picture or sound: the test reads what plays from the player's properties.
      prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, mpvParams: '--vo=null\n--ao=null' }),
    });
    browser = await launchBrowser();
    const script = await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoPrimary');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
    await openLibrary(page, 'zelmoPrimary');
    const source = { id: 'lp', name: 'Loop List', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
    await syncM3uSource(page, source);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: script });
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => sd?.stop(), () => hd?.stop()));

  test('the guide plays the group\'s primary instead of the backup chosen', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-panel-header').getByRole('button', { name: 'Failover Group' }).click();
    const screen = page.getByRole('dialog', { name: 'Failover Groups' });
    await screen.getByRole('button', { name: 'Smart Auto-Group' }).click();
    const scan = page.getByRole('dialog', { name: 'Smart Failover Group Clustering' });
    await scan.getByRole('button', { name: 'Run Smart Scan' }).click();
    const group = scan.getByRole('region', { name: 'Loop News', exact: true });
    await group.waitFor({ timeout: 60_000 });
    // Best quality first: the HD channel is the primary.
    assert.deepEqual(await group.locator('.failover-member-name').allTextContents(), ['Loop News HD', 'Loop News']);
    await group.getByRole('button', { name: 'Accept Group' }).click();
    await scan.getByRole('button', { name: 'Done & View Groups ➜' }).click();
    await screen.getByRole('checkbox', { name: 'Always Play Primary' }).check();
    await page.waitForFunction(async () => (await window.storage.getSettings()).data.failoverAlwaysPlayPrimary === true);
    await screen.getByRole('button', { name: 'Done', exact: true }).click();
    await screen.waitFor({ state: 'detached' });

    const sourceRow = page.locator('.category-sidebar .sidebar-source', { hasText: 'Loop List' });
    await sourceRow.waitFor();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: /^News/ }).click();
    // The backup: the cell of the channel without "HD".
    await page.locator('.guide-grid .guide-channel-cell').filter({ hasText: 'Loop News' }).filter({ hasNotText: 'HD' }).click();
    const path = () => page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' })).catch(() => null);
    for (const until = Date.now() + 30_000; (await path()) !== hd.url; await sleep(200)) {
      if (Date.now() > until) assert.fail(`never played the primary; playing ${await path()}`);
    }
    await page.screenshot({ path: join(shots, 'primary-playing.png') });
    assert.deepEqual(pageErrors, []);
  });
});
