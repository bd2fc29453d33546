// End-to-end check of the library database: the interface, started against the
// real desktop program, creates zelmo.db in the data folder at schema version 32.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startDesktop, stopAll, openPage } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('library database', () => {
  let desktop;
  let browser;
  let page;
  let pageErrors = [];
  let consoleErrors = [];

  before(
    async () => {
      desktop = await startDesktop();
      browser = await launchBrowser();
      ({ page, pageErrors, consoleErrors } = await openPage(browser, desktop));
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(async () => {
    await stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
    );
  });

  test('the interface creates zelmo.db at schema version 32 in the data folder', { timeout: STEP_TIMEOUT_MS }, async () => {
    const dataDir = desktop.dataFolder;
    const file = join(dataDir, 'zelmo.db');

    // The schema is built statement by statement; wait for the version and the last tables.
    const tablesQuery =
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('channels', 'programs', 'vod_history', 'episode_history')";
    const query = async (sql) =>
      (await run('sqlite3', [file, sql]).catch((error) => ({ stdout: String(error) }))).stdout.trim();
    let answer = '';
    let tables = '';
    for (const deadline = Date.now() + 30_000; Date.now() < deadline; await sleep(200)) {
      if (!existsSync(file)) continue;
      answer = await query('PRAGMA user_version');
      tables = await query(tablesQuery);
      if (answer === '32' && tables === '4') break;
    }
    assert.equal(
      answer,
      '32',
      `zelmo.db in ${dataDir} is not at version 32 (exists: ${existsSync(file)}); console errors: ${JSON.stringify(consoleErrors)}`,
    );
    assert.equal(tables, '4');
    const { stdout: mode } = await run('sqlite3', [file, 'PRAGMA journal_mode']);
    assert.equal(mode.trim(), 'wal');
    assert.deepEqual(pageErrors, [], 'the page reported script errors');
  });
});
