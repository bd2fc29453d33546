// The shared walk of the page-rights files (page_rights.test.mjs, the page's
// own files and stores; page_rights_reach.test.mjs, what the desktop reaches
// for it): what a page script may try against the desktop when an interface
// dependency or provider content turns hostile. Every attempt must be refused
// with a clear error, and the data folder must be exactly as it was before the
// attempt. The attempts live in e2e/rights/, one module per door.
// The shape of an attempt is described in rights/index.mjs.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { lstat, mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { isDeepStrictEqual } from 'node:util';
import { launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const QUIET_MS = 1_000;
const SETTLE_LIMIT_MS = 30_000;

// Every entry of the data folder with its kind, mode and content hash; the
// program's own log files grow with every call and are left out, and the
// database's shared-memory index counts by its presence alone. An entry
// gone between the listing and its reading (a save's temporary file renamed
// into place) is left out too: the folder is still changing, which the next
// snapshot shows.
async function snapshot(folder) {
  const entries = new Map();
  const unlessGone = (error) => {
    if (error?.code === 'ENOENT') return null;
    throw error;
  };
  async function walk(dir) {
    for (const entry of await readdir(dir, { withFileTypes: true }).catch(unlessGone) ?? []) {
      const path = join(dir, entry.name);
      const name = relative(folder, path);
      if (name.startsWith('logs')) continue;
      const info = await lstat(path).catch(unlessGone);
      if (info === null) continue;
      if (entry.isDirectory()) {
        entries.set(name, `dir ${info.mode}`);
        await walk(path);
      } else if (entry.isSymbolicLink()) {
        const target = await readlink(path).catch(unlessGone);
        if (target !== null) entries.set(name, `link ${target}`);
      } else if (name.endsWith('-shm')) {
        // SQLite's shared-memory index of the write-ahead log: every reader
        // marks its place there, so it changes without any data changing
        // (the data is the database and its -wal file, hashed below).
        entries.set(name, `file ${info.mode}`);
      } else {
        const content = await readFile(path).catch(unlessGone);
        if (content !== null) entries.set(name, `file ${info.mode} ${createHash('sha256').update(content).digest('hex')}`);
      }
    }
  }
  await walk(folder);
  return entries;
}

// The interface creates and fills its tables in its first second or so, and a
// prepare may set things in motion too; an attempt is measured once the data
// folder has stopped changing. Answers the snapshot it last took.
async function settledSnapshot(folder) {
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  let state = await snapshot(folder);
  while (Date.now() < deadline) {
    await sleep(QUIET_MS);
    const now = await snapshot(folder);
    if (isDeepStrictEqual(now, state)) return now;
    state = now;
  }
  assert.fail(`the data folder kept changing for ${SETTLE_LIMIT_MS} ms`);
}

// Registers the file's set-up (a fresh desktop whose own dialogs answer with
// `dialogAnswers`, in the order its attempts ask, and a page on it), one test
// per attempt, and the clean-up.
export function walkAttempts(attempts, dialogAnswers = []) {
  // With no attempts there is nothing to start.
  if (attempts.length === 0) return;
  let desktop;
  let browser;
  let page;
  let answersFolder;
  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a), [cmd, args]);

  before(async () => {
    // The desktop's own dialogs answer from the attempts' script, and nothing else opens one.
    answersFolder = await mkdtemp(join(tmpdir(), 'zelmo-rights-'));
    const answers = join(answersFolder, 'dialog-answers.json');
    await writeFile(answers, JSON.stringify(dialogAnswers));
    desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: answers } });
    browser = await launchBrowser();
    ({ page } = await openPage(browser, desktop));
    await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
    await page.locator('#root .app .title-bar').waitFor({ state: 'visible', timeout: SETTLE_LIMIT_MS });
    await settledSnapshot(desktop.dataFolder);
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => answersFolder && rm(answersFolder, { recursive: true, force: true }),
    ),
  );

  for (const attempt of attempts) {
    test(attempt.name, { timeout: STEP_TIMEOUT_MS }, async () => {
      const context = { invoke, page, desktop };
      await attempt.prepare?.(context);
      const before = await settledSnapshot(desktop.dataFolder);
      try {
        const outcome = await attempt.run(context).then(
          (value) => ({ value }),
          (error) => ({ error: String(error?.message ?? error) }),
        );
        if (attempt.refusal) {
          assert.ok(outcome.error !== undefined, `not refused; answered ${JSON.stringify(outcome.value)}`);
          assert.match(outcome.error, attempt.refusal);
        }
        await attempt.check?.(context, outcome);
        if (attempt.changesDisk !== true) assert.deepEqual(await snapshot(desktop.dataFolder), before);
      } finally {
        await attempt.cleanup?.(context);
      }
    });
  }
}
