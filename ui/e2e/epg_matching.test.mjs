// The EPG editor's EPG Search, Automatch Missing and Matches tabs in the real
// desktop (test bridge), on an account of the fake provider whose XMLTV guide
// lacks the ids of most of its channels: one channel is found by name and
// applied, the rest are matched in one run (the ambiguous one chosen from the
// worklist) and the run undone, and the mapped channels are listed by source
// and category with their feed locks.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const HOUR_MS = 3_600_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'epg_matching');

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
// name, category, EPG id: only Beta carries the id its guide has.
const CHANNELS = [
  ['Beta', '1', 'beta.test'], ['Gamma', '1', ''], ['US: News 24', '1', ''],
  ['|UK| Sport One FHD', '2', ''], ['Arena HD', '2', ''],
];
const streams = CHANNELS.map(([name, category, epg], i) => ({
  num: i + 1, name, stream_type: 'live', stream_id: 300 + i, category_id: category, epg_channel_id: epg,
}));

function guide(now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS - HOUR_MS;
  const programme = (channel, title) =>
    `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(start + 4 * HOUR_MS)}" channel="${channel}"><title>${title}</title></programme>`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>', '<tv>',
    '  <channel id="beta.test"><display-name>Beta</display-name></channel>',
    '  <channel id="news24.us"><display-name>News 24</display-name></channel>',
    '  <channel id="sport1.uk"><display-name>Sport One</display-name></channel>',
    '  <channel id="arena.a"><display-name>Arena FHD</display-name></channel>',
    '  <channel id="arena.b"><display-name>Arena SD</display-name></channel>',
    programme('beta.test', 'Beta Special'),
    programme('news24.us', 'Morning Headlines'),
    programme('sport1.uk', 'Match Night'),
    '</tv>', '',
  ].join('\n');
}

describe('the EPG editor’s search, automatch and matches', () => {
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
            password: 'match',
            actions: {
              get_live_categories: {
                json: [{ category_id: '1', category_name: 'News', parent_id: 0 }, { category_id: '2', category_name: 'Sports', parent_id: 0 }],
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
        'zelmoMatching',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoMatching');
      await mkdir(shots, { recursive: true });
      const source = { id: 'mt', name: 'Matching', type: 'xtream', url: provider.url, username: 'mara', password: 'match', enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoMatching', source), { success: true });
      await page.locator('.nav-button[data-view="guide"]').click();
      await page.locator('.guide-grid .guide-channel-cell').first().waitFor();
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const sidebar = () => page.locator('.category-sidebar');
  const lane = (name) => page.locator('.guide-grid .guide-channel-row', { has: page.locator('.guide-channel-name', { hasText: name }) });
  const editor = () => page.getByRole('dialog', { name: 'EPG Editor' });
  const openCategory = async (name) => {
    const source = sidebar().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Matching' });
    if ((await source.getAttribute('aria-expanded')) !== 'true') await source.click();
    await sidebar().locator('.sidebar-category', { hasText: name }).click();
    await page.locator('.guide-panel-title', { hasText: name }).waitFor();
  };
  const epgIdOf = (name) =>
    page.evaluate(
      async (channel) => {
        const [row] = await window.zelmoMatching.db.query(
          "SELECT o.epg_channel_id AS id FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id WHERE c.name = $1",
          [channel],
        );
        return row?.id ?? null;
      },
      name,
    );
  const closeEditor = async () => {
    await page.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });
  };

  test('EPG Search finds a feed channel by name with its score and programmes, and Apply fills the channel’s guide', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCategory('News');
    assert.match(await lane('Gamma').textContent(), /No EPG data/);
    await page.getByRole('button', { name: 'EPG Editor' }).click();
    const dialog = editor();
    await dialog.locator('.epg-editor-list-row', { hasText: 'Gamma' }).click();
    await dialog.getByRole('tab', { name: 'EPG Search' }).click();
    await dialog.getByRole('button', { name: 'EPG Names' }).click();
    await dialog.getByRole('searchbox', { name: 'Search EPG channels…' }).fill('Beta');
    const result = dialog.locator('.epg-editor-result', { hasText: 'beta.test' });
    await result.waitFor();
    assert.equal(await result.locator('.epg-editor-score').textContent(), '100%');
    assert.match(await result.getAttribute('class'), /best/);
    await result.locator('.epg-editor-result-main').click();
    await dialog.locator('.epg-editor-preview', { hasText: 'Beta Special' }).waitFor();
    await page.screenshot({ path: join(shots, 'epg-search.png') });
    await result.getByRole('button', { name: 'Apply' }).click();
    await dialog.getByRole('tab', { name: 'Channel', exact: true, selected: true }).waitFor();
    await dialog.locator('.epg-editor-mapped', { hasText: /^Mapped$/ }).waitFor();
    assert.equal(await epgIdOf('Gamma'), 'beta.test');
    await closeEditor();
    await lane('Gamma').getByText('Beta Special').waitFor({ timeout: 20_000 });
  });

  test('Automatch Missing maps the clear cases, lists the ambiguous one, a worklist choice maps it, and Undo unmaps the run', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebar().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Matching' }).click({ button: 'right' });
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Edit EPG' }).click();
    const dialog = editor();
    await dialog.getByRole('tab', { name: 'Automatch Missing' }).click();
    await dialog.getByLabel('Clean channel names before matching').check();
    await dialog.getByRole('button', { name: 'Start Automatch' }).click();
    await dialog.getByText('3 / 3 channels processed').waitFor();
    const lines = dialog.locator('.epg-editor-line-text');
    assert.deepEqual(await lines.allTextContents(), [
      'Arena HD — cleaned name “Arena” fits 2 EPG channels — skipped',
      'US: News 24 → News 24 (100%) · cleaned name',
      '|UK| Sport One FHD → Sport One (100%) · cleaned name',
    ]);
    assert.equal(await epgIdOf('US: News 24'), 'news24.us');
    const worklist = dialog.getByRole('region', { name: 'Ambiguous — choose the right feed (1)' });
    await worklist.getByText('cleaned as “Arena”').waitFor();
    await page.screenshot({ path: join(shots, 'automatch.png') });
    await worklist.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'automatch-worklist.png') });
    await worklist.getByRole('button', { name: /^Arena SD/ }).click();
    await worklist.waitFor({ state: 'detached' });
    assert.equal(await epgIdOf('Arena HD'), 'arena.b');

    await dialog.getByRole('button', { name: 'Undo all matches' }).click();
    await dialog.getByText('Undo all 2 matches?').waitFor();
    await dialog.getByRole('button', { name: 'Undo', exact: true }).click();
    await page.waitForFunction(() => document.querySelectorAll('.epg-editor-line .epg-editor-badge').length === 2);
    assert.equal(await epgIdOf('US: News 24'), null);
    assert.equal(await epgIdOf('|UK| Sport One FHD'), null);
    assert.equal(await epgIdOf('Arena HD'), 'arena.b');
    await closeEditor();
  });

  test('the Matches tab lists the mapped channels by source and category, and releases a lock', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.getByRole('button', { name: 'EPG Editor' }).click();
    const dialog = editor();
    await dialog.getByRole('tab', { name: 'Matches' }).click();
    await dialog.getByRole('button', { name: 'Expand all' }).click();
    const gamma = dialog.locator('.epg-editor-match-row', { hasText: 'Gamma' });
    await gamma.waitFor();
    assert.match(await gamma.textContent(), /beta\.test.*Locked to Matching/);
    const rows = await dialog.locator('.epg-editor-match-row .epg-editor-list-name').allTextContents();
    assert.deepEqual(rows, ['Matching', 'News', 'Gamma', 'Sports', 'Arena HD']);
    await page.screenshot({ path: join(shots, 'matches.png') });
    await gamma.getByRole('button', { name: 'Release lock' }).click();
    await gamma.getByText('No feed lock — priority decides').waitFor();
    await dialog.getByRole('searchbox', { name: 'Filter' }).fill('arena');
    await page.waitForFunction(() => document.querySelectorAll('.epg-editor-match-row').length === 3);
    await closeEditor();
    assert.deepEqual(pageErrors, []);
  });
});
