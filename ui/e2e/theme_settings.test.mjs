// Settings > Theme over the test bridge, opened from the title bar on a fresh
// install: every preset tile sets the page's theme, the OLED choice shows
// only for the dark themes of the version-3 interface, the custom editor's
// accent repaints at once and reaches the settings file, and a design file
// and a font come in through the desktop's own file dialog (scripted
// answers). The screenshots are kept for looking at; the chosen tile's
// border is checked in them against the accent colour.
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { decodePng } from './compare_screens.mjs';
import { launchBrowser, openPage, reloadWithSettings, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'theme_settings');
const FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf';

describe('Settings > Theme', () => {
  let desktop;
  let browser;
  let page;
  let pageErrors = [];
  let work;

  before(
    async () => {
      work = await mkdtemp(join(tmpdir(), 'zelmo-theme-'));
      await writeFile(
        join(work, 'neon.json'),
        JSON.stringify({ backgroundType: 'solid', backgroundColor: '#101018', accentColor: '#39ff14', sneaky: 'x' }),
      );
      await copyFile(FONT, join(work, 'Serif.ttf'));
      // The open dialogs in order: the design file, then the font.
      await writeFile(join(work, 'answers.json'), JSON.stringify([join(work, 'neon.json'), join(work, 'Serif.ttf')]));
      desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(work, 'answers.json') } });
      browser = await launchBrowser();
      ({ page, pageErrors } = await openPage(browser, desktop));
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => work && rm(work, { recursive: true, force: true }),
    ),
  );

  const panel = () => page.locator('.settings-overlay .settings-panel');
  const tab = () => page.locator('.settings-content .theme-tab');
  const tile = (id) => tab().locator(`.theme-tile[data-theme-id="${id}"]`);
  const oledBox = () => tab().getByRole('checkbox', { name: /OLED Black Background/ });
  const dataTheme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  const token = (name) =>
    page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
  const stored = async () => {
    const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8').catch(() => '{}');
    return JSON.parse(text).settings ?? {};
  };
  const waitForStored = async (check, what) => {
    const deadline = Date.now() + 10_000;
    while (Date.now() < deadline) {
      if (check(await stored())) return;
      await page.waitForTimeout(100);
    }
    assert.fail(`the settings file never held ${what}`);
  };

  async function openThemeTab() {
    await page.locator('.title-bar-settings').click();
    await panel().waitFor({ timeout: 10_000 });
    await page.locator('.settings-sidebar [data-key="theme"]').click();
    await tab().waitFor({ timeout: 10_000 });
  }

  async function closeSettings() {
    await page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached', timeout: 5_000 });
  }

  // A screenshot, and the colour of the chosen tile's left border in it against the accent.
  async function shotWithChosenTile(name, id) {
    const file = join(shots, `${name}.png`);
    await page.mouse.move(0, 0);
    await tile(id).scrollIntoViewIfNeeded();
    // The tiles ease their border colour in.
    await page.waitForTimeout(300);
    await page.screenshot({ path: file });
    const box = await tile(id).boundingBox();
    const { width, rgba } = decodePng(await readFile(file));
    const x = Math.round(box.x + 1);
    const y = Math.round(box.y + box.height / 2);
    const at = (y * width + x) * 4;
    const pixel = [rgba[at], rgba[at + 1], rgba[at + 2]];
    const accent = await token('--accent-primary');
    const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(accent);
    assert.ok(hex, `accent ${accent}`);
    const expected = [1, 2, 3].map((i) => parseInt(hex[i], 16));
    for (let c = 0; c < 3; c++) {
      assert.ok(Math.abs(pixel[c] - expected[c]) <= 12, `${name}: border pixel ${pixel} is not the accent ${expected}`);
    }
    assert.doesNotMatch(await page.locator('.settings-overlay').innerText(), /settings:/);
  }

  test('every preset tile can be chosen and sets the theme of the page', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openThemeTab();
    assert.equal(await tab().getByRole('tab', { selected: true }).innerText(), '🎨 Preset Themes');
    assert.equal(await tab().locator('.theme-tile').count(), 84);
    assert.equal(await tab().getByRole('radio', { checked: true }).getAttribute('data-theme-id'), 'dark-cyan');
    await shotWithChosenTile('presets', 'dark-cyan');

    const ids = await tab().locator('.theme-tile').evaluateAll((tiles) => tiles.map((t) => t.dataset.themeId));
    for (const id of ids.filter((id) => id !== 'custom')) {
      await tile(id).click();
      assert.equal(await dataTheme(), id);
      assert.equal(await tile(id).getAttribute('aria-checked'), 'true');
    }
    await shotWithChosenTile('presets-solid-enchanted', 'solid-enchanted');
    await tile('dark-cyan').click();
    await waitForStored((s) => s.theme === 'dark-cyan', 'theme dark-cyan');
    assert.deepEqual(pageErrors, []);
  });

  test('the OLED choice shows for dark-cyan in version 3, not for glass-ocean nor in version 1', { timeout: STEP_TIMEOUT_MS }, async () => {
    assert.equal(await oledBox().isVisible(), true);
    await oledBox().check();
    await waitForStored((s) => s.oledBlack === true, 'oledBlack on');
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-oled')), 'true');
    await page.screenshot({ path: join(shots, 'presets-oled.png') });
    await oledBox().uncheck();

    await tile('glass-ocean').click();
    assert.equal(await oledBox().count(), 0);
    await tile('dark-cyan').click();
    await closeSettings();

    await reloadWithSettings(page, { modernUiEnabled: 'v1' }, pageErrors);
    await openThemeTab();
    assert.equal(await dataTheme(), 'dark-cyan');
    assert.equal(await oledBox().count(), 0);
    await closeSettings();
    await reloadWithSettings(page, { modernUiEnabled: 'v3' }, pageErrors);
  });

  test('the custom editor starts from the preset, and its accent repaints at once and reaches the file', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openThemeTab();
    await tab().getByRole('button', { name: 'Customize "Dark Cyan"' }).click();
    assert.equal(await dataTheme(), 'custom');
    assert.equal(await tab().getByRole('tab', { selected: true }).innerText(), '🛠️ Custom Theme');
    await tab().getByText('Your custom theme is active. Any changes you make below will apply in real time!').waitFor();
    await page.mouse.move(0, 0);
    await page.screenshot({ path: join(shots, 'custom-editor-top.png') });

    await tab().getByLabel('Primary Theme Accent Color').fill('#ff8800');
    assert.equal(await token('--accent-primary'), '#ff8800');
    await waitForStored((s) => s.theme === 'custom' && s.customThemeConfig?.accentColor === '#ff8800', 'the new accent');
    await page.mouse.move(0, 0);
    await page.screenshot({ path: join(shots, 'custom-editor.png') });
    // Started from a dark preset, the bulbs are off until the user turns them on.
    const bulbs = tab().getByRole('switch', { name: 'Show Background Bulbs' });
    assert.equal(await bulbs.isChecked(), false);
    await bulbs.check();
    await tab().getByText('Bulb 4 (Bottom Left)').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'custom-editor-bulbs.png') });
    assert.doesNotMatch(await page.locator('.settings-overlay').innerText(), /settings:/);

    await tab().getByRole('tab', { name: /Preset Themes/ }).click();
    await shotWithChosenTile('custom-chosen', 'custom');
  });

  test('a design file and a font come in through the desktop dialog', { timeout: STEP_TIMEOUT_MS }, async () => {
    await tab().getByRole('tab', { name: /Custom Theme/ }).click();
    await tab().getByRole('button', { name: 'Upload File' }).click();
    await tab().getByText('✓ Theme file imported successfully!').waitFor({ timeout: 10_000 });
    const list = tab().getByRole('list', { name: 'Your Saved Themes' });
    assert.equal(await list.locator('.theme-saved-name').innerText(), 'neon');
    assert.equal(await token('--accent-primary'), '#39ff14');
    await waitForStored((s) => s.savedCustomThemes?.length === 1, 'the imported design');
    const [design] = (await stored()).savedCustomThemes;
    assert.equal(design.themeName, 'neon');
    assert.equal('sneaky' in design, false);

    await tab().getByLabel('App Font Family').selectOption('custom');
    await tab().getByRole('button', { name: 'Choose Font File' }).click();
    await tab().getByText('Serif.ttf').waitFor({ timeout: 10_000 });
    await page.waitForFunction(
      () => getComputedStyle(document.documentElement).getPropertyValue('--font-family').includes('custom-uploaded-font'),
      null,
      { timeout: 10_000 },
    );
    await waitForStored((s) => s.appFontFamily === 'custom' && s.appCustomFontName === 'Serif.ttf', 'the uploaded font');
    const settings = await stored();
    assert.equal(settings.appCustomFontFormat, 'truetype');
    assert.equal(settings.appCustomFontBase64, '');
    await page.mouse.move(0, 0);
    await page.screenshot({ path: join(shots, 'custom-imported.png') });
    assert.deepEqual(pageErrors, []);
  });
});
