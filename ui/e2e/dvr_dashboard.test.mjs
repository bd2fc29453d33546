// The DVR screen over the real desktop: Debian's ffmpeg makes a live HLS
// stream on 127.0.0.1, a schedule starting now is recorded by the desktop's
// recorder, and the screen reached from the title bar's "DVR" button shows it
// recording with its time running, stops it (its ffmpeg goes), and changes
// an upcoming schedule's paddings and repeats. Screenshots at 1600x1000 in
// test-results/dvr_dashboard/.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, invoke, startLiveHls } from './dvr_streams.mjs';
import { ffmpegChildren, launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const STEP_TIMEOUT_MS = 120_000;
const LIBRARY = "export { db } from './src/data/database.ts';\n";
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'dvr_dashboard');

const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);

function schedule(page, streamUrl, fields) {
  return invoke(page, 'schedule_recording', {
    request: {
      source_id: 'e2e', channel_id: 'e2e-live', channel_name: 'Loopback Live', start_padding_sec: 0, end_padding_sec: 0,
      stream_url: streamUrl, ...fields,
    },
  });
}

const seconds = (text) => text.split(' / ')[0].split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

describe('the DVR screen', () => {
  let browser;
  let live;
  let desktop;
  let page;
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
  const titleBarMark = () => page.locator('.title-bar .recording-indicator[title="Recording in progress"]');

  test('is empty at first, reached from the title bar', { timeout: STEP_TIMEOUT_MS }, async () => {
    await dvrButton().click();
    const panel = page.getByRole('region', { name: 'DVR' });
    await panel.getByText('No scheduled recordings').waitFor({ timeout: 10_000 });
    assert.ok(await panel.getByText('Right-click on programs in the TV guide to schedule recordings').isVisible());
    assert.equal(await panel.getByRole('tab', { name: 'Scheduled' }).getAttribute('aria-selected'), 'true');
    assert.equal(await page.getByRole('button', { name: /^All/ }).count(), 0);
    await page.screenshot({ path: join(shots, 'empty.png') });
    // Leaving by the same button; the next opening reads the schedules afresh.
    await dvrButton().click();
    await panel.waitFor({ state: 'detached', timeout: 5_000 });
  });

  test('shows a schedule starting now recording, stops it, and its ffmpeg goes', { timeout: STEP_TIMEOUT_MS }, async () => {
    const now = Math.floor(Date.now() / 1000);
    await schedule(page, live.url, {
      program_title: 'Later Show', scheduled_start: now + 7200, scheduled_end: now + 9000, start_padding_sec: 60, end_padding_sec: 300,
    });
    await dvrButton().click();
    const upcoming = page.getByRole('region', { name: 'Upcoming' });
    await upcoming.getByRole('article', { name: 'Later Show' }).waitFor({ timeout: 10_000 });
    assert.equal(await page.getByRole('tab', { name: /Scheduled/ }).locator('.dvr-tab-badge').innerText(), '1');

    // The screen is open: the once-a-second poll sees the recording start.
    const started = Date.now();
    const id = await schedule(page, live.url, { program_title: 'Live Now', scheduled_start: now, scheduled_end: now + 60 });
    const active = page.getByRole('region', { name: 'Currently Recording' }).getByRole('article', { name: 'Live Now' });
    await active.getByText('REC', { exact: true }).waitFor({ timeout: 4_000 });
    await active.getByText('Recording in progress').waitFor({ timeout: 4_000 });
    const shownAfterMs = Date.now() - started;
    assert.ok(shownAfterMs < 2_000, `the card showed after ${shownAfterMs} ms`);
    assert.ok(await page.locator('.dvr-topbar').getByText('1 active', { exact: true }).isVisible());

    const time = active.locator('.dvr-progress-time');
    const first = seconds(await time.innerText());
    await sleep(2_200);
    const second = seconds(await time.innerText());
    assert.ok(second >= first + 1, `the elapsed time went from ${first} s to ${second} s`);
    assert.match(await time.innerText(), / \/ 1m$/);
    await titleBarMark().waitFor({ timeout: 7_000 });
    await page.screenshot({ path: join(shots, 'recording.png') });

    const recorder = await eventually(async () => (await ffmpegChildren(desktop.pid))[0], 10_000, 'no ffmpeg child');
    await active.getByRole('button', { name: 'Stop recording' }).click();
    const question = page.getByRole('alertdialog', { name: 'Cancel Recording' });
    await question.getByText('Are you sure you want to cancel this recording?').waitFor({ timeout: 5_000 });
    await page.screenshot({ path: join(shots, 'stop-question.png') });
    await question.getByRole('button', { name: 'Cancel Recording' }).click();

    await eventually(
      async () => (await rows(page, `SELECT status FROM dvr_schedules WHERE id = ${Number(id)}`))[0]?.status === 'canceled',
      10_000,
      'the schedule is not canceled',
    );
    await eventually(async () => (await ffmpegChildren(desktop.pid)).length === 0, 10_000, `ffmpeg ${recorder} is still there`);
    const stoppedAt = Date.now();
    await titleBarMark().waitFor({ state: 'detached', timeout: 6_500 });
    assert.ok(Date.now() - stoppedAt < 6_500);
    await page.getByRole('region', { name: 'Currently Recording' }).waitFor({ state: 'detached', timeout: 5_000 });
    assert.equal(await page.locator('.dvr-active').count(), 0);
  });

  test('changes an upcoming schedule to 120/300 s, daily, by keyboard', { timeout: STEP_TIMEOUT_MS }, async () => {
    const card = page.getByRole('region', { name: 'Upcoming' }).getByRole('article', { name: 'Later Show' });
    await card.getByRole('button', { name: 'Edit padding' }).focus();
    await page.keyboard.press('Enter');
    const editor = page.getByRole('dialog', { name: 'Edit recording' });
    const start = editor.getByRole('slider', { name: /Start padding/ });
    await start.waitFor({ timeout: 5_000 });
    assert.equal(await start.inputValue(), '60');
    assert.equal(await editor.getByRole('slider', { name: /End padding/ }).inputValue(), '300');
    await start.focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await start.inputValue(), '120');
    await editor.getByText('120s', { exact: true }).waitFor();
    await editor.getByLabel('Recurrence').selectOption('daily');
    await page.screenshot({ path: join(shots, 'editor.png') });
    await editor.getByRole('button', { name: 'Save Changes' }).click();
    await editor.waitFor({ state: 'detached', timeout: 10_000 });

    const [row] = await rows(page, "SELECT start_padding_sec, end_padding_sec, recurrence FROM dvr_schedules WHERE program_title = 'Later Show'");
    assert.deepEqual(row, { start_padding_sec: 120, end_padding_sec: 300, recurrence: 'daily' });
    await card.getByText('🔄 Daily').waitFor({ timeout: 5_000 });
    assert.equal(await card.getByText(/^📅 /).count(), 3);
    assert.equal(await card.locator('.dvr-card-padding').innerText(), 'Padding: +120s start, +300s end');
    await page.screenshot({ path: join(shots, 'edited.png') });
    assert.deepEqual(pageErrors, []);
  });
});
