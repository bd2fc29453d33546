// Where the key that protects saved secrets lives, as the page learns it from
// window.storage.isEncryptionAvailable: in the user's keyring (true), or in the
// 0600 key file of the data folder when no Secret Service answers (false).
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { inKeyringSession, launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

async function encryptionAvailable(options) {
  const desktop = await startDesktop(options);
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page } = await openPage(browser, desktop);
  await page.waitForFunction(() => typeof window.storage?.isEncryptionAvailable === 'function');
  const answer = await page.evaluate(() => window.storage.isEncryptionAvailable());
  const keyFile = await stat(join(desktop.dataFolder, '.settings.key')).catch(() => null);
  return { answer, keyFile };
}

test('without a Secret Service the key is the private key file and the page hears false', { timeout: STEP_TIMEOUT_MS }, async () => {
  const { answer, keyFile } = await encryptionAvailable({ env: { DBUS_SESSION_BUS_ADDRESS: '' } });
  assert.deepEqual(answer, { success: true, data: false });
  assert.ok(keyFile, 'no key file in the data folder');
  assert.equal(keyFile.mode & 0o777, 0o600);
});

test('with an unlocked keyring the key is kept there and the page hears true', { timeout: STEP_TIMEOUT_MS }, async () => {
  const { answer, keyFile } = await encryptionAvailable({ env: { DBUS_SESSION_BUS_ADDRESS: '' }, wrap: inKeyringSession });
  assert.deepEqual(answer, { success: true, data: true });
  assert.equal(keyFile, null, 'the key was written to a file although the keyring took it');
});
