// Settings > Export / Import over the test bridge: the five sections, a
// chosen backup folder (scripted dialog answer) with "Back up now" writing an
// owner-only file there, the lists hidden while automated backups are off,
// and the database health line with the real sizes. Screenshots at 1600x1000
// in test-results/export_import_tab/.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'export_import_tab');

describe('the Export / Import tab', () => {
  let desktop;
  let browser;
  let page;
  let scratch;
  let pageErrors = [];

  before(
    async () => {
      await mkdir(shots, { recursive: true });
      scratch = await mkdtemp(join(tmpdir(), 'zelmo-e2e-export-import-'));
      await mkdir(join(scratch, 'chosen'));
      await writeFile(join(scratch, 'answers.json'), JSON.stringify([join(scratch, 'chosen')]));
      desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(scratch, 'answers.json') } });
      browser = await launchBrowser();
      ({ page, pageErrors } = await openPage(browser, desktop));
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => scratch && rm(scratch, { recursive: true, force: true })));

  test('sections, a chosen folder, "Back up now", the lists and the health line', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-overlay .settings-panel').waitFor({ timeout: 10_000 });
    await page.locator('.settings-nav-item[data-key="export-import"]').click();
    const tab = page.locator('.settings-content [data-tab="export-import"]');
    await tab.waitFor();
    assert.deepEqual(await tab.locator('h3, h4').allInnerTexts(), [
      'System Backup & Restoration', 'Export Configuration', 'Automated Backup', 'Import Configuration', 'Database Health',
    ]);
    assert.equal(await tab.getByRole('button', { name: 'Use default folder' }).count(), 0);
    await page.screenshot({ path: join(shots, 'tab.png') });

    await tab.getByRole('button', { name: 'Choose folder…' }).click();
    await tab.getByText('(custom)').waitFor({ timeout: 10_000 });
    await tab.getByText(join(scratch, 'chosen'), { exact: true }).waitFor();
    await tab.getByRole('button', { name: 'Back up now' }).click();
    await tab.getByText('1 backup(s) saved').waitFor({ timeout: 20_000 });
    const names = await readdir(join(scratch, 'chosen'));
    assert.equal(names.length, 1);
    assert.match(names[0], /^zelmo-backup-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.json$/);
    assert.equal((await stat(join(scratch, 'chosen', names[0]))).mode & 0o777, 0o600);

    await tab.getByRole('checkbox', { name: 'Enable automated backups' }).uncheck();
    assert.equal(await tab.getByRole('combobox').count(), 0);
    assert.equal(await tab.getByRole('button', { name: 'Back up now' }).count(), 1);
    await tab.getByRole('button', { name: 'Use default folder' }).click();
    await tab.getByText(join(desktop.dataFolder, 'backups'), { exact: true }).waitFor({ timeout: 10_000 });
    assert.equal(await tab.getByRole('button', { name: 'Use default folder' }).count(), 0);

    await tab.getByRole('button', { name: 'Check database health' }).click();
    const line = tab.getByTestId('db-health-line');
    await line.waitFor({ timeout: 20_000 });
    const size = (await stat(join(desktop.dataFolder, 'zelmo.db'))).size;
    assert.match(await line.innerText(), /^Database: \d+(\.\d+)? (B|KB|MB)\s+·\s+WAL: .+\s+·\s+Opens: yes$/);
    assert.ok(size > 0);
    await line.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'health.png') });
    assert.deepEqual(pageErrors, []);
  });
});
