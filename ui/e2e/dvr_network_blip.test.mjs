// A recording across a network blip, in the real desktop: the server of a
// live HLS stream goes away for 12 seconds in the middle of a 40-second slot
// and comes back on its port. (The outage outlasts ffmpeg's own reconnects,
// about 4 s, so that the recorder's restart is what bridges it; the course
// of shorter back-offs is the C++ recorder tests'.) The recorder starts the stream again once it
// is back and joins the parts, so the slot ends as one playable file that
// lacks only the outage, and the row says "partial" and names the gap.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdir, readFile, stat } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { invoke, startLiveHls } from './dvr_streams.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LIBRARY = "export { db } from './src/data/database.ts';\n";
const SLOT_SECONDS = 40;
const OUTAGE_MS = 12_000;

const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);

async function mediaSeconds(file) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'default=nw=1:nk=1', file]);
  return Number(stdout.trim());
}

// What the DVR said, for a failure to show.
async function logTail(desktop) {
  const folder = join(desktop.dataFolder, 'logs');
  let text = desktop.stderr();
  for (const name of await readdir(folder).catch(() => [])) text += await readFile(join(folder, name), 'utf8').catch(() => '');
  return text.split('\n').filter((line) => /DVR|Recording #/.test(line)).slice(-40).join('\n');
}

describe('a recording across a network blip', () => {
  let browser;
  let live;
  let desktop;

  before(async () => {
    [browser, live] = await Promise.all([launchBrowser(), startLiveHls()]);
  }, { timeout: 120_000 });

  // The program's end ends its recording (its ffmpeg dies with it), whatever the test asserted.
  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => live?.stop()));

  test('a server away for 12 s gives one playable file of the slot without the outage, and a partial row', { timeout: 240_000 }, async () => {
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
    const page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'));
    await openLibrary(page, 'library');
    await invoke(page, 'init_dvr');
    const now = Math.floor(Date.now() / 1000);
    // Due at once: the command starts it.
    const scheduleId = await invoke(page, 'schedule_recording', {
      request: {
        source_id: 'e2e',
        channel_id: 'e2e-live',
        channel_name: 'Loopback Live',
        program_title: 'Across A Blip',
        scheduled_start: now,
        scheduled_end: now + SLOT_SECONDS,
        start_padding_sec: 0,
        end_padding_sec: 0,
        stream_url: live.url,
      },
    });

    let row;
    for (let i = 0; !(row?.status === 'recording' && (await stat(row.file_path).then((s) => s.size, () => 0)) > 0); i++) {
      assert.ok(i < 120, `the recording did not start\n${await logTail(desktop)}`);
      await sleep(250);
      [row] = await rows(page, `SELECT * FROM dvr_recordings WHERE schedule_id = ${Number(scheduleId)}`);
    }
    const firstData = Date.now();
    await sleep(4_000);
    const [before] = await invoke(page, 'get_active_recordings');

    await live.goAway();
    await sleep(OUTAGE_MS);
    await live.comeBack();

    // The running figures go on from the first part's once the stream is back.
    for (let i = 0; ; i++) {
      const [active] = await invoke(page, 'get_active_recordings');
      assert.ok(active, `the recording ended while its stream was away\n${await logTail(desktop)}`);
      assert.ok(active.progress_bytes >= before.progress_bytes, `${active.progress_bytes} < ${before.progress_bytes}`);
      if (active.progress_bytes > before.progress_bytes + 100_000) break;
      assert.ok(i < 60, `the recording did not go on after the stream came back\n${await logTail(desktop)}`);
      await sleep(250);
    }

    for (let i = 0; row.status === 'recording'; i++) {
      assert.ok(i < 240, `the recording did not end with its slot\n${await logTail(desktop)}`);
      await sleep(500);
      [row] = await rows(page, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    }
    assert.equal(row.status, 'partial', await logTail(desktop));
    assert.equal(row.stop_reason, 'interrupted');
    const gap = /^interrupted 1 time, (\d+) s missing$/.exec(row.error_message ?? '');
    assert.ok(gap, `the row's message: ${row.error_message}`);
    const missing = Number(gap[1]);
    // The outage, give or take a segment, and at most one 5-second back-off with ffmpeg's start after it.
    assert.ok(missing >= OUTAGE_MS / 1000 - 4 && missing <= OUTAGE_MS / 1000 + 10, `${missing} s missing for a ${OUTAGE_MS / 1000} s outage`);

    // One playable file: the slot without the gap, and no parts beside it.
    // (The recorder first waits up to 10 s for the page to offer a fresh link, which this page does not.)
    const covered = now + SLOT_SECONDS - firstData / 1000;
    const seconds = await mediaSeconds(row.file_path);
    assert.ok(Math.abs(seconds - (covered - missing)) <= 5, `${seconds} s recorded, ${missing} s missing of ${covered}`);
    assert.equal(row.size_bytes, (await stat(row.file_path)).size);
    const beside = (await readdir(dirname(row.file_path))).filter((name) => name !== '.thumbnails');
    assert.deepEqual(beside, [row.filename]);
    const [schedule] = await rows(page, `SELECT status FROM dvr_schedules WHERE id = ${Number(scheduleId)}`);
    assert.equal(schedule.status, 'completed');
  });
});
