// The backup export over the real desktop: the save dialog (answered by the
// scripted dialog) picks the file, which is written owner-only and parses as
// a version-13 document; credentials are left out without a passphrase and
// sealed by the desktop with one, opening back only under that passphrase.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeResult, launchBrowser, openPageWithScript, pageBundle, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const BACKUP = "export { exportBackupToFile, writeBackupToPath } from './src/settings/backup/index.ts';\n";
const PASSWORD = 'xtream-secret-7731';
const API_KEY = 'tmdb-secret-key-5190';

describe('the backup export', () => {
  let browser;
  let desktop;
  let page;
  let scratch;
  const pageErrors = [];

  before(async () => {
    scratch = await mkdtemp(join(tmpdir(), 'zelmo-e2e-backup-'));
    await writeFile(
      join(scratch, 'answers.json'),
      JSON.stringify([join(scratch, 'plain.json'), join(scratch, 'sealed.json'), null]),
    );
    browser = await launchBrowser();
    desktop = await startDesktop({
      prepareHome: (dataFolder) =>
        writeFile(
          join(dataFolder, '.settings.dat'),
          JSON.stringify({
            settings: { tmdbApiKey: API_KEY, language: 'en' },
            sources: [{ id: 'src1', name: 'Provider', type: 'xtream', url: 'http://127.0.0.1:9', username: 'me', password: PASSWORD }],
          }),
        ),
      env: { ZELMO_TEST_DIALOG_ANSWERS: join(scratch, 'answers.json') },
    });
    page = await openPageWithScript(browser, desktop, await pageBundle(BACKUP, 'backup'), { pageErrors });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => scratch && rm(scratch, { recursive: true, force: true })));

  test('writes an owner-only version-13 file without the credentials', { timeout: STEP_TIMEOUT_MS }, async () => {
    const answer = await page.evaluate(() => window.backup.exportBackupToFile());
    assert.deepEqual(answer, { success: true, filePath: join(scratch, 'plain.json') });
    assert.equal((await stat(answer.filePath)).mode & 0o777, 0o600);
    const text = await readFile(answer.filePath, 'utf8');
    const document = JSON.parse(text);
    assert.equal(document.version, 13);
    assert.equal(document.sources[0].username, 'me');
    assert.equal(document.sources[0].password, undefined);
    assert.equal(document.settings.tmdbApiKey, undefined);
    assert.ok(!text.includes(PASSWORD) && !text.includes(API_KEY));
  });

  test('seals the credentials under a passphrase; only that passphrase opens them', { timeout: STEP_TIMEOUT_MS }, async () => {
    const answer = await page.evaluate(() => window.backup.exportBackupToFile({ passphrase: 'long walk home' }));
    assert.equal(answer.success, true, JSON.stringify(answer));
    const text = await readFile(answer.filePath, 'utf8');
    assert.ok(!text.includes(PASSWORD) && !text.includes(API_KEY));
    const document = JSON.parse(text);
    const sealed = [document.sources[0].password, document.settings.tmdbApiKey];
    for (const value of sealed) assert.match(value, /^enc:pass:v1:/);
    assert.deepEqual(await invokeResult(page, 'open_backup_secrets', { passphrase: 'long walk home', sealed }), {
      ok: true,
      value: [PASSWORD, API_KEY],
    });
    assert.deepEqual(await invokeResult(page, 'open_backup_secrets', { passphrase: 'short walk', sealed }), {
      ok: false,
      error: 'Wrong passphrase or damaged backup',
    });
  });

  test('answers "Cancelled" when the dialog is closed', { timeout: STEP_TIMEOUT_MS }, async () => {
    assert.deepEqual(await page.evaluate(() => window.backup.exportBackupToFile()), { success: false, error: 'Cancelled' });
    assert.deepEqual(pageErrors, []);
  });
});
