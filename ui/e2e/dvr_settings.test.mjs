// The DVR screen's Settings tab over the real desktop: the recordings folder
// is chosen through the desktop's own chooser (answered by the scripted
// dialog), the reconnect strategy and the input arguments are saved as they
// change, and a recording started afterwards is written into that folder
// with that strategy. Debian's ffmpeg makes a live HLS stream on 127.0.0.1.
// Screenshots at 1600x1000 in test-results/dvr_settings/.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, invoke, startLiveHls } from './dvr_streams.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const STEP_TIMEOUT_MS = 120_000;
const LIBRARY = "export { db } from './src/data/database.ts';\n";
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'dvr_settings');

const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);
const setting = async (page, key) => (await rows(page, `SELECT value FROM dvr_settings WHERE key = '${key}'`))[0]?.value;

describe('the DVR settings tab', () => {
  let browser;
  let live;
  let desktop;
  let page;
  let scratch;
  let folder;
  const pageErrors = [];

  before(async () => {
    await mkdir(shots, { recursive: true });
    scratch = await mkdtemp(join(tmpdir(), 'zelmo-e2e-dvr-settings-'));
    folder = join(scratch, 'My Recordings');
    await mkdir(folder);
    await writeFile(join(scratch, 'answers.json'), JSON.stringify([folder]));
    [browser, live] = await Promise.all([launchBrowser(), startLiveHls()]);
    desktop = await startDesktop({
      prepareHome: settingsFile({ allowLanSources: true }),
      env: { ZELMO_TEST_DIALOG_ANSWERS: join(scratch, 'answers.json') },
    });
    page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'), {
      viewport: { width: 1600, height: 1000 },
      pageErrors,
    });
    await openLibrary(page, 'library');
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => live?.stop(),
      () => scratch && rm(scratch, { recursive: true, force: true }),
    ),
  );

  const panel = () => page.getByRole('tabpanel');

  test('chooses the recordings folder through the desktop, and the warning goes', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-nav .nav-button[data-view="dvr"]').click();
    await page.getByRole('tab', { name: 'Settings' }).click();
    const warning = panel().getByText('Storage path is required for recordings to work');
    await warning.waitFor({ timeout: 10_000 });
    const storage = panel().getByRole('textbox', { name: 'Storage Location' });
    assert.equal(await storage.getAttribute('placeholder'), 'Default location');
    assert.equal(await panel().getByRole('slider', { name: 'Start Padding' }).getAttribute('aria-valuetext'), '1 min');
    await page.screenshot({ path: join(shots, 'fresh.png') });

    await panel().getByRole('button', { name: 'Browse' }).first().click();
    await eventually(async () => (await storage.inputValue()) === folder, 10_000, 'the chosen folder is not shown');
    await warning.waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await setting(page, 'storage_path'), folder);
  });

  test('turns the cleanup on by keyboard and keeps recordings indefinitely', { timeout: STEP_TIMEOUT_MS }, async () => {
    const cleanup = panel().getByRole('switch', { name: 'Auto-Cleanup' });
    await cleanup.focus();
    await page.keyboard.press('Space');
    await eventually(async () => (await setting(page, 'auto_cleanup_enabled')) === 'true', 5_000, 'the cleanup is not on');
    const limit = panel().getByRole('slider', { name: 'Max Disk Usage Threshold' });
    assert.equal(await limit.getAttribute('aria-valuetext'), '80%');
    await panel().getByRole('combobox', { name: 'Keep Recordings For' }).selectOption({ label: 'Indefinitely (Until space is needed)' });
    await eventually(async () => (await setting(page, 'keep_recordings_days')) === 'null', 5_000, 'the retention is not saved');
    await limit.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'cleanup.png') });
  });

  test('saves the reconnect strategy and the input arguments, and refuses a managed option', { timeout: STEP_TIMEOUT_MS }, async () => {
    await panel().getByRole('combobox', { name: 'Reconnect Strategy' }).selectOption({ label: 'Aggressive' });
    await eventually(async () => (await setting(page, 'reconnect_strategy')) === 'aggressive', 5_000, 'the strategy is not saved');

    const input = panel().getByRole('textbox', { name: 'Input arguments' });
    await input.fill('-probesize 10M -i x');
    const problem = panel().getByText('"-i" is set by the app and cannot be changed here.');
    await problem.waitFor({ timeout: 5_000 });
    await problem.scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(shots, 'refused-arguments.png') });
    await input.blur();
    await sleep(300);
    assert.equal(await setting(page, 'extra_input_args'), undefined);
    assert.equal(await input.inputValue(), '-probesize 10M -i x');

    await input.fill('-probesize 10M');
    await page.keyboard.press('Tab');
    await eventually(async () => (await setting(page, 'extra_input_args')) === '-probesize 10M', 5_000, 'the arguments are not saved');
    await page.screenshot({ path: join(shots, 'saved.png') });
  });

  test('a recording started afterwards goes into the folder with the strategy', { timeout: STEP_TIMEOUT_MS }, async () => {
    const now = Math.floor(Date.now() / 1000);
    const id = await invoke(page, 'schedule_recording', {
      request: {
        source_id: 'e2e', channel_id: 'e2e-live', channel_name: 'Loopback Live', program_title: 'Into The Folder',
        scheduled_start: now, scheduled_end: now + 20, start_padding_sec: 0, end_padding_sec: 0, stream_url: live.url,
      },
    });
    const row = await eventually(
      async () => (await rows(page, `SELECT file_path, reconnect_strategy FROM dvr_recordings WHERE schedule_id = ${Number(id)}`))
        .find((r) => r.reconnect_strategy !== null),
      30_000,
      'no recording row with its strategy',
    );
    assert.ok(row.file_path.startsWith(`${folder}/`), `the recording went to ${row.file_path}`);
    assert.equal(row.reconnect_strategy, 'aggressive');
    await page.getByRole('tab', { name: /Scheduled/ }).click();
    await page.getByRole('region', { name: 'Currently Recording' }).getByRole('article', { name: 'Into The Folder' })
      .getByRole('button', { name: 'Stop recording' }).click();
    await page.getByRole('alertdialog', { name: 'Cancel Recording' }).getByRole('button', { name: 'Cancel Recording' }).click();
    assert.deepEqual(pageErrors, []);
  });
});
