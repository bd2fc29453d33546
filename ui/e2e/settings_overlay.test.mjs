// The settings overlay against the real desktop program: it opens on Sources
// with its 24 tabs, a search result opens its tab and sub-tab, the question
// about an unsaved Nuvio home layout guards a tab switch, the full-screen
// choice survives reopening, and the keyring notice follows the desktop's
// answer, closes for the run and leaves the Security tab's line of where
// secrets are kept. Screenshots are left in the folder named by
// ZELMO_E2E_SHOTS, when set.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { inKeyringSession, launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const shots = process.env.ZELMO_E2E_SHOTS;
const TABS = [
  'sources', 'livetv', 'playback', 'metadata', 'subtitles', 'strem', 'nuvio', 'jellyfin', 'discord', 'theme', 'ui',
  'optimization', 'navigation', 'startup', 'scrobbling', 'simkl', 'cache', 'security', 'proxy', 'debug', 'shortcuts',
  'controllers', 'export-import', 'about',
];

let browser;
const cleanups = [];
after(() => stopAll(() => browser?.close(), ...cleanups.reverse()));

async function shot(page, name) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `settings-${name}.png`) });
}

/**
 * The desktop program and a page on it. `unsavedHomeLayout` starts the page
 * with the Nuvio home layout marked unsaved, as the Nuvio tab marks it after
 * an edit: the flag's initial value is switched in the served script.
 */
async function openShell({ unsavedHomeLayout = false, ...options } = {}) {
  browser ??= await launchBrowser();
  const desktop = await startDesktop(options);
  cleanups.push(() => desktop.stop());
  const context = await browser.newContext();
  cleanups.push(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  let switched = 0;
  if (unsavedHomeLayout) {
    await page.route(/\/assets\/index-[a-z0-9]+\.js$/, async (route) => {
      const response = await route.fetch();
      const script = (await response.text()).replace(/nuvioHasUnsavedHomeLayout:!1/g, () => {
        switched += 1;
        return 'nuvioHasUnsavedHomeLayout:!0';
      });
      await route.fulfill({ response, body: script });
    });
  }
  await page.goto(desktop.url, { waitUntil: 'load' });
  await page
    .locator('#root .app .title-bar')
    .waitFor({ timeout: 20_000 })
    .catch(() => assert.fail(`the shell did not appear; page errors: ${JSON.stringify(errors)}`));
  return { page, errors, switched: () => switched };
}

const panel = (page) => page.locator('.settings-overlay .settings-panel');

async function openSettings(page) {
  await page.locator('.title-bar-settings').click();
  await panel(page).waitFor({ timeout: 10_000 });
}

describe('settings overlay', () => {
  test('opens on Sources with the 24 tabs in order; a search result opens its tab and sub-tab', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { page, errors } = await openShell();
    await openSettings(page);
    assert.equal(await panel(page).getAttribute('data-tab'), 'sources');
    const keys = await page.locator('.settings-sidebar .settings-nav .settings-nav-item').evaluateAll((items) =>
      items.map((item) => item.getAttribute('data-key')),
    );
    assert.deepEqual(keys, TABS);
    assert.equal(await page.locator('.settings-nav-item.active').getAttribute('data-key'), 'sources');
    assert.equal(await page.locator('.settings-title').innerText(), 'Settings');
    await shot(page, 'sources');

    // The sidebar by keyboard: arrows move, Enter opens.
    await page.locator('.settings-nav-item[data-key="sources"]').focus();
    for (let i = 0; i < 7; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('data-key')), 'jellyfin');
    await page.keyboard.press('Enter');
    assert.equal(await panel(page).getAttribute('data-tab'), 'jellyfin');
    assert.equal(await page.locator('.settings-content .settings-tab-title').innerText(), 'Jellyfin (Beta)');
    await shot(page, 'empty-tab');

    const search = page.locator('.settings-search-input');
    await search.fill('epg');
    await page.locator('.settings-search-results').waitFor();
    assert.equal(await page.locator('.settings-search-item').count(), 13);
    await shot(page, 'search');
    await search.fill('zzzz');
    await page.locator('.settings-search-empty').waitFor();
    await shot(page, 'search-empty');

    await search.fill('retry');
    await page.locator('.settings-search-item[data-id="max-retry-attempts"]').click();
    assert.equal(await panel(page).getAttribute('data-tab'), 'playback');
    // The Playback screen takes the sub-tab and shows it as its selected tab.
    await page.locator('.settings-content [role="tab"][aria-selected="true"][data-sub-tab="reconnect"]').waitFor({ timeout: 5_000 });
    assert.equal(await search.inputValue(), '');

    await page.keyboard.press('Escape');
    await panel(page).waitFor({ state: 'detached', timeout: 5_000 });
    assert.deepEqual(errors, []);
  });

  test('switching away from the Nuvio tab with an unsaved home layout asks; Discard Changes switches', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { page, errors, switched } = await openShell({ unsavedHomeLayout: true });
    assert.equal(switched(), 1, 'the unsaved-layout flag was not found once in the served script');
    await openSettings(page);
    await page.locator('.settings-nav-item[data-key="nuvio"]').click();
    assert.equal(await panel(page).getAttribute('data-tab'), 'nuvio');
    await page.locator('.settings-nav-item[data-key="ui"]').click();
    const question = page.locator('.modal-overlay .modal-container.modal-type-confirm');
    await question.waitFor({ timeout: 5_000 });
    assert.equal(await question.locator('.modal-title').innerText(), 'Unsaved Changes');
    assert.equal(
      await question.locator('.modal-message').innerText(),
      "Changes aren't saved, would you like to save homepage layout?",
    );
    assert.equal(await panel(page).getAttribute('data-tab'), 'nuvio');
    await shot(page, 'confirm');
    await question.locator('.modal-btn-secondary', { hasText: 'Discard Changes' }).click();
    await question.waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await panel(page).getAttribute('data-tab'), 'ui');
    // Nothing unsaved is left, so a further switch goes at once.
    await page.locator('.settings-nav-item[data-key="nuvio"]').click();
    await page.locator('.settings-nav-item[data-key="about"]').click();
    assert.equal(await panel(page).getAttribute('data-tab'), 'about');
    assert.equal(await page.locator('.modal-overlay').count(), 0);
    assert.deepEqual(errors, []);
  });

  test('the full-screen choice survives closing and reopening', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { page } = await openShell();
    await openSettings(page);
    assert.equal(await page.locator('.settings-panel--fullscreen').count(), 0);
    await page.locator('.settings-fullscreen-btn').click();
    await page.locator('.settings-overlay--fullscreen .settings-panel--fullscreen').waitFor();
    assert.equal(await page.locator('.settings-fullscreen-btn').getAttribute('title'), 'Exit Fullscreen');
    await page.locator('.settings-header .close-btn').click();
    await panel(page).waitFor({ state: 'detached' });
    await openSettings(page);
    await page.locator('.settings-overlay--fullscreen .settings-panel--fullscreen').waitFor({ timeout: 5_000 });
    assert.equal(await page.evaluate(() => window.localStorage.getItem('settings_fullscreen')), 'true');
  });

  test('without a session bus the notice names the key file until closed; with an unlocked keyring there is none', { timeout: STEP_TIMEOUT_MS }, async () => {
    const keyFile =
      'Saved passwords and tokens are protected with a key file in the data folder, as the system keyring is not available.';
    const withoutBus = await openShell({ env: { DBUS_SESSION_BUS_ADDRESS: '' } });
    const page = withoutBus.page;
    await openSettings(page);
    const notice = page.locator('.encryption-warning');
    await notice.waitFor({ timeout: 10_000 });
    assert.ok((await notice.innerText()).includes(keyFile), await notice.innerText());
    assert.doesNotMatch(await panel(page).innerText(), /without encryption/);
    // The header names the one language there is.
    assert.equal(await page.locator('.settings-header select').count(), 0);
    assert.equal(await page.locator('.settings-language-current').textContent(), 'LanguageEnglish');
    await shot(page, 'keyring-notice');

    // The Security tab says it itself, once, as a line.
    await page.locator('.settings-nav-item[data-key="security"]').click();
    assert.equal(await notice.count(), 0);
    assert.equal(await page.locator('.security-secrets').innerText().then((text) => text.split('\n')[0]), keyFile);
    await page.locator('.settings-nav-item[data-key="sources"]').click();
    await notice.getByRole('button', { name: 'Dismiss' }).click();
    await notice.waitFor({ state: 'detached', timeout: 5_000 });
    // Closed for the run: reopening the overlay does not bring it back.
    await page.locator('.settings-header .close-btn').click();
    await panel(page).waitFor({ state: 'detached' });
    await openSettings(page);
    await page.waitForTimeout(500);
    assert.equal(await notice.count(), 0);
    assert.deepEqual(withoutBus.errors, []);

    const withKeyring = await openShell({ env: { DBUS_SESSION_BUS_ADDRESS: '' }, wrap: inKeyringSession });
    await openSettings(withKeyring.page);
    assert.equal(
      await withKeyring.page.evaluate(async () => (await window.storage.isEncryptionAvailable()).data),
      true,
    );
    await withKeyring.page.locator('.settings-nav-item[data-key="security"]').click();
    assert.equal(
      await withKeyring.page.locator('.security-secrets').innerText(),
      'Saved passwords and tokens are protected with a key kept in the system keyring.',
    );
    await withKeyring.page.locator('.settings-nav-item[data-key="sources"]').click();
    await withKeyring.page.waitForTimeout(500);
    assert.equal(await withKeyring.page.locator('.encryption-warning').count(), 0);
  });
});
