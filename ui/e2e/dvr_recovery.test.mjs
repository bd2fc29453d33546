// The DVR's start after the fact, in the real desktop: a programme that began
// before the program started is recorded from then to its end, and after a
// kill -9 within a slot the next start records the rest of it into the row
// and file the killed run left.
import assert from 'node:assert/strict';
import { cp, mkdir, readdir, stat, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { invoke } from './dvr_streams.mjs';
import {
  STEP_TIMEOUT_MS,
  dvrDesktops,
  ffmpegChildOf,
  logTail,
  rows,
  run,
  scheduleDueNow,
  sleep,
  sql,
  waitForExit,
  waitForRecording,
} from './dvr_desktop.mjs';

async function mediaSeconds(file) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file]);
  return Number(stdout.trim());
}

describe('the DVR at a later start', () => {
  const dvr = dvrDesktops();

  test('a programme that began before the program started is recorded from now to its end', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { desktop, page } = await dvr.start();
    const now = Math.floor(Date.now() / 1000);
    // Began ten minutes ago (long past the missed-start grace), ends in 12 seconds.
    const scheduleId = await invoke(page, 'schedule_recording', {
      request: {
        source_id: 'e2e', channel_id: 'e2e-live', channel_name: 'Loopback Live', program_title: 'Began Before Start',
        scheduled_start: now - 600, scheduled_end: now + 12, start_padding_sec: 0, end_padding_sec: 0,
        stream_url: dvr.live.url,
      },
    });
    await invoke(page, 'init_dvr');
    const row = await waitForRecording({ desktop, page }, scheduleId, 40_000);
    const deadline = Date.now() + 90_000;
    let stored = row;
    while (stored.status === 'recording' && Date.now() < deadline) {
      await sleep(500);
      [stored] = await rows(page, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    }
    assert.equal(stored.status, 'partial', `${JSON.stringify(stored)}\n${await logTail(desktop)}`);
    assert.equal(stored.stop_reason, 'started_late');
    assert.ok(stored.size_bytes > 0, `the stored size is ${stored.size_bytes}`);
    const seconds = await mediaSeconds(stored.file_path);
    // The rest of the programme: about the 12 seconds that were left, not the ten minutes before.
    assert.ok(seconds > 3 && seconds < 60, `the recording holds ${seconds} s`);
  });

  test('a start after kill -9 within the slot records the rest into the same row and file', { timeout: 3 * STEP_TIMEOUT_MS }, async () => {
    const first = await dvr.start();
    await invoke(first.page, 'init_dvr');
    // Long enough for a kill and a second start, short enough to end within the test.
    const scheduleId = await scheduleDueNow(first.page, dvr.live.url, 'Killed While Recording', 45);
    const row = await waitForRecording(first, scheduleId, 60_000);
    const ffmpeg = await ffmpegChildOf(first.desktop.pid, row.file_path);
    process.kill(first.desktop.pid, 'SIGKILL');
    assert.ok(await waitForExit(first.desktop.pid, 10_000));
    // The recorder asked to die with its parent.
    assert.ok(await waitForExit(ffmpeg, 10_000), 'the recorder’s ffmpeg outlived the killed program');
    const [left] = await sql(first.desktop.dataFolder, `SELECT status FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    assert.equal(left.status, 'recording');
    const before = await mediaSeconds(row.file_path);

    // The same data in a new home; the recording's file stays where the first run wrote it, in
    // the recordings folder of the Videos folder that the new home's user-dirs.dirs names.
    const videos = dirname(dirname(row.file_path));
    const second = await dvr.start(async (dataFolder) => {
      await cp(first.desktop.dataFolder, dataFolder, { recursive: true });
      const config = resolve(dataFolder, '..', '..', '..', '.config');
      await mkdir(config, { recursive: true });
      await writeFile(join(config, 'user-dirs.dirs'), `XDG_VIDEOS_DIR="${videos}"\n`);
    });
    await invoke(second.page, 'init_dvr');
    const deadline = Date.now() + 120_000;
    let stored;
    for (;;) {
      [stored] = await rows(second.page, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
      if (stored.stop_reason || Date.now() > deadline) break;
      await sleep(500);
    }
    assert.equal(stored.status, 'partial', `${JSON.stringify(stored)}\n${await logTail(second.desktop)}`);
    assert.equal(stored.stop_reason, 'interrupted');
    assert.match(stored.error_message, /^interrupted 1 time, \d+ s missing$/);
    const recordings = await rows(second.page, `SELECT id FROM dvr_recordings WHERE schedule_id = ${Number(scheduleId)}`);
    assert.deepEqual(recordings.map((r) => Number(r.id)), [Number(row.id)]);
    assert.equal(stored.file_path, row.file_path);
    assert.equal(stored.size_bytes, (await stat(row.file_path)).size);
    // The killed run's media and the rest of the slot, in the one file; no part is left beside it.
    const after = await mediaSeconds(row.file_path);
    assert.ok(after > before + 5, `the file holds ${after} s, the killed run left ${before} s`);
    const parts = (await readdir(dirname(row.file_path))).filter((name) => name.startsWith(`.rec${row.id}.`));
    assert.deepEqual(parts, []);
    const [schedule] = await rows(second.page, `SELECT status FROM dvr_schedules WHERE id = ${Number(scheduleId)}`);
    assert.equal(schedule.status, 'completed');
  });
});
