// End-to-end check of the interface's frame against the real desktop program:
// the boot splash covers a slow start, the title bar shows the views the
// settings enable, and the navigation rules move the root element's view.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { browserForFile, holdMainScript, openPage, settingsFile, startDesktop, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;

const shared = browserForFile();

async function openShell(settings) {
  const desktop = await startDesktop({ prepareHome: settings === undefined ? undefined : settingsFile(settings) });
  shared.desktops.push(desktop);
  const { page, pageErrors: errors } = await openPage(shared.browser, desktop);
  await waitForShell(page, errors);
  return { page, errors };
}

const activeView = (page) =>
  page.evaluate(() => [...document.querySelector('#root .app').classList].find((name) => name.startsWith('active-view-')));

const navLabels = (page) => page.locator('.title-bar-nav .nav-button').allInnerTexts();

describe('boot', () => {
  test('the splash shows while the main script is delayed, then gives way to the shell', { timeout: STEP_TIMEOUT_MS }, async () => {
    const desktop = await startDesktop();
    shared.desktops.push(desktop);
    const context = await shared.browser.newContext();
    const page = await context.newPage();
    const release = await holdMainScript(page);
    await page.goto(desktop.url, { waitUntil: 'commit' });
    const splash = page.locator('#boot-splash');
    await splash.waitFor({ state: 'visible', timeout: 10_000 });
    assert.equal(await splash.locator('.boot-logo').innerText(), 'Vantrel');
    assert.ok(await splash.locator('.boot-spinner').isVisible(), 'the spinner is not visible');
    assert.match(await splash.innerText(), /Loading…/);
    // Still there a moment later: nothing but the script replaces it.
    await page.waitForTimeout(300);
    assert.ok(await splash.isVisible(), 'the splash went away before the main script ran');

    release();
    // The shell comes into the page under the splash, which goes once the shell is there.
    await page.locator('#root .app.active-view-none').waitFor({ state: 'attached', timeout: 20_000 });
    await splash.waitFor({ state: 'detached', timeout: 5_000 });
    await context.close();
  });
});

describe('with the default settings', () => {
  let page;
  let errors;
  before(async () => {
    ({ page, errors } = await openShell());
  });

  test('the title bar shows Movies and Series and leaves out Jellyfin', { timeout: STEP_TIMEOUT_MS }, async () => {
    assert.deepEqual(await navLabels(page), ['Live TV', 'Movies', 'Series', 'DVR', 'Sports', 'Strem', 'Nuvio']);
    assert.equal(await page.locator('.title-bar-search-input').getAttribute('placeholder'), 'Search Channels & EPG');
    assert.equal(await activeView(page), 'active-view-none');
  });

  test('the window controls take the pointer while the settings dialog is open', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__windowCalls = [];
      internals.invoke = (command, ...rest) => {
        if (command.startsWith('plugin:window|')) window.__windowCalls.push(command);
        return invoke(command, ...rest);
      };
    });
    await page.locator('.title-bar-settings').click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor({ timeout: 10_000 });
    await page.evaluate(() => (window.__windowCalls = []));
    // A real pointer press: it fails if the dialog's backdrop covers the button.
    await page.locator('.window-controls button[title="Maximize"]').click({ timeout: 5_000 });
    await page
      .waitForFunction(() => window.__windowCalls.includes('plugin:window|is_maximized'), null, { timeout: 5_000 })
      .catch(() => assert.fail('the maximise button did not reach the window'));
    assert.ok(await dialog.isVisible(), 'the settings dialog closed');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: 5_000 });
  });

  test('the navigation rules move the active view', { timeout: STEP_TIMEOUT_MS }, async () => {
    const button = (label) => page.locator('.title-bar-nav .nav-button', { hasText: label });
    const navigate = (view) =>
      page.evaluate((target) => window.dispatchEvent(new CustomEvent('zelmo:navigate-view', { detail: { view: target } })), view);
    const steps = [
      ['Live TV opens the guide', () => button('Live TV').click(), 'active-view-guide'],
      ['Live TV again closes it', () => button('Live TV').click(), 'active-view-none'],
      ['a panel button opens its panel', () => button('DVR').click(), 'active-view-dvr'],
      ['another panel straight from it', () => button('Sports').click(), 'active-view-sports'],
      ['the same button returns to none', () => button('Sports').click(), 'active-view-none'],
      ['a requested hidden view still opens', () => navigate('movies'), 'active-view-movies'],
      ['"back" leaves the panel', () => navigate('back'), 'active-view-none'],
      ['"jellyfin" is ignored while disabled', () => navigate('jellyfin'), 'active-view-none'],
      ['the calendar button', () => page.locator('.title-bar-calendar').click(), 'active-view-calendar'],
      ['"none" closes it', () => navigate('none'), 'active-view-none'],
    ];
    for (const [name, act, expected] of steps) {
      await act();
      await page
        .waitForFunction((cls) => document.querySelector('#root .app').classList.contains(cls), expected, { timeout: 5_000 })
        .catch(async () => assert.fail(`${name}: expected ${expected}, the root shows ${await activeView(page)}`));
    }
    assert.deepEqual(errors, [], 'the page reported script errors');
  });
});

describe('with settings that enable every view', () => {
  test('the start view, the strip setting and the shown buttons come from the settings file', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { page, errors } = await openShell({
      startupView: 'guide',
      categoriesHidden: true,
      navHiddenTabs: [],
      jellyfinEnabled: true,
    });
    await page
      .locator('#root .app.active-view-guide')
      .waitFor({ timeout: 10_000 })
      .catch(async () => assert.fail(`the start view was not applied; the root shows ${await activeView(page)}`));
    assert.equal(await page.locator('.category-strip').count(), 0, 'the category strip opened although hidden');
    await page.waitForFunction(() => document.querySelectorAll('.title-bar-nav .nav-button').length === 8, null, {
      timeout: 10_000,
    });
    assert.deepEqual(await navLabels(page), ['Live TV', 'Movies', 'Series', 'DVR', 'Sports', 'Strem', 'Nuvio', 'Jellyfin']);
    await page.locator('.title-bar-nav .nav-button', { hasText: 'Jellyfin' }).click();
    await page.locator('#root .app.active-view-jellyfin').waitFor({ timeout: 5_000 });
    assert.deepEqual(errors, [], 'the page reported script errors');
  });
});
