// The DVR's life in the real desktop: Debian's ffmpeg makes a live HLS
// stream that a static server on 127.0.0.1 hands out, a schedule stored
// through the page's commands is started by the scheduler's poll, and the
// recorder's ffmpeg goes with the program — at "Stop recording & quit" in
// order (the row kept as a partial recording the user stopped), and after a
// kill -9, the next start turns the row left "recording" into a partial one.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cp, mkdir, mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { invoke, startLiveHls } from './dvr_streams.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const STEP_TIMEOUT_MS = 120_000;
const STOP_AND_QUIT = 'Stop recording & quit';
const LIBRARY = "export { db } from './src/data/database.ts';\n";

// While the program runs, its rows are read through the page's own SQL
// access: a second process on the database file would share its locks.
const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);

// Once the program is gone, the sqlite3 command reads the file.
async function sql(dataFolder, query) {
  const { stdout } = await run('sqlite3', ['-json', join(dataFolder, 'zelmo.db'), query]);
  return stdout.trim() ? JSON.parse(stdout) : [];
}

async function childrenOf(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid)]).catch((error) => {
    // pgrep exits with 1 when nothing matches.
    if (error.code === 1) return { stdout: '' };
    throw error;
  });
  return stdout.split('\n').filter(Boolean).map(Number);
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

function scheduleNowPlus60(page, streamUrl, title) {
  const now = Math.floor(Date.now() / 1000);
  // The padded start is a few seconds ahead: too late for the command to start
  // the recording at once, within the window of the first poll that sees the row.
  return invoke(page, 'schedule_recording', {
    request: {
      source_id: 'e2e',
      channel_id: 'e2e-live',
      channel_name: 'Loopback Live',
      program_title: title,
      scheduled_start: now + 60,
      scheduled_end: now + 600,
      start_padding_sec: 55,
      end_padding_sec: 0,
      stream_url: streamUrl,
    },
  });
}

// The recording row of the schedule once its ffmpeg has written something.
async function waitForRecording({ desktop, page }, scheduleId, limitMs) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const [row] = await rows(page, `SELECT * FROM dvr_recordings WHERE schedule_id = ${Number(scheduleId)}`);
    if (row?.status === 'recording') {
      const size = await stat(row.file_path).then((s) => s.size, () => 0);
      if (size > 0) return row;
    }
    if (Date.now() > deadline) {
      const schedules = await rows(page, 'SELECT id, status, started_at FROM dvr_schedules');
      assert.fail(`no recording of schedule ${scheduleId} with data; row: ${JSON.stringify(row)}; schedules: ${JSON.stringify(schedules)}
${await logTail(desktop)}`);
    }
    await sleep(250);
  }
}

// The end of the program's log, for a failure to show what the DVR said.
async function logTail(desktop) {
  const folder = join(desktop.dataFolder, 'logs');
  const names = await readdir(folder).catch(() => []);
  let text = desktop.stderr();
  for (const name of names) text += await readFile(join(folder, name), 'utf8').catch(() => '');
  return text.split('\n').filter((line) => /DVR|ecord|Exit|stop|Stop|dialog/.test(line) && !/FFmpeg #/.test(line)).slice(-30).join('\n');
}

async function ffmpegChildOf(pid, outputPath) {
  for (let i = 0; i < 40; i++) {
    for (const child of await childrenOf(pid)) {
      const commandLine = await readFile(`/proc/${child}/cmdline`, 'utf8').catch(() => '');
      if (commandLine.includes('ffmpeg') && commandLine.includes(outputPath)) return child;
    }
    await sleep(250);
  }
  assert.fail(`no ffmpeg child of ${pid} writes ${outputPath}`);
}

async function waitForExit(pid, limitMs) {
  const deadline = Date.now() + limitMs;
  while (alive(pid) && Date.now() < deadline) await sleep(100);
  return !alive(pid);
}

describe('the DVR over a live HLS stream', () => {
  let browser;
  let live;
  let answers;
  const desktops = [];

  before(async () => {
    [browser, live] = await Promise.all([launchBrowser(), startLiveHls()]);
    answers = await mkdtemp(join(tmpdir(), 'zelmo-e2e-answers-'));
    await writeFile(join(answers, 'answers.json'), JSON.stringify([STOP_AND_QUIT]));
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(
      () => browser?.close(),
      ...desktops.map((desktop) => () => desktop.stop()),
      () => live?.stop(),
      () => answers && rm(answers, { recursive: true, force: true }),
    ),
  );

  async function start(prepareHome = settingsFile({ allowLanSources: true })) {
    const desktop = await startDesktop({ prepareHome, env: { ZELMO_TEST_DIALOG_ANSWERS: join(answers, 'answers.json') } });
    desktops.push(desktop);
    const page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'));
    await openLibrary(page, 'library');
    return { desktop, page };
  }

  test('the poll records a due schedule, and "Stop recording & quit" ends its ffmpeg', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { desktop, page } = await start();
    // The scheduler runs first with nothing due; the schedule is met by its next poll.
    await invoke(page, 'init_dvr');
    const scheduleId = await scheduleNowPlus60(page, live.url, 'Quit While Recording');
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
    const { desktop, page } = await start();
    const scheduleId = await scheduleNowPlus60(page, live.url, 'Shut Down While Recording');
    await invoke(page, 'init_dvr');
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

  test('a programme that began before the program started is recorded from now to its end', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { desktop, page } = await start();
    const now = Math.floor(Date.now() / 1000);
    // Began ten minutes ago (long past the missed-start grace), ends in 25 seconds.
    const scheduleId = await invoke(page, 'schedule_recording', {
      request: {
        source_id: 'e2e', channel_id: 'e2e-live', channel_name: 'Loopback Live', program_title: 'Began Before Start',
        scheduled_start: now - 600, scheduled_end: now + 25, start_padding_sec: 0, end_padding_sec: 0,
        stream_url: live.url,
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
    const { stdout } = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', stored.file_path]);
    const seconds = Number(stdout.trim());
    // The rest of the programme: about the 25 seconds that were left, not the ten minutes before.
    assert.ok(seconds > 5 && seconds < 60, `the recording holds ${seconds} s`);
  });

  test('a start after kill -9 turns the left "recording" row partial', { timeout: STEP_TIMEOUT_MS }, async () => {
    const first = await start();
    const scheduleId = await scheduleNowPlus60(first.page, live.url, 'Killed While Recording');
    // The first poll, at the DVR's start, finds the schedule due.
    await invoke(first.page, 'init_dvr');
    const row = await waitForRecording(first, scheduleId, 60_000);
    const ffmpeg = await ffmpegChildOf(first.desktop.pid, row.file_path);
    process.kill(first.desktop.pid, 'SIGKILL');
    assert.ok(await waitForExit(first.desktop.pid, 10_000));
    // The recorder asked to die with its parent.
    assert.ok(await waitForExit(ffmpeg, 10_000), 'the recorder’s ffmpeg outlived the killed program');
    const [left] = await sql(first.desktop.dataFolder, `SELECT status FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    assert.equal(left.status, 'recording');

    // The same data in a new home; the recording's file stays where the first run wrote it, in
    // the recordings folder of the Videos folder that the new home's user-dirs.dirs names.
    const videos = dirname(dirname(row.file_path));
    const second = await start(async (dataFolder) => {
      await cp(first.desktop.dataFolder, dataFolder, { recursive: true });
      const config = resolve(dataFolder, '..', '..', '..', '.config');
      await mkdir(config, { recursive: true });
      await writeFile(join(config, 'user-dirs.dirs'), `XDG_VIDEOS_DIR="${videos}"\n`);
    });
    await invoke(second.page, 'init_dvr');
    const [stored] = await rows(second.page, `SELECT * FROM dvr_recordings WHERE id = ${Number(row.id)}`);
    assert.equal(stored.status, 'partial');
    assert.ok(stored.size_bytes > 0, `the stored size is ${stored.size_bytes}`);
    assert.equal(stored.error_message, 'The application ended during the recording');
    const [schedule] = await rows(second.page, `SELECT status FROM dvr_schedules WHERE id = ${Number(scheduleId)}`);
    assert.equal(schedule.status, 'failed');
  });
});
