// The EPG editor and the logo editor in the real desktop (test bridge), on an
// account of the fake provider with its XMLTV guide synced: a channel without
// a guide is tied to another feed channel's TVG-ID from the guide toolbar, a
// programme's title is edited and the edit undone, a category's logo tiles
// are styled from its sidebar menu, and neither dialog drops unsaved edits on
// a click beside it.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const HOUR_MS = 3_600_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'epg_editor');

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
// name, category, EPG id (Gamma has none and no guide of its own).
const CHANNELS = [
  ['Alpha', '1', 'alpha.test'], ['Beta', '1', 'beta.test'], ['Gamma', '1', ''],
  ['Sport One', '2', 'sport1.test'], ['Sport Two', '2', 'sport2.test'], ['Sport Three', '2', 'sport3.test'],
];
const streams = CHANNELS.map(([name, category, epg], i) => ({
  num: i + 1, name, stream_type: 'live', stream_id: 200 + i, category_id: category, epg_channel_id: epg,
}));

function guide(now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS - HOUR_MS;
  const programme = (channel, title) =>
    `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(start + 4 * HOUR_MS)}" channel="${channel}"><title>${title}</title></programme>`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>', '<tv>',
    '  <channel id="alpha.test"><display-name>Alpha</display-name></channel>',
    '  <channel id="beta.test"><display-name>Beta</display-name></channel>',
    programme('alpha.test', 'Alpha News'),
    programme('beta.test', 'Beta Special'),
    '</tv>', '',
  ].join('\n');
}

describe('the EPG editor and the logo editor', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          edda: {
            password: 'guide',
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
        'zelmoEditors',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoEditors');
      await mkdir(shots, { recursive: true });
      const source = { id: 'ed', name: 'Editors', type: 'xtream', url: provider.url, username: 'edda', password: 'guide', enabled: true };
      const result = await saveAndSyncSource(page, 'zelmoEditors', source);
      assert.deepEqual(result, { success: true });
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
    const source = sidebar().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Editors' });
    if ((await source.getAttribute('aria-expanded')) !== 'true') await source.click();
    await sidebar().locator('.sidebar-category', { hasText: name }).click();
    await page.locator('.guide-panel-title', { hasText: name }).waitFor();
  };
  const openEditorOn = async (channel) => {
    await page.getByRole('button', { name: 'EPG Editor' }).click();
    await editor().waitFor();
    await editor().locator('.epg-editor-list-row', { hasText: channel }).click();
    await editor().getByRole('tab', { name: 'Channel', exact: true }).waitFor();
  };
  const clickBeside = () => page.mouse.click(8, 990);

  test('a channel tied to another feed channel’s TVG-ID shows its programmes, and the header says Mapped', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCategory('News');
    assert.match(await lane('Gamma').textContent(), /No EPG data/);
    await openEditorOn('Gamma');
    const dialog = editor();
    await dialog.locator('.epg-editor-mapped', { hasText: 'Unmapped' }).waitFor();
    assert.equal(await dialog.getByRole('tab', { name: /News/ }).count(), 1);
    await dialog.getByLabel('TVG-ID').fill('beta.test');
    await page.screenshot({ path: join(shots, 'channel-tab.png') });

    // Unsaved: a click beside the dialog leaves it open.
    await clickBeside();
    await page.waitForTimeout(300);
    assert.equal(await dialog.count(), 1);

    await dialog.getByRole('button', { name: 'Save Channel Override' }).click();
    await dialog.getByText('✓ Saved').waitFor();
    await dialog.locator('.epg-editor-mapped', { hasText: /^Mapped$/ }).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await lane('Gamma').getByText('Beta Special').waitFor({ timeout: 20_000 });
    const [row] = await page.evaluate(() => window.zelmoEditors.db.query("SELECT o.epg_channel_id FROM epg_channel_overrides o JOIN channels c ON c.stream_id = o.stream_id WHERE c.name = 'Gamma'"));
    assert.equal(row?.epg_channel_id, 'beta.test');
  });

  test('a source’s sidebar menu opens the editor on the source’s channels, marking those with an override', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebar().locator('.sidebar-source:not(.sidebar-playlist)', { hasText: 'Editors' }).click({ button: 'right' });
    await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: 'Edit EPG' }).click();
    const dialog = editor();
    const listTab = dialog.getByRole('tab', { name: /All Channels/ });
    await listTab.waitFor();
    assert.equal(await listTab.getAttribute('aria-selected'), 'true');
    assert.equal(await dialog.getByRole('tab', { name: 'Channel', exact: true }).count(), 0);
    await dialog.locator('.epg-editor-list-row').nth(5).waitFor();
    assert.equal(await listTab.locator('.epg-editor-tab-badge').textContent(), '6');
    const marked = await dialog.locator('.epg-editor-list-row:has(.epg-editor-dot) .epg-editor-list-name').allTextContents();
    assert.deepEqual(marked, ['Gamma']);
    await dialog.getByRole('searchbox').fill('sport');
    await page.waitForFunction(() => document.querySelectorAll('.epg-editor-list-row').length === 3);
    await page.screenshot({ path: join(shots, 'list-tab.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  test('unsaved edits ask before Escape closes the editor', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openEditorOn('Alpha');
    await editor().getByLabel('TVG-ID').fill('changed.test');
    await page.keyboard.press('Escape');
    const ask = page.getByRole('alertdialog', { name: 'Discard changes?' });
    await ask.waitFor();
    await page.screenshot({ path: join(shots, 'discard.png') });
    await ask.getByRole('button', { name: 'Discard' }).click();
    await editor().waitFor({ state: 'detached' });
  });

  test('a programme’s title edited in the Programs tab shows in the guide, and Undo brings the provider’s back', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openEditorOn('Alpha');
    const dialog = editor();
    await dialog.getByRole('tab', { name: /Programs/ }).click();
    const row = dialog.locator('.epg-editor-program', { hasText: 'Alpha News' });
    await row.waitFor();
    assert.match(await row.textContent(), /Currently Airing/);
    await row.getByRole('button', { name: 'Edit' }).click();
    await dialog.getByRole('textbox', { name: 'Title', exact: true }).fill('Alpha Headlines');
    await dialog.getByRole('button', { name: 'Save Program' }).click();
    const edited = dialog.locator('.epg-editor-program', { hasText: 'Alpha Headlines' });
    await edited.getByText('Modified').waitFor();
    await page.screenshot({ path: join(shots, 'programs-tab.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await lane('Alpha').getByText('Alpha Headlines').waitFor({ timeout: 20_000 });

    await openEditorOn('Alpha');
    await editor().getByRole('tab', { name: /Programs/ }).click();
    await editor().locator('.epg-editor-program', { hasText: 'Alpha Headlines' }).getByRole('button', { name: 'Undo' }).click();
    await editor().locator('.epg-editor-program', { hasText: 'Alpha News' }).waitFor();
    await page.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });
    await lane('Alpha').getByText('Alpha News').waitFor({ timeout: 20_000 });
  });

  test('the logo editor of a category styles two selected tiles dark, and keeps unsaved edits on a click beside it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCategory('Sports');
    const openLogoEditor = async () => {
      await sidebar().locator('.sidebar-category', { hasText: 'Sports' }).click({ button: 'right' });
      await page.locator('.sidebar-context-menu').getByRole('menuitem', { name: /Logo editor/ }).click();
      const dialog = page.getByRole('dialog', { name: 'Logo Editor' });
      await dialog.locator('.logo-editor-card').nth(2).waitFor();
      return dialog;
    };
    const tileOf = (name) => lane(name).locator('.guide-channel-logo');
    const onLight = async (name) => /\blogo-on-light\b/.test((await tileOf(name).getAttribute('class')) ?? '');

    // Every tile light first, for all filtered cards (nothing selected).
    let dialog = await openLogoEditor();
    await dialog.getByTitle('Apply Light background to all filtered channels').click();
    await dialog.getByText('Unsaved changes').waitFor();
    await clickBeside();
    await page.waitForTimeout(300);
    assert.equal(await dialog.count(), 1);
    await dialog.getByRole('button', { name: 'Save Changes' }).click();
    await dialog.getByText('✓ Updated 3 channel logo settings').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-logo.logo-on-light').length === 3);

    dialog = await openLogoEditor();
    await dialog.locator('.logo-editor-card', { hasText: 'Sport One' }).locator('.logo-editor-card-name').click();
    await dialog.locator('.logo-editor-card', { hasText: 'Sport Two' }).locator('.logo-editor-card-name').click();
    await dialog.getByText('Selected (2)').waitFor();
    await dialog.getByTitle('Apply Dark background to selected channels').click();
    await page.screenshot({ path: join(shots, 'logo-editor.png') });
    await dialog.getByRole('button', { name: 'Save Changes' }).click();
    await dialog.getByText('✓ Updated 2 channel logo settings').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-logo.logo-on-light').length === 1);
    assert.deepEqual([await onLight('Sport One'), await onLight('Sport Two'), await onLight('Sport Three')], [false, false, true]);
    await page.screenshot({ path: join(shots, 'guide-after-logos.png') });
    assert.deepEqual(pageErrors, []);
  });
});
