// The DVR's life in the real desktop as the program ends while it records: a
// schedule stored through the page's commands is started by the scheduler's
// poll, and the recorder's ffmpeg goes with the program, at "Stop recording &
// quit" in order (the row kept as a partial recording the user stopped) and
// at SIGTERM. (The start after the fact is dvr_recovery's.)
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { invoke } from './dvr_streams.mjs';
import {
  STEP_TIMEOUT_MS,
  alive,
  childrenOf,
  dvrDesktops,
  ffmpegChildOf,
  logTail,
  scheduleDueNow,
  scheduleNowPlus60,
  sql,
  waitForExit,
  waitForRecording,
} from './dvr_desktop.mjs';

describe('the DVR as the program ends', () => {
  const dvr = dvrDesktops();

  test('the poll records a due schedule, and "Stop recording & quit" ends its ffmpeg', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { desktop, page } = await dvr.start();
    // The scheduler runs first with nothing due; the schedule is met by its next poll.
    await invoke(page, 'init_dvr');
    const scheduleId = await scheduleNowPlus60(page, dvr.live.url, 'Quit While Recording');
    const row = await waitForRecording({ desktop, page }, scheduleId, 60_000);
    const ffmpeg = await ffmpegChildOf(desktop.pid, row.file_path);

    // The page asks to quit; the exit guard asks the scripted dialog, whose answer stops the recording.
    await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('plugin:process|exit', { code: 0 }).catch(() => {}));
    assert.ok(await waitForExit(desktop.pid, 20_000), `the program did not quit\n${desktop.stderr()}`);
    assert.deepEqual(await childrenOf(desktop.pid), []);
    assert.equal(alive(ffmpeg), false, 'the recorder’s ffmpeg outlived the program');

    const [stored] = await sql(desktop.dataFolder, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    assert.equal(stored.status, 'partial', await logTail(desktop));
    assert.equal(stored.stop_reason, 'stopped_by_user');
    assert.ok(stored.size_bytes > 0, `the stored size is ${stored.size_bytes}`);
    const [schedule] = await sql(desktop.dataFolder, `SELECT status FROM dvr_schedules WHERE id = ${Number(scheduleId)}`);
    assert.equal(schedule.status, 'canceled');
  });

  test('SIGTERM while recording stops the recording and ends the program at once', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { desktop, page } = await dvr.start();
    await invoke(page, 'init_dvr');
    const scheduleId = await scheduleDueNow(page, dvr.live.url, 'Shut Down While Recording');
    const row = await waitForRecording({ desktop, page }, scheduleId, 60_000);
    const ffmpeg = await ffmpegChildOf(desktop.pid, row.file_path);

    // What a logout or a system shutdown sends; nobody is there to answer a dialog.
    const sent = Date.now();
    process.kill(desktop.pid, 'SIGTERM');
    // The slot has ten minutes left: a program that waited for it would still run.
    assert.ok(await waitForExit(desktop.pid, 30_000), `the program did not end after SIGTERM\n${await logTail(desktop)}`);
    const tookMs = Date.now() - sent;
    assert.ok(tookMs < 10_000, `the program took ${tookMs} ms to end after SIGTERM`);
    assert.equal(alive(ffmpeg), false, 'the recorder’s ffmpeg outlived the program');

    const [stored] = await sql(desktop.dataFolder, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    assert.equal(stored.status, 'partial', await logTail(desktop));
    assert.equal(stored.stop_reason, 'stopped_by_shutdown');
    assert.equal(stored.error_message, 'The application was shut down during the recording');
    assert.ok(stored.size_bytes > 0, `the stored size is ${stored.size_bytes}`);
  });
});
