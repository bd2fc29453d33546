// Settings > UI, Optimization, Navigation, Startup and About against the real
// desktop program, reached from the title bar's settings button: "Apply
// Scale" zooms the page, an unticked title-bar button goes at once and stays
// gone after the restart the GPU switch asks for, the catch-up filter's
// search result opens Navigation on its EPG sub-tab, and About shows the
// program's version and the version of a fake yt-dlp on PATH and hands a
// chosen icon to the desktop. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'general_settings');
const FAKE_YTDLP_VERSION = '2099.12.31';
const APP_VERSION = /kVersion = "([^"]+)"/.exec(await readFile(resolve(uiDir, '../src/config/app_config.hpp'), 'utf8'))[1];

describe('the general settings tabs', () => {
  let desktop;
  let browser;
  let page;
  let folder;
  const pageErrors = [];

  before(
    async () => {
      // A yt-dlp that answers its version, found on PATH before any installed one.
      folder = await mkdtemp(join(tmpdir(), 'zelmo-general-'));
      const fake = join(folder, 'yt-dlp');
      await writeFile(fake, `#!/bin/sh\n[ "$1" = --version ] && echo ${FAKE_YTDLP_VERSION}\n`);
      await chmod(fake, 0o755);
      desktop = await startDesktop({
        env: { PATH: `${folder}:${process.env.PATH}`, ZELMO_TRACE_BRIDGE: '1' },
        prepareHome: settingsFile({ v3DefaultMigrated: true }),
      });
      browser = await launchBrowser();
      const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => folder && rm(folder, { recursive: true, force: true }),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const storedFile = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  const content = () => page.locator('.settings-content');
  const openTab = async (key) => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) {
      await page.locator('.title-bar').getByRole('button', { name: 'Settings' }).click();
    }
    await page.locator(`.settings-sidebar [data-key="${key}"]`).click();
    await content().locator(`[data-tab="${key}"]`).first().waitFor({ timeout: 10_000 });
  };
  const closeSettings = () => page.locator('.settings-panel .close-btn').click();
  const bridgeCalls = (command) => desktop.stderr().split('\n').filter((line) => line.trim() === `[Bridge] main: ${command}`).length;

  test('"Apply Scale" at 120 % zooms the page by 1.2; the slider alone does not', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('ui');
    await shot('ui-general');
    const zoom = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim());
    const before_ = await zoom();
    const slider = content().getByRole('slider', { name: /UI Scale/ });
    await slider.fill('120');
    await content().getByText('120%').waitFor();
    assert.equal(await zoom(), before_);
    await content().getByRole('button', { name: 'Apply Scale' }).click();
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '1.2', null, {
      timeout: 5_000,
    });
    await content().getByRole('button', { name: 'Applied!' }).waitFor();
    await shot('ui-scale-applied');
    await content().getByRole('button', { name: 'Apply Scale' }).waitFor({ timeout: 5_000 });
    // Back to 100 % so the screenshots that follow show the page at its own size.
    await slider.fill('100');
    await content().getByRole('button', { name: 'Apply Scale' }).click();
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--app-zoom').trim() === '1', null, {
      timeout: 5_000,
    });
    await content().getByRole('tab', { name: 'Player' }).click();
    await content().getByRole('combobox', { name: 'Control Design' }).waitFor();
    await shot('ui-player');
  });

  test('unticking Sports hides its title-bar button at once and after the restart the GPU switch asks for', { timeout: STEP_TIMEOUT_MS }, async () => {
    const sportsButton = page.locator('.title-bar [data-view="sports"]');
    await sportsButton.waitFor();
    await openTab('navigation');
    const sports = content().getByRole('checkbox', { name: 'Sports' });
    assert.equal(await sports.isChecked(), true);
    await sports.click();
    await sportsButton.waitFor({ state: 'detached', timeout: 10_000 });
    await shot('navigation-titlebar');
    for (const [name, key] of [['Category', 'category'], ['VOD', 'vod']]) {
      await content().getByRole('tab', { name }).click();
      await content().locator(`[data-sub-tab="${key}"][aria-selected="true"]`).waitFor();
      await shot(`navigation-${key}`);
    }

    await openTab('optimization');
    await shot('optimization');
    const gpu = content().getByRole('switch', { name: 'Enable GPU Acceleration' });
    assert.equal(await gpu.isChecked(), true);
    await gpu.click();
    const question = page.getByRole('alertdialog', { name: 'Restart Required' });
    await question.waitFor();
    await shot('optimization-restart-question');
    await question.getByRole('button', { name: 'Yes, Restart Now' }).click();
    // The old program stops its threads in order before the new one starts and prints its address.
    const url = await desktop.bridgeUrlAfter(1, 90_000);
    const stored = await storedFile();
    assert.deepEqual(stored.navHiddenTabs, ['sports']);
    assert.equal(stored.hardwareAcceleration, false);

    await page.goto(url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.locator('.title-bar [data-view="dvr"]').waitFor();
    // The new start is served on a new port, a page origin with no local copy
    // of the settings: the title bar draws every button until the page has
    // read the settings file, and then takes the stored hidden ones away.
    await sportsButton.waitFor({ state: 'detached', timeout: 20_000 });
    await openTab('navigation');
    assert.equal(await content().getByRole('checkbox', { name: 'Sports' }).isChecked(), false);
    await closeSettings();
  });

  test('searching "Catch-up Filter" opens Navigation on its EPG sub-tab', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('startup');
    await shot('startup');
    await page.getByRole('searchbox', { name: 'Search settings...' }).fill('Catch-up Filter');
    await page.locator('.settings-search-item[data-id="nav-epg-catchup-filter"]').click();
    await content().locator('[data-tab="navigation"]').waitFor();
    await content().locator('[data-sub-tab="epg"][aria-selected="true"]').waitFor({ timeout: 5_000 });
    await content().getByRole('checkbox', { name: 'Catch-up Only Filter' }).waitFor();
    await shot('navigation-epg');
  });

  test('About shows the version and the fake yt-dlp; a chosen icon reaches the desktop and stays chosen', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('about');
    await content().locator('[data-field="app-version"]').getByText(APP_VERSION).waitFor({ timeout: 10_000 });
    await content().locator('[data-field="ytdlp-version"]').getByText(FAKE_YTDLP_VERSION).waitFor({ timeout: 20_000 });
    assert.equal(await content().locator('[data-field="ytdlp-path"]').innerText(), join(folder, 'yt-dlp'));
    await shot('about');

    const before_ = bridgeCalls('set_app_icon');
    const icon = content().getByRole('radio', { name: 'Neon TV Bot' });
    await icon.click();
    assert.equal(await icon.getAttribute('aria-checked'), 'true');
    const until = Date.now() + 10_000;
    while (bridgeCalls('set_app_icon') === before_ && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    assert.equal(bridgeCalls('set_app_icon'), before_ + 1, desktop.stderr().slice(-2000));
    assert.equal(await page.evaluate(() => localStorage.getItem('zelmo_app_icon')), 'neon-robot');
    await content().locator('[data-field="ytdlp-version"]').scrollIntoViewIfNeeded();
    await shot('about-ytdlp');
    await content().locator('.changelog').scrollIntoViewIfNeeded();
    await shot('about-changelog');

    await closeSettings();
    await openTab('about');
    assert.equal(await content().getByRole('radio', { name: 'Neon TV Bot' }).getAttribute('aria-checked'), 'true');
    assert.deepEqual(pageErrors, []);
  });
});
