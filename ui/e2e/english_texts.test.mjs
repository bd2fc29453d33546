// The frame against the real desktop program shows English texts, never a key
// of the translation tables: a lookup that misses shows its key path, with or
// without the namespace, and that is what these checks look for on screen.
// The library is started from a broken old release so that the upgrade notice
// shows as a toast.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const run = promisify(execFile);
const STEP_TIMEOUT_MS = 60_000;
const manifest = JSON.parse(readFileSync(new URL('../src/i18n/manifest.json', import.meta.url), 'utf8'));

// A key path shown instead of a text: "ns:key.path", or a path of the
// inventory that a reader would never take for words (dotted or camelCase).
const RAW_ADDRESS = /^[a-z]+:[a-zA-Z.]+$/;
const keyPaths = new Set(
  Object.values(manifest.namespaces)
    .flat()
    .filter((path) => path.includes('.') || /[a-z][A-Z]/.test(path)),
);

// Two tables of an old release whose rows cannot fit the new layouts.
const BROKEN_LIBRARY = `
  CREATE TABLE failover_group_members (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, priority INTEGER);
  INSERT INTO failover_group_members VALUES (1, NULL, 's1_1', 0);
  CREATE TABLE custom_group_channels (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, display_order INTEGER, added_at INTEGER);
  INSERT INTO custom_group_channels VALUES (1, 'g', NULL, 0, 0);
  PRAGMA user_version = 16;`;

let browser;
let desktop;
let page;
let toastTexts;

before(
  async () => {
    desktop = await startDesktop({
      prepareHome: (dataFolder) => run('sqlite3', [join(dataFolder, 'zelmo.db'), BROKEN_LIBRARY]),
    });
    browser = await launchBrowser();
    ({ page } = await openPage(browser, desktop));
    // The notice leaves after a few seconds: read it as soon as it shows.
    toastTexts = page
      .locator('.toast')
      .first()
      .waitFor({ timeout: 30_000 })
      .then(() => shownTexts('.toast'));
    toastTexts.catch(() => undefined);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.locator('#root .app .title-bar').waitFor({ timeout: 20_000 });
  },
  { timeout: STEP_TIMEOUT_MS },
);
after(() => stopAll(() => browser?.close(), () => desktop?.stop()));

/** Every visible text and every label, tooltip and placeholder inside `selector`. */
const shownTexts = (selector) =>
  page.$$eval(selector, (roots) => {
    const out = [];
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent.trim();
        if (text !== '') out.push(text);
      }
      for (const element of [root, ...root.querySelectorAll('*')]) {
        for (const name of ['aria-label', 'title', 'placeholder', 'alt']) {
          const value = element.getAttribute(name);
          if (value !== null && value.trim() !== '') out.push(value.trim());
        }
      }
    }
    return out;
  });

function assertNoKeys(texts, where) {
  assert.ok(texts.length > 0, `${where} shows no text at all`);
  const raw = texts.filter((text) => RAW_ADDRESS.test(text) || keyPaths.has(text));
  assert.deepEqual(raw, [], `${where} shows key paths instead of texts`);
}

describe('English texts', () => {
  test('the title bar', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The window controls stand beside the bar, over its end.
    const texts = await shownTexts('.title-bar, .window-controls');
    assertNoKeys(texts, 'the title bar');
    for (const text of ['Live TV', 'DVR', 'Sports', 'Nuvio', 'Settings', 'Search Channels & EPG', 'Advanced Search', 'TV Calendar', 'Minimize', 'Close']) {
      assert.ok(texts.includes(text), `the title bar lacks "${text}"; it shows ${JSON.stringify(texts)}`);
    }
  });

  test('the settings popup', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    const dialog = page.getByRole('dialog', { name: 'Settings' });
    await dialog.waitFor({ timeout: 10_000 });
    const texts = await shownTexts('[role="dialog"]');
    assertNoKeys(texts, 'the settings popup');
    assert.ok(texts.includes('Close'), `the settings popup lacks its close button; it shows ${JSON.stringify(texts)}`);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('a toast', { timeout: STEP_TIMEOUT_MS }, async () => {
    const texts = await toastTexts;
    assertNoKeys(texts, 'the toast');
    assert.ok(
      texts.some((text) => text.startsWith('Part of the library could not be upgraded (')),
      `the toast shows ${JSON.stringify(texts)}`,
    );
    assert.ok(texts.includes('Close'), `the toast lacks its close button; it shows ${JSON.stringify(texts)}`);
  });
});
