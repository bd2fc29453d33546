// End-to-end check of the settings file: a setting the interface writes is in
// `.settings.dat` once the write queue has drained, a credential is not there
// in plain text, and after a restart on the same data the interface reads the
// changed values back.
import assert from 'node:assert/strict';
import { cp, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';
import { launchBrowser, startDesktop, stopAll, openPage } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const SECRET = 'e2e-trakt-token-5f1c0a';

async function openInterface(browser, desktop) {
  // A new context each time: nothing of the page storage survives a restart
  // here, so what the interface shows comes from the file.
  const { page, context, pageErrors } = await openPage(browser, desktop);
  await page
    .waitForFunction(() => typeof window.storage?.updateSettings === 'function', null, { timeout: 20_000 })
    .catch(() => assert.fail(`window.storage was never installed; page errors: ${JSON.stringify(pageErrors)}`));
  return { page, context };
}

describe('settings file', () => {
  let browser;
  let first;
  let second;

  after(async () => {
    await stopAll(
      () => browser?.close(),
      () => first?.stop(),
      () => second?.stop(),
    );
  });

  test('a changed setting reaches the file, its credential protected, and survives a restart', { timeout: STEP_TIMEOUT_MS }, async () => {
    browser = await launchBrowser();
    first = await startDesktop();
    const { page, context } = await openInterface(browser, first);

    const outcome = await page.evaluate(async (secret) => {
      await window.storage.updateSettings({ uiScale: 125, traktAccessToken: secret });
      return {
        mirror: window.localStorage.getItem('app-settings'),
        read: (await window.storage.getSettings()).data,
      };
    }, SECRET);
    assert.equal(outcome.read.uiScale, 125);
    assert.equal(outcome.read.traktAccessToken, SECRET, 'the page must read the credential back in plain form');
    assert.ok(!String(outcome.mirror).includes(SECRET), 'the page-storage mirror holds the credential');

    const fileText = await readFile(join(first.dataFolder, '.settings.dat'), 'utf8');
    const file = JSON.parse(fileText);
    assert.equal(file.settings?.uiScale, 125, `.settings.dat does not hold the new uiScale: ${fileText}`);
    assert.ok(!fileText.includes(SECRET), '.settings.dat holds the credential in plain text');
    await context.close();

    // The restart runs on a copy of the whole data folder, key material included.
    second = await startDesktop({ prepareHome: (dataFolder) => cp(first.dataFolder, dataFolder, { recursive: true }) });
    await first.stop();
    const reopened = await openInterface(browser, second);
    const afterRestart = await reopened.page.evaluate(async () => (await window.storage.getSettings()).data);
    assert.equal(afterRestart.uiScale, 125);
    assert.equal(afterRestart.traktAccessToken, SECRET);
    await reopened.context.close();
  });
});
