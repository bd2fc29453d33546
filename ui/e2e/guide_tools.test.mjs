// The guide header's tools in the real desktop (test bridge), with an Xtream
// account of the fake provider on 127.0.0.1: "Refresh Source" syncs the
// category's source again and lists a channel the provider added meanwhile,
// the resolution menu narrows the list to the stored quality labels, the
// player-mode button sends a chosen channel to the user's player (a fake one
// on PATH) instead of the embedded one, and "Scroll to top" brings long
// search results back to their start.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const MATCHES = 2000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'guide_tools');

const news = (count) => Array.from({ length: count }, (_, i) => ({
  num: i + 1, name: i === 12 ? 'News 13 Late' : `News ${String(i + 1).padStart(2, '0')}`, stream_type: 'live', stream_id: 100 + i, category_id: '1',
}));
const matches = Array.from({ length: MATCHES }, (_, i) => ({
  num: 1000 + i, name: `Match ${String(i).padStart(4, '0')}`, stream_type: 'live', stream_id: 5000 + i, category_id: '2',
}));
const account = (newsCount) => ({
  xtream: {
    tina: {
      password: 'tools',
      actions: {
        get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }, { category_id: '2', category_name: 'Matches', parent_id: 0 }] },
        get_live_streams: { json: [...news(newsCount), ...matches] },
      },
    },
  },
});

describe('the guide header tools', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let folder;
  const pageErrors = [];

  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'zelmo-guide-tools-'));
    // The user's player: records its arguments and stays up like a player would.
    await writeFile(join(folder, 'fake-player'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${join(folder, 'starts.txt')}'\nexec sleep 30\n`);
    await chmod(join(folder, 'fake-player'), 0o755);
    provider = await startFakeProvider(account(12));
    desktop = await startDesktop({
      env: { PATH: `${folder}:${process.env.PATH}` },
      prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, externalPlayerPath: 'fake-player', maxSearchResults: 2500 }),
    });
    browser = await launchBrowser();
    const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoTools');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
    await openLibrary(page, 'zelmoTools');
    const source = { id: 'tt', name: 'Tina TV', type: 'xtream', url: provider.url, username: 'tina', password: 'tools', enabled: true };
    assert.deepEqual(await saveAndSyncSource(page, 'zelmoTools', source), { success: true });
    // The sync ran in the test's own copy of the data layer: the page starts afresh to read what it stored.
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: script });
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => rm(folder, { recursive: true, force: true })));

  const header = () => page.locator('.guide-panel-header');
  const names = () => page.locator('.guide-grid .guide-channel-name').allTextContents();
  const listed = (n) => page.waitForFunction((count) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === count, n);

  test('Refresh Source syncs the category\'s source once and lists the channel the provider added', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = page.locator('.category-sidebar .sidebar-source', { hasText: 'Tina TV' });
    await sourceRow.waitFor();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: /^News\d+$/ }).click();
    await listed(12);
    // The probe screen is part of this build: its button shows.
    assert.equal(await header().getByRole('button', { name: 'Stream Probe' }).count(), 1);

    await provider.setScript(account(13));
    const before = (await provider.targets()).filter((t) => t.includes('action=get_live_streams')).length;
    // Every text the button shows, in order.
    await page.evaluate(() => {
      window.__refreshTexts = [];
      const button = document.querySelector('.guide-refresh-source');
      new MutationObserver(() => {
        const text = button.textContent;
        if (window.__refreshTexts.at(-1) !== text) window.__refreshTexts.push(text);
      }).observe(button, { childList: true, subtree: true, characterData: true });
    });
    const refresh = header().getByRole('button', { name: 'Refresh Source' });
    await refresh.click();
    await page.locator('.guide-refresh-source[disabled] .guide-spinner').waitFor();
    await page.screenshot({ path: join(shots, 'refresh-running.png') });
    await header().getByRole('button', { name: 'Refresh Source' }).and(page.locator(':not([disabled])')).waitFor({ timeout: 60_000 });
    await listed(13);
    assert.ok((await names()).includes('News 13 Late'));
    const texts = await page.evaluate(() => window.__refreshTexts);
    assert.equal(texts[0], 'Starting...');
    assert.ok(texts.includes('Updating global EPG...'), texts.join(' | '));
    const after = (await provider.targets()).filter((t) => t.includes('action=get_live_streams')).length;
    assert.equal(after - before, 1);
    await page.screenshot({ path: join(shots, 'refresh-done.png') });
  });

  test('the resolution menu keeps the channels whose stored label is of the chosen class', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(async () => {
      const rows = [['tt_100', '1080p'], ['tt_101', 'FHD'], ['tt_102', '720p'], ['tt_103', '4K']];
      for (const [id, label] of rows) {
        await window.zelmoTools.db.execute(
          'INSERT INTO channelMetadata (stream_id, source_id, quality_label, last_updated) VALUES ($1, $2, $3, $4)',
          [id, 'tt', label, new Date().toISOString()],
        );
      }
    });
    const menuButton = header().getByRole('button', { name: /^Resolution: / });
    assert.equal(await menuButton.textContent(), 'Resolution: All');
    // By keyboard: the button opens the menu and the choice takes Enter.
    await menuButton.focus();
    await page.keyboard.press('Enter');
    const menu = page.getByRole('menu', { name: 'Resolution filter' });
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole('menuitemradio').allTextContents(), ['All', '4K', 'FHD', 'HD', 'SD']);
    await page.screenshot({ path: join(shots, 'resolution-menu.png') });
    await menu.getByRole('menuitemradio', { name: 'FHD' }).focus();
    await page.keyboard.press('Enter');
    await listed(2);
    assert.deepEqual(await names(), ['News 01', 'News 02']);
    assert.equal(await menuButton.textContent(), 'Resolution: FHD');
    await page.mouse.move(800, 900);
    await page.screenshot({ path: join(shots, 'resolution-fhd.png') });
    await menuButton.click();
    await page.getByRole('menuitemradio', { name: 'All' }).click();
    await listed(13);
  });

  test('with the mode on External a chosen channel starts the user\'s player, not the embedded one', { timeout: STEP_TIMEOUT_MS }, async () => {
    const mode = header().locator('.guide-player-mode');
    assert.equal(await mode.textContent(), 'Embedded');
    assert.equal(await mode.getAttribute('title'), 'Embedded mode (click to swap to Popout, External)');
    // Embedded, then the pop-out, then the user's player.
    await mode.click();
    assert.equal(await mode.textContent(), 'Popout');
    assert.equal(await mode.getAttribute('title'), 'Popout mode (click to swap to External, Embedded)');
    await mode.click();
    assert.equal(await mode.textContent(), 'External');
    assert.equal(await mode.getAttribute('title'), 'External mode (click to swap to Embedded, Popout)');
    // The choice is stored with the settings.
    await page.waitForFunction(async () => (await window.storage.getSettings()).data.popoutMode === 'external');
    await page.locator('.guide-grid .guide-channel-cell', { hasText: 'News 04' }).click();
    const starts = join(folder, 'starts.txt');
    for (let i = 0; i < 400 && !existsSync(starts); i++) await new Promise((r) => setTimeout(r, 25));
    const lines = (await readFile(starts, 'utf8')).trim().split('\n');
    assert.equal(lines.length, 1);
    assert.match(lines[0], /\/live\/tina\/tools\/103\.ts$/);
    // The embedded player was not asked: the preview still waits for a channel.
    assert.equal(await page.locator('.guide-preview-empty').textContent(), 'Select a channel');
    await page.screenshot({ path: join(shots, 'mode-external.png') });
    await mode.click();
    assert.equal(await mode.textContent(), 'Embedded');
  });

  test('Scroll to top shows after scrolling 2,000 search results and brings them back to the start', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-search-input').fill('Match');
    await page.locator('.guide-search-query', { hasText: 'Match' }).waitFor();
    await page.locator('.guide-panel-title .guide-panel-count', { hasText: String(MATCHES) }).waitFor({ timeout: 60_000 });
    await page.locator('.guide-grid .guide-channel-cell').first().waitFor();
    assert.equal(await page.getByRole('button', { name: 'Scroll to top' }).count(), 0);
    const lanes = page.locator('.guide-lanes-scroll');
    await lanes.hover();
    for (let i = 0; i < 6; i++) await page.mouse.wheel(0, 400);
    const back = page.getByRole('button', { name: 'Scroll to top' });
    await back.waitFor();
    assert.ok(await lanes.evaluate((element) => element.scrollTop > 400));
    await page.screenshot({ path: join(shots, 'scroll-to-top.png') });
    await back.click();
    await page.waitForFunction(() => document.querySelector('.guide-lanes-scroll').scrollTop === 0);
    await back.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.guide-grid .guide-channel-name').first().textContent(), 'Match 0000');
    assert.deepEqual(pageErrors, []);
  });
});
