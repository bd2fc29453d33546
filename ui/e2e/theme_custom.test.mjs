// Settings > Theme over the test bridge on a fresh install, the solid presets
// and the custom side: every solid preset tile sets the page's theme, the
// editor's accent repaints at once and reaches the settings file, and a
// design file and a font come in through the desktop's own file dialog
// (scripted answers). The other presets and the OLED choice are in
// theme_settings.test.mjs. The screenshots are kept for looking at; the chosen
// tile's border is checked in them against the accent colour.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { STEP_TIMEOUT_MS, themeSettings } from './theme_fixture.mjs';

describe('Settings > Theme, the solid presets and custom designs', () => {
  const t = themeSettings();
  const { tab, tile, dataTheme, token, stored, waitForStored, openThemeTab, closeSettings, shotWithChosenTile, presetIds, chooseEach, isSolid } = t;

  test('every solid preset tile can be chosen and sets the theme of the page', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openThemeTab();
    const solid = (await presetIds()).filter(isSolid);
    assert.ok(solid.includes('solid-enchanted'), JSON.stringify(solid));
    await chooseEach(solid);
    await shotWithChosenTile('presets-solid-enchanted', 'solid-enchanted');
    await tile('dark-cyan').click();
    await waitForStored((s) => s.theme === 'dark-cyan', 'theme dark-cyan');
    await closeSettings();
    assert.deepEqual(t.pageErrors, []);
  });

  test('the custom editor starts from the preset, and its accent repaints at once and reaches the file', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openThemeTab();
    await tab().getByRole('button', { name: 'Customize "Dark Cyan"' }).click();
    assert.equal(await dataTheme(), 'custom');
    assert.equal(await tab().getByRole('tab', { selected: true }).innerText(), '🛠️ Custom Theme');
    await tab().getByText('Your custom theme is active. Any changes you make below will apply in real time!').waitFor();
    await t.page.mouse.move(0, 0);
    await t.page.screenshot({ path: join(t.shots, 'custom-editor-top.png') });

    await tab().getByLabel('Primary Theme Accent Color').fill('#ff8800');
    assert.equal(await token('--accent-primary'), '#ff8800');
    await waitForStored((s) => s.theme === 'custom' && s.customThemeConfig?.accentColor === '#ff8800', 'the new accent');
    await t.page.mouse.move(0, 0);
    await t.page.screenshot({ path: join(t.shots, 'custom-editor.png') });
    // Started from a dark preset, the bulbs are off until the user turns them on.
    const bulbs = tab().getByRole('switch', { name: 'Show Background Bulbs' });
    assert.equal(await bulbs.isChecked(), false);
    await bulbs.check();
    await tab().getByText('Bulb 4 (Bottom Left)').scrollIntoViewIfNeeded();
    await t.page.screenshot({ path: join(t.shots, 'custom-editor-bulbs.png') });
    assert.doesNotMatch(await t.page.locator('.settings-overlay').innerText(), /settings:/);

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
    await t.page.waitForFunction(
      () => getComputedStyle(document.documentElement).getPropertyValue('--font-family').includes('custom-uploaded-font'),
      null,
      { timeout: 10_000 },
    );
    await waitForStored((s) => s.appFontFamily === 'custom' && s.appCustomFontName === 'Serif.ttf', 'the uploaded font');
    const settings = await stored();
    assert.equal(settings.appCustomFontFormat, 'truetype');
    assert.equal(settings.appCustomFontBase64, '');
    await t.page.mouse.move(0, 0);
    await t.page.screenshot({ path: join(t.shots, 'custom-imported.png') });
    assert.deepEqual(t.pageErrors, []);
  });
});
