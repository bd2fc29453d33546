// The DVR's life in the real desktop, shared by its end-to-end files: Debian's
// ffmpeg makes a live HLS stream that a static server on 127.0.0.1 hands out,
// schedules are stored through the page's commands, and each test starts
// desktops of its own (with a scripted answer to the exit dialog) whose
// recorder's ffmpeg it follows to the program's end.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { promisify } from 'node:util';
import { invoke, startLiveHls } from './dvr_streams.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const STEP_TIMEOUT_MS = 120_000;
export const STOP_AND_QUIT = 'Stop recording & quit';
const LIBRARY = "export { db } from './src/data/database.ts';\n";

// While the program runs, its rows are read through the page's own SQL
// access: a second process on the database file would share its locks.
export const rows = (page, query) => page.evaluate((q) => window.library.db.query(q), query);

// Once the program is gone, the sqlite3 command reads the file.
export async function sql(dataFolder, query) {
  const { stdout } = await run('sqlite3', ['-json', join(dataFolder, 'zelmo.db'), query]);
  return stdout.trim() ? JSON.parse(stdout) : [];
}

export async function childrenOf(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid)]).catch((error) => {
    // pgrep exits with 1 when nothing matches.
    if (error.code === 1) return { stdout: '' };
    throw error;
  });
  return stdout.split('\n').filter(Boolean).map(Number);
}

export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

function scheduleRecording(page, streamUrl, title, { start, end, startPadding = 0 }) {
  return invoke(page, 'schedule_recording', {
    request: {
      source_id: 'e2e',
      channel_id: 'e2e-live',
      channel_name: 'Loopback Live',
      program_title: title,
      scheduled_start: start,
      scheduled_end: end,
      start_padding_sec: startPadding,
      end_padding_sec: 0,
      stream_url: streamUrl,
    },
  });
}

export function scheduleNowPlus60(page, streamUrl, title) {
  const now = Math.floor(Date.now() / 1000);
  // The padded start is a few seconds ahead: too late for the command to start
  // the recording at once, within the window of the first poll that sees the row.
  return scheduleRecording(page, streamUrl, title, { start: now + 60, end: now + 600, startPadding: 55 });
}

// Due at once, for a running DVR: the command starts the recording, with no
// wait for the scheduler's next poll (30 s).
export function scheduleDueNow(page, streamUrl, title, seconds = 600) {
  const now = Math.floor(Date.now() / 1000);
  return scheduleRecording(page, streamUrl, title, { start: now, end: now + seconds });
}

// The recording row of the schedule once its ffmpeg has written something.
export async function waitForRecording({ desktop, page }, scheduleId, limitMs) {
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
export async function logTail(desktop) {
  const folder = join(desktop.dataFolder, 'logs');
  const names = await readdir(folder).catch(() => []);
  let text = desktop.stderr();
  for (const name of names) text += await readFile(join(folder, name), 'utf8').catch(() => '');
  return text.split('\n').filter((line) => /DVR|ecord|Exit|stop|Stop|dialog/.test(line) && !/FFmpeg #/.test(line)).slice(-30).join('\n');
}

export async function ffmpegChildOf(pid, outputPath) {
  for (let i = 0; i < 40; i++) {
    for (const child of await childrenOf(pid)) {
      const commandLine = await readFile(`/proc/${child}/cmdline`, 'utf8').catch(() => '');
      if (commandLine.includes('ffmpeg') && commandLine.includes(outputPath)) return child;
    }
    await sleep(250);
  }
  assert.fail(`no ffmpeg child of ${pid} writes ${outputPath}`);
}

export async function waitForExit(pid, limitMs) {
  const deadline = Date.now() + limitMs;
  while (alive(pid) && Date.now() < deadline) await sleep(100);
  return !alive(pid);
}

// The stream, the browser and the dialog's answer for the tests of one file
// (made before them, ended after them); `start` opens a desktop on them.
export function dvrDesktops() {
  let browser;
  let live;
  let answers;
  const desktops = [];
  const fixture = {
    get live() {
      return live;
    },
    async start(prepareHome = settingsFile({ allowLanSources: true })) {
      const desktop = await startDesktop({ prepareHome, env: { ZELMO_TEST_DIALOG_ANSWERS: join(answers, 'answers.json') } });
      desktops.push(desktop);
      const page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'));
      await openLibrary(page, 'library');
      return { desktop, page };
    },
  };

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
  return fixture;
}
