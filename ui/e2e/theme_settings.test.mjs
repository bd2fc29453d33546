// Settings > Theme over the test bridge, opened from the title bar on a fresh
// install: every dark and glass preset tile sets the page's theme, and the
// OLED choice shows only for the dark themes of the version-3 interface. The
// solid presets, the custom editor and the files that come in through the
// desktop's dialog are in theme_custom.test.mjs. The screenshots are kept for looking at; the chosen
// tile's border is checked in them against the accent colour.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { reloadWithSettings } from './harness.mjs';
import { STEP_TIMEOUT_MS, themeSettings } from './theme_fixture.mjs';

describe('Settings > Theme', () => {
  const t = themeSettings();
  const { tab, tile, oledBox, dataTheme, waitForStored, openThemeTab, closeSettings, shotWithChosenTile, presetIds, chooseEach, isSolid } = t;

  test('every dark and glass preset tile can be chosen and sets the theme of the page', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openThemeTab();
    assert.equal(await tab().getByRole('tab', { selected: true }).innerText(), '🎨 Preset Themes');
    assert.equal(await tab().locator('.theme-tile').count(), 84);
    assert.equal(await tab().getByRole('radio', { checked: true }).getAttribute('data-theme-id'), 'dark-cyan');
    await shotWithChosenTile('presets', 'dark-cyan');

    await chooseEach((await presetIds()).filter((id) => !isSolid(id)));
    await tile('dark-cyan').click();
    await waitForStored((s) => s.theme === 'dark-cyan', 'theme dark-cyan');
    assert.deepEqual(t.pageErrors, []);
  });

  test('the OLED choice shows for dark-cyan in version 3, not for glass-ocean nor in version 1', { timeout: STEP_TIMEOUT_MS }, async () => {
    assert.equal(await oledBox().isVisible(), true);
    await oledBox().check();
    await waitForStored((s) => s.oledBlack === true, 'oledBlack on');
    assert.equal(await t.page.evaluate(() => document.documentElement.getAttribute('data-oled')), 'true');
    await t.page.screenshot({ path: join(t.shots, 'presets-oled.png') });
    await oledBox().uncheck();

    await tile('glass-ocean').click();
    assert.equal(await oledBox().count(), 0);
    await tile('dark-cyan').click();
    await closeSettings();

    await reloadWithSettings(t.page, { modernUiEnabled: 'v1' }, t.pageErrors);
    await openThemeTab();
    assert.equal(await dataTheme(), 'dark-cyan');
    assert.equal(await oledBox().count(), 0);
    await closeSettings();
    await reloadWithSettings(t.page, { modernUiEnabled: 'v3' }, t.pageErrors);
  });
});
