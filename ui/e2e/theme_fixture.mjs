// The shared set-up of the Settings > Theme files: a fresh install on the test
// bridge at 1600x1000 whose open dialogs answer with a design file and then a
// font, and the helpers that find the tab's parts, read the settings file and
// check the chosen tile's border in a screenshot against the accent colour.
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { decodePng } from './compare_screens.mjs';
import { launchBrowser, openPage, startDesktop, stopAll, waitForShell } from './harness.mjs';

export const STEP_TIMEOUT_MS = 180_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf';

/**
 * Registers the set-up and clean-up of the current describe block and
 * answers the handle: `page`, `pageErrors` and `shots` once the set-up ran,
 * and the helpers over them.
 */
export function themeSettings() {
  const t = { page: undefined, pageErrors: [], shots: process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'theme_settings') };
  let desktop;
  let browser;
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
      ({ page: t.page, pageErrors: t.pageErrors } = await openPage(browser, desktop));
      await t.page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(t.page, t.pageErrors);
      await mkdir(t.shots, { recursive: true });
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

  const panel = () => t.page.locator('.settings-overlay .settings-panel');
  t.tab = () => t.page.locator('.settings-content .theme-tab');
  t.tile = (id) => t.tab().locator(`.theme-tile[data-theme-id="${id}"]`);
  t.oledBox = () => t.tab().getByRole('checkbox', { name: /OLED Black Background/ });
  t.dataTheme = () => t.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  t.token = (name) => t.page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
  t.stored = async () => {
    const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8').catch(() => '{}');
    return JSON.parse(text).settings ?? {};
  };
  t.waitForStored = async (check, what) => {
    const deadline = Date.now() + 10_000;
    while (Date.now() < deadline) {
      if (check(await t.stored())) return;
      await t.page.waitForTimeout(100);
    }
    assert.fail(`the settings file never held ${what}`);
  };

  // The preset tiles' ids in the page's order, without the custom one.
  t.presetIds = async () =>
    (await t.tab().locator('.theme-tile').evaluateAll((tiles) => tiles.map((x) => x.dataset.themeId))).filter((id) => id !== 'custom');
  // Clicks each tile in turn; each sets the page's theme and is the one checked.
  t.chooseEach = async (ids) => {
    for (const id of ids) {
      await t.tile(id).click();
      assert.equal(await t.dataTheme(), id);
      assert.equal(await t.tile(id).getAttribute('aria-checked'), 'true');
    }
  };
  // The preset walk is shared out by family between the two files, so that each stays short.
  t.isSolid = (id) => id.startsWith('solid-');

  t.openThemeTab = async () => {
    await t.page.locator('.title-bar-settings').click();
    await panel().waitFor({ timeout: 10_000 });
    await t.page.locator('.settings-sidebar [data-key="theme"]').click();
    await t.tab().waitFor({ timeout: 10_000 });
  };

  t.closeSettings = async () => {
    await t.page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached', timeout: 5_000 });
  };

  // A screenshot, and the colour of the chosen tile's left border in it against the accent.
  t.shotWithChosenTile = async (name, id) => {
    const { page } = t;
    const file = join(t.shots, `${name}.png`);
    await page.mouse.move(0, 0);
    await t.tile(id).scrollIntoViewIfNeeded();
    // The tiles ease their border colour in.
    await page.waitForTimeout(300);
    await page.screenshot({ path: file });
    const box = await t.tile(id).boundingBox();
    const { width, rgba } = decodePng(await readFile(file));
    const x = Math.round(box.x + 1);
    const y = Math.round(box.y + box.height / 2);
    const at = (y * width + x) * 4;
    const pixel = [rgba[at], rgba[at + 1], rgba[at + 2]];
    const accent = await t.token('--accent-primary');
    const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(accent);
    assert.ok(hex, `accent ${accent}`);
    const expected = [1, 2, 3].map((i) => parseInt(hex[i], 16));
    for (let c = 0; c < 3; c++) {
      assert.ok(Math.abs(pixel[c] - expected[c]) <= 12, `${name}: border pixel ${pixel} is not the accent ${expected}`);
    }
    assert.doesNotMatch(await page.locator('.settings-overlay').innerText(), /settings:/);
  };

  return t;
}
