// The DVR screen's Recordings tab over the real desktop: the recorder takes
// 30 s of a live HLS stream Debian's ffmpeg makes on 127.0.0.1; the running
// card plays it while it is written, the finished recording shows its
// picture, status and capture pills, is converted to MP4, resumes where it
// was stopped, and is deleted from the disk or only from the list.
// Screenshots at 1600x1000 in test-results/dvr_recorded/.
import assert from 'node:assert/strict';
import { access, mkdir, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, invoke, startLiveHls } from './dvr_streams.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const STEP_TIMEOUT_MS = 150_000;
const LIBRARY = "export { db } from './src/data/database.ts';\n";
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'dvr_recorded');
const exists = (path) => access(path).then(() => true, () => false);

const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);

describe('the recorded tab', () => {
  let browser;
  let live;
  let desktop;
  let page;
  let recordingId;
  const pageErrors = [];

  before(async () => {
    await mkdir(shots, { recursive: true });
    [browser, live] = await Promise.all([launchBrowser(), startLiveHls()]);
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
    page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'), {
      viewport: { width: 1600, height: 1000 },
      pageErrors,
    });
    await openLibrary(page, 'library');
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => live?.stop()));

  const dvrButton = () => page.locator('.title-bar-nav .nav-button[data-view="dvr"]');
  const panel = () => page.getByRole('region', { name: 'DVR' });
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  async function waitForProperty(name, wanted, what, tries = 300) {
    for (let i = 0; i < tries; i++) {
      if (wanted(await property(name).catch(() => null))) return;
      await sleep(100);
    }
    assert.fail(`the player never ${what}; its ${name} is ${await property(name).catch((e) => String(e))}`);
  }
  // While a recording plays full-window the player's controls hide after a
  // few seconds without a move of the pointer (and take no clicks then); the
  // pointer brought onto the Stop button shows them, and resting on them keeps
  // them, as a user points before clicking. A click waiting on hidden controls
  // would only land once the file ended and the controls came back.
  async function stopPlayback() {
    const stop = page.getByRole('button', { name: 'Stop', exact: true });
    const resting = page.locator('.player-chrome:not(.hidden):hover');
    let wiggle = 0;
    await eventually(async () => {
      if ((await resting.count()) > 0) return true;
      const box = await stop.boundingBox();
      if (box) await page.mouse.move(box.x + box.width / 2 + (wiggle++ % 2), box.y + box.height / 2);
      return false;
    }, 30_000, 'the player controls did not show under the pointer');
    await stop.click();
  }
  const recordingRow = async () => (await rows(page, `SELECT * FROM dvr_recordings WHERE id = ${recordingId}`))[0];
  const openRecorded = async () => {
    await dvrButton().click();
    await panel().getByRole('tab', { name: /^Recordings/ }).click();
  };

  test('plays a recording while it is written', { timeout: STEP_TIMEOUT_MS }, async () => {
    const now = Math.floor(Date.now() / 1000);
    await invoke(page, 'schedule_recording', {
      request: {
        source_id: 'e2e', channel_id: 'e2e-live', channel_name: 'Loopback Live', start_padding_sec: 0, end_padding_sec: 0,
        stream_url: live.url, program_title: 'Short Show', scheduled_start: now, scheduled_end: now + 30,
      },
    });
    await dvrButton().click();
    const play = panel().getByRole('article', { name: 'Short Show' }).getByRole('button', { name: 'Play while recording' });
    await play.waitFor({ timeout: 20_000 });
    await page.screenshot({ path: join(shots, 'running.png') });
    await eventually(async () => (await rows(page, "SELECT id FROM dvr_recordings WHERE program_title = 'Short Show'")).length === 1, 10_000, 'no row');
    recordingId = (await rows(page, "SELECT id FROM dvr_recordings WHERE program_title = 'Short Show'"))[0].id;
    // Some seconds written, so that the growing file holds a picture.
    await sleep(4_000);
    await play.click();
    await panel().waitFor({ state: 'detached', timeout: 5_000 });
    const { file_path } = await recordingRow();
    await waitForProperty('path', (p) => p === `appending://${file_path}`, 'played the growing file');
    await waitForProperty('time-pos', (t) => Number(t) > 0, 'moved through the growing file');
    await stopPlayback();
  });

  test('shows the finished recording with its picture, "Completed" and "Auto"', { timeout: STEP_TIMEOUT_MS }, async () => {
    await eventually(async () => (await recordingRow())?.status === 'completed' && (await recordingRow()).thumbnail_path, 90_000, 'not completed');
    await openRecorded();
    const card = panel().getByRole('article', { name: 'Short Show' });
    await card.locator('img.dvr-recording-thumbnail[src^="blob:"]').waitFor({ timeout: 10_000 });
    await card.getByText('Completed', { exact: true }).waitFor();
    await card.getByText('Auto', { exact: true }).waitFor();
    assert.ok(await card.getByRole('button', { name: 'Play Recording' }).isVisible());
    await page.screenshot({ path: join(shots, 'recorded.png') });
  });

  test('converts it to MP4', { timeout: STEP_TIMEOUT_MS }, async () => {
    const card = panel().getByRole('article', { name: 'Short Show' });
    await card.getByRole('button', { name: 'Convert recording' }).click();
    await page.screenshot({ path: join(shots, 'convert-menu.png') });
    await card.getByRole('menuitem', { name: 'Convert to MP4' }).click();
    await eventually(async () => String((await recordingRow()).file_path).endsWith('.mp4'), 60_000, 'not converted');
    await card.locator('.dvr-recording-thumbnail').waitFor({ timeout: 10_000 });
    await eventually(async () => (await card.getByRole('button', { name: 'Convert recording' }).count()) === 0, 10_000, 'convert still offered');
    assert.ok(await exists((await recordingRow()).file_path));
  });

  test('resumes where it was stopped', { timeout: STEP_TIMEOUT_MS }, async () => {
    const card = panel().getByRole('article', { name: 'Short Show' });
    await card.getByRole('button', { name: 'Play Recording' }).click();
    const { file_path } = await recordingRow();
    await waitForProperty('path', (p) => p === file_path, 'played the file');
    await waitForProperty('time-pos', (t) => Number(t) >= 10, 'reached 10 s', 400);
    // The stop stores the position the page last heard from the player, which
    // trails the player's own under load: the bar's elapsed time shows it.
    const elapsed = page.locator('.now-playing-bar .now-playing-time:not(.now-playing-remaining)');
    await eventually(async () => {
      const [minutes, seconds] = (await elapsed.innerText()).split(':').map(Number);
      return minutes * 60 + seconds >= 10;
    }, 20_000, 'the bar never showed 0:10');
    await stopPlayback();
    const stored = await eventually(async () => {
      const { progress_seconds: at } = await recordingRow();
      return Number(at) >= 9 && Number(at);
    }, 10_000, 'no position stored');
    // About where it was stopped, not the end of the 30 s (which resumes nothing).
    assert.ok(stored < 20, `the position stored at the stop is ${stored} s`);
    await openRecorded();
    await panel().getByRole('article', { name: 'Short Show' }).getByRole('button', { name: 'Play Recording' }).click();
    // Sought to the stored place, not played through to it from the start: the
    // seek waits for the page's first report of the file's length, so the
    // first second or two play from the start, never as far as 5 s.
    let passedThrough = null;
    await waitForProperty('time-pos', (t) => {
      if (Number(t) > 5 && Number(t) < stored - 3) passedThrough ??= Number(t);
      return Number(t) >= stored - 1 && Number(t) < stored + 10;
    }, `resumed at about ${stored} s`);
    assert.equal(passedThrough, null, `the player played from the start through ${passedThrough} s`);
    await stopPlayback();
  });

  test('deletes from the drive, or only from the list', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { file_path, thumbnail_path } = await recordingRow();
    // A second recording beside it, to be removed from the list only.
    const kept = join(dirname(file_path), 'kept.ts');
    await writeFile(kept, 'not really a stream');
    await rows(page, `INSERT INTO dvr_recordings (file_path, filename, channel_name, program_title, scheduled_start, scheduled_end,
      actual_start, created_at, status) VALUES ('${kept}', 'kept.ts', 'Loopback Live', 'Kept Show', 1, 2, 1, 1, 'completed')`);
    await openRecorded();
    const card = (name) => panel().getByRole('article', { name });
    await card('Kept Show').waitFor({ timeout: 10_000 });
    await card('Short Show').getByRole('button', { name: 'Delete' }).click();
    const question = page.getByRole('alertdialog', { name: 'Delete Recording File' });
    await question.waitFor({ timeout: 5_000 });
    await page.screenshot({ path: join(shots, 'delete-question.png') });
    await question.getByRole('button', { name: 'Delete from drive' }).click();
    await card('Short Show').waitFor({ state: 'detached', timeout: 10_000 });
    assert.equal(await exists(file_path), false);
    assert.equal(await exists(thumbnail_path), false);

    await card('Kept Show').getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog', { name: 'Delete Recording File' }).getByRole('button', { name: 'Remove from list' }).click();
    await panel().getByText('No recordings found').waitFor({ timeout: 10_000 });
    assert.ok(await exists(kept));
    await page.screenshot({ path: join(shots, 'empty.png') });
    assert.deepEqual(pageErrors, []);
  });
});
