// The EPG Sources and Stalker Preferences sub-tabs of the sources tab against
// the real desktop program and the fake provider on 127.0.0.1: a global EPG
// link is added through its form (which checks a field as it is left) and
// fetched as it is saved, with one download, into the guides of the two
// playlists it is linked to, pinning the channels it filled; kept whole, it
// writes its cache database; and
// a link whose feed fails says so on its row and in a toast, "Retry" running
// it again once the feed is served; the portal preferences
// are written, and a write the settings file refuses is told.
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to
// test-results/epg_links.
import assert from 'node:assert/strict';
import { mkdir, rename, stat, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'epg_links');

function playlist(cdn = 'cdn.example') {
  const lines = ['#EXTM3U'];
  for (let i = 1; i <= 3; i++) lines.push(`#EXTINF:-1 tvg-id="ch${i}" group-title="News",Channel ${i}`, `http://${cdn}/live/${i}.m3u8`);
  return `${lines.join('\n')}\n`;
}

// XMLTV times: "YYYYMMDDhhmmss +0000".
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// A guide for ch1 and ch2 (two programmes each, the first on air now); ch3 has none.
function guide() {
  const hour = 3_600_000;
  const now = Date.now();
  const programmes = [];
  for (const channel of ['ch1', 'ch2']) {
    programmes.push(
      `<programme start="${xmltvTime(now - hour)}" stop="${xmltvTime(now + hour)}" channel="${channel}"><title>${channel} news</title></programme>`,
      `<programme start="${xmltvTime(now + hour)}" stop="${xmltvTime(now + 3 * hour)}" channel="${channel}"><title>${channel} film</title></programme>`,
    );
  }
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<tv>',
    '<channel id="ch1"><display-name>Channel 1</display-name></channel>',
    '<channel id="ch2"><display-name>Channel 2</display-name></channel>',
    ...programmes,
    '</tv>',
  ].join('\n');
}

// The provider's paths; the feed at /later.xml only once `laterServed`.
function script({ laterServed = false } = {}) {
  const paths = { '/m3u/list.m3u': playlist(), '/m3u/second.m3u': playlist('cdn2.example'), '/guide.xml': { body: guide(), delayMs: 2_500 } };
  if (laterServed) paths['/later.xml'] = guide();
  return { paths };
}

describe('the EPG Sources and Stalker Preferences sub-tabs', () => {
  const pageErrors = [];
  let provider, desktop, browser, page;

  before(
    async () => {
      // The guide answers after a pause, so that the run's progress can be seen.
      provider = await startFakeProvider(script());
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      const library = await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoLibrary');
      page = await openPageWithScript(browser, desktop, library, { viewport: { width: 1600, height: 1000 }, pageErrors });
      // The fake provider serves on this machine.
      await openLibrary(page, 'zelmoLibrary');
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const tab = () => page.locator('.settings-content .sources-editor');
  const subTab = (name) => tab().getByRole('tab', { name });
  const links = () => tab().locator('.epg-links');
  const linkRow = (name) => links().locator('.source-item', { has: page.locator('.source-name', { hasText: new RegExp(`^${name}$`) }) });
  const rows = (sql, params = []) => page.evaluate(([q, p]) => window.zelmoLibrary.db.query(q, p), [sql, params]);
  const storedLinks = () => page.evaluate(async () => (await window.storage.getSettings()).data.globalEpgLinks ?? []);
  // The settings file is written a moment after the screen changes.
  const linksOnceStored = async (count) => {
    await page.waitForFunction(async (n) => ((await window.storage.getSettings()).data.globalEpgLinks ?? []).length === n, count);
    return storedLinks();
  };

  test('adds two playlists and opens the EPG Sources sub-tab on its empty state', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await tab().waitFor({ timeout: 10_000 });
    for (const [name, path] of [['Playlist', '/m3u/list.m3u'], ['Second', '/m3u/second.m3u']]) {
      await tab().getByRole('button', { name: '+ Add Playlist' }).click();
      const form = tab().locator('form.source-form');
      await form.getByLabel('Name', { exact: true }).fill(name);
      await form.locator('input[type="url"]').first().fill(`${provider.url}${path}`);
      await form.getByRole('button', { name: 'Save' }).click();
      const source = tab().locator('.source-item', { hasText: name });
      await source.getByRole('button', { name: `Sync channels and EPG for this source: ${name}` }).click();
      await source.locator('.source-counts', { hasText: '3 channels' }).waitFor({ timeout: 60_000 });
    }

    // By keyboard, from the first sub-tab to the next.
    await subTab('Playlist Sources').focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await subTab('EPG Sources').getAttribute('aria-selected'), 'true');
    await links().getByText('No EPG links yet').waitFor();
    assert.ok(await links().getByText('Add an EPG URL and link it to one or more sources').isVisible());
    await shot('epg-empty');
  });

  test('checks a field of the link form as the user leaves it, then saves the link', { timeout: STEP_TIMEOUT_MS }, async () => {
    await links().getByRole('button', { name: '+ Add EPG' }).click();
    const form = tab().locator('form.epg-link-form');
    await form.getByLabel('Name', { exact: true }).fill('x');
    await form.getByLabel('Name', { exact: true }).fill('');
    await form.getByLabel('Name', { exact: true }).blur();
    await form.getByText('Name is required').waitFor();
    await form.getByRole('button', { name: 'Save' }).click();
    await form.getByText('EPG URL is required').waitFor();
    await form.getByText('Select at least one source').waitFor();
    await shot('epg-form-error');

    await form.getByLabel('Name', { exact: true }).fill('Shared guide');
    await form.getByLabel('EPG URL').fill(`${provider.url}/guide.xml`);
    await form.getByRole('button', { name: 'Select all' }).click();
    await form.getByRole('button', { name: 'Save' }).click();
    await linkRow('Shared guide').waitFor();
    const [saved] = await linksOnceStored(1);
    const playlists = await page.evaluate(async () => (await window.storage.getSources()).data);
    assert.deepEqual(saved.sourceIds, playlists.map((s) => s.id));
    assert.equal(saved.url, `${provider.url}/guide.xml`);
  });

  test("the saved link fills, with one download, the guides of both playlists' channels that had none, and pins them", { timeout: STEP_TIMEOUT_MS }, async () => {
    const item = linkRow('Shared guide');
    // The save started the run (the feed answers after 2.5 s): the row tells what it is at.
    await item.locator('.source-sync-progress', { hasText: 'Applying EPG to 2 source(s)...' }).waitFor();
    // The other actions stay usable while the link runs; its own sync and delete wait.
    assert.ok(await links().getByRole('button', { name: '+ Add EPG' }).isEnabled());
    assert.ok(await item.getByRole('button', { name: 'Delete Global EPG Link: Shared guide' }).isDisabled());
    await shot('epg-syncing');
    await item.locator('.source-counts', { hasText: '4 channels, 8 programs' }).waitFor({ timeout: 60_000 });
    assert.equal(await item.locator('.source-sync-error').count(), 0, await item.innerText());
    assert.deepEqual((await provider.targets()).filter((t) => t === '/guide.xml'), ['/guide.xml']);
    const playlists = await page.evaluate(async () => (await window.storage.getSources()).data);
    for (const source of playlists) {
      const programmes = await rows('SELECT title FROM programs WHERE source_id = $1 ORDER BY title', [source.id]);
      assert.deepEqual(programmes.map((p) => p.title), ['ch1 film', 'ch1 news', 'ch2 film', 'ch2 news'], source.name);
    }
    await page.waitForFunction(async () => ((await window.storage.getSettings()).data.globalEpgLinks ?? [])[0]?.lastSyncResult !== undefined);
    const [saved] = await storedLinks();
    assert.equal(saved.lastSyncResult.totalInserted, 8);
    for (const source of playlists) assert.equal(saved.lastSyncResult.perSourceSyncedAt[source.id] > 0, true);
    // Every channel the link filled is pinned to it, in both playlists.
    const pins = await rows(
      "SELECT c.source_id AS source_id, o.epg_source_id AS pin FROM epg_channel_overrides o JOIN channels c ON c.stream_id = o.stream_id WHERE o.epg_source_id IS NOT NULL",
    );
    assert.equal(pins.length, 4);
    assert.ok(pins.every((row) => row.pin === `global_epg_${saved.id}`), JSON.stringify(pins));
    assert.deepEqual([...new Set(pins.map((row) => row.source_id))].sort(), playlists.map((s) => s.id).sort());
    await shot('epg-filled');
    // The channels the link filled open with their programmes.
    await item.getByRole('button', { name: 'View matched channels: Shared guide' }).click();
    const viewer = page.getByRole('dialog', { name: 'Matched channels' });
    // Both playlists' Channel 2 are listed.
    await viewer.locator('.matched-channels-list').getByText('Channel 2').nth(1).waitFor();
    await viewer.getByText('ch1 news').first().waitFor();
    await shot('epg-matched-channels');
    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached' });
  });

  test('kept whole, the link writes its cache database in the data folder', { timeout: STEP_TIMEOUT_MS }, async () => {
    const [saved] = await storedLinks();
    await linkRow('Shared guide').getByRole('button', { name: 'Edit Global EPG Link: Shared guide' }).click();
    const form = tab().locator('form.epg-link-form');
    await form.getByLabel('Cache the entire EPG').check();
    await shot('epg-form-cache');
    await form.getByRole('button', { name: 'Save' }).click();
    await page.waitForFunction(async () => ((await window.storage.getSettings()).data.globalEpgLinks ?? [])[0]?.saveEntireEpg === true);
    const cache = join(desktop.dataFolder, `epg_cache_${saved.id}.db`);
    const deadline = Date.now() + 60_000;
    while (!(await stat(cache).then(() => true, () => false)) && Date.now() < deadline) await page.waitForTimeout(250);
    assert.ok(await stat(cache).then((info) => info.size > 0, () => false), `no ${cache}`);
    await linkRow('Shared guide').locator('.source-sync-progress').waitFor({ state: 'detached', timeout: 60_000 });
    assert.equal(await linkRow('Shared guide').locator('.source-sync-error').count(), 0);
  });

  test('a saved link whose feed fails says so at once on its row and in a toast; Retry runs it again', { timeout: STEP_TIMEOUT_MS }, async () => {
    await links().getByRole('button', { name: '+ Add EPG' }).click();
    const form = tab().locator('form.epg-link-form');
    await form.getByLabel('Name', { exact: true }).fill('Broken feed');
    await form.getByLabel('EPG URL').fill(`${provider.url}/later.xml`);
    await form.getByRole('button', { name: 'Select all' }).click();
    await form.getByRole('button', { name: 'Save' }).click();
    const item = linkRow('Broken feed');
    // The save fetches the link: its failure comes without a second step.
    const toast = page.locator('.toast-message', { hasText: /^EPG sync failed: Broken feed - / });
    await toast.first().waitFor({ timeout: 30_000 });
    assert.match(await item.locator('.source-sync-error').innerText(), /404/);
    await shot('epg-error');
    // Once the provider serves the feed, Retry runs it and the failure goes.
    await provider.setScript(script({ laterServed: true }));
    await item.getByRole('button', { name: 'Retry: Broken feed' }).click();
    await item.locator('.source-sync-error').waitFor({ state: 'detached', timeout: 60_000 });
    // The first link is untouched, and the broken one is second in priority.
    assert.deepEqual((await linksOnceStored(2)).map((l) => [l.name, l.display_order]), [['Shared guide', 0], ['Broken feed', 1]]);
    assert.deepEqual(pageErrors, []);
  });

  test('the Stalker preferences are written through the settings, and a refused write is told', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The toasts of the links go first, so that what this sub-tab tells stands alone.
    for (const close of await page.locator('.toast-close').all()) await close.click();
    await subTab('Stalker Preferences').click();
    const prefs = tab().locator('.stalker-prefs');
    await prefs.waitFor();
    assert.equal(await prefs.getByLabel('VOD page fetch concurrency').inputValue(), '4');
    assert.equal(await prefs.getByLabel('Category cache duration').inputValue(), '5');
    await shot('stalker-empty');

    await prefs.getByLabel('VOD page fetch concurrency').selectOption('6');
    await prefs.getByLabel('Category cache duration').selectOption('0');
    await prefs.getByRole('checkbox', { name: /Use portal server search/ }).check();
    await page.waitForFunction(async () => {
      const settings = (await window.storage.getSettings()).data;
      return settings.stalkerVodPageConcurrency === 6 && settings.stalkerCategoryCacheMinutes === 0 && settings.stalkerServerSearchEnabled === true;
    });
    await shot('stalker-filled');

    // The settings file can no longer be replaced: a folder with something in it takes its name.
    const file = join(desktop.dataFolder, '.settings.dat');
    await rename(file, `${file}.kept`);
    await mkdir(file);
    await writeFile(join(file, 'blocker'), '');
    await prefs.getByLabel('VOD page fetch concurrency').selectOption('8');
    await page.locator('.toast-message', { hasText: 'cannot save .settings.dat' }).waitFor({ timeout: 10_000 });
    // The toast fades in.
    await page.waitForTimeout(800);
    await shot('stalker-error');
  });
});
