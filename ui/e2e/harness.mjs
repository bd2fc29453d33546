// Runs the real desktop program with its test bridge and drives Debian's
// Chromium against it. Each run gets a home of its own, so nothing of the
// developer's own data folders is read or written.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, dirname, extname, join, normalize, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export const CHROMIUM_PATH = '/usr/bin/chromium';
const READY_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 10_000;
const STDERR_KEPT_BYTES = 64 * 1024;
const READY_LINE = /^TEST_BRIDGE (http:\/\/127\.0\.0\.1:\d+\/\?token=[^\s]+)$/;

export function desktopBinary() {
  const fromEnv = process.env.ZELMO_BINARY;
  return fromEnv ? resolve(fromEnv) : resolve(uiDir, '../build/zelmo');
}

async function freshHome() {
  const home = await mkdtemp(join(tmpdir(), 'zelmo-e2e-'));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const dir of [env.XDG_DATA_HOME, env.XDG_CONFIG_HOME, env.XDG_CACHE_HOME]) {
    await mkdir(dir, { recursive: true });
  }
  await mkdir(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  // mkdir's mode is filtered by the umask; the runtime folder must be exactly 0700.
  await chmod(env.XDG_RUNTIME_DIR, 0o700);
  return { home, env };
}

/**
 * Starts the desktop program with `--test-bridge` and waits for its address line.
 * Resolves with { url, stop, stderr, dataFolder, pid, bridgeUrlAfter }; `stop` ends the program,
 * waits for it and removes the temporary home. `prepareHome` may put files in
 * the data folder before the program starts; `env` adds to or overrides the
 * program's environment; `wrap` (the program's command line in, a command line
 * out) runs it inside another program, such as a session of its own: the
 * whole process group is then ended at the stop.
 */
export async function startDesktop({
  binary = desktopBinary(),
  timeoutMs = READY_TIMEOUT_MS,
  prepareHome = async (_dataFolder) => {},
  env: extraEnv = {},
  wrap,
} = {}) {
  if (!existsSync(binary)) {
    throw new Error(`desktop program not found at ${binary} (build it, or set ZELMO_BINARY)`);
  }
  const { home, env } = await freshHome();
  const dataFolder = join(env.XDG_DATA_HOME, 'com.vantrel.player');
  await mkdir(dataFolder, { recursive: true });
  await prepareHome(dataFolder);
  const [command, ...args] = wrap ? wrap([binary, '--test-bridge']) : [binary, '--test-bridge'];
  const child = spawn(command, args, {
    env: { ...process.env, ...env, ...extraEnv },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: wrap !== undefined,
  });
  const signal = (name) => {
    if (wrap === undefined) return child.kill(name);
    try {
      process.kill(-child.pid, name);
    } catch {
      // The group is gone already.
    }
  };

  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-STDERR_KEPT_BYTES);
  });
  const exited = new Promise((resolveExit) => {
    child.once('exit', (code, signal) => {
      // A program that ended before the test stopped it explains the failures that follow.
      if (!stopped) console.error(`the desktop program ended by itself (code ${code}, signal ${signal}); its last standard error:\n${stderr.slice(-6000)}`);
      resolveExit({ code, signal });
    });
  });
  // Should this script die first, the program must not outlive it.
  const killOnExit = () => signal('SIGKILL');
  process.once('exit', killOnExit);

  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    if (child.exitCode === null && child.signalCode === null) {
      signal('SIGTERM');
      const timer = setTimeout(() => signal('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(timer);
    }
    process.removeListener('exit', killOnExit);
    await rm(home, { recursive: true, force: true });
  };

  // The whole of stdout is read to its end, so the program never blocks on a full pipe.
  const lines = createInterface({ input: child.stdout, crlfDelay: Infinity });
  const ready = new Promise((resolveUrl, rejectUrl) => {
    lines.on('line', (line) => {
      const match = READY_LINE.exec(line.trim());
      if (match) resolveUrl(match[1]);
    });
    child.once('error', (error) => rejectUrl(new Error(`could not start ${binary}: ${error.message}`)));
    exited.then(({ code, signal }) =>
      rejectUrl(new Error(`${binary} ended before its test bridge was ready (exit code ${code}, signal ${signal})`)),
    );
  });
  // Every address line: a restart of the program (plugin:process|restart runs
  // the same program again in this process) prints a new one.
  const bridgeUrls = [];
  lines.on('line', (line) => {
    const match = READY_LINE.exec(line.trim());
    if (match) bridgeUrls.push(match[1]);
  });
  /** The address of the start after the first `starts` ones, once printed. */
  const bridgeUrlAfter = async (starts, waitMs = READY_TIMEOUT_MS) => {
    const until = Date.now() + waitMs;
    while (bridgeUrls.length <= starts) {
      if (Date.now() > until) throw new Error(`no new TEST_BRIDGE line within ${waitMs / 1000} s\n${stderr}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    return bridgeUrls[starts];
  };
  let timer;
  const timeout = new Promise((_, rejectTimeout) => {
    timer = setTimeout(
      () => rejectTimeout(new Error(`no TEST_BRIDGE line from ${binary} within ${timeoutMs / 1000} s`)),
      timeoutMs,
    );
  });

  try {
    const url = await Promise.race([ready, timeout]);
    return { url, stop, stderr: () => stderr, dataFolder, pid: child.pid, bridgeUrlAfter };
  } catch (error) {
    await stop();
    // The last words on standard error may still be in the pipe after the exit.
    await Promise.race([once(child.stderr, 'close'), new Promise((r) => setTimeout(r, 1_000))]);
    throw new Error(`${error.message}\n--- standard error of the desktop program ---\n${stderr || '(empty)'}`);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * A `wrap` for `startDesktop`: a session bus of its own with an unlocked login
 * keyring in it, as a desktop session has; the keyring's password comes from
 * standard input.
 */
export const inKeyringSession = (command) => [
  'dbus-run-session',
  '--',
  'sh',
  '-c',
  'printf e2e-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"',
  'sh',
  ...command,
];

// The running version, as the shell's what's-new check compares it.
const APP_VERSION = /kVersion = "([^"]+)"/.exec(
  await readFile(resolve(uiDir, '../src/config/app_config.hpp'), 'utf8'),
)[1];

/**
 * A browser whose contexts have seen this version's what's-new dialog, so that
 * it does not cover the screens a test walks; `newContext({ whatsNewSeen:
 * false })` keeps the fresh start a new user has.
 */
export async function launchBrowser() {
  if (!existsSync(CHROMIUM_PATH)) throw new Error(`${CHROMIUM_PATH} is missing (Debian package chromium)`);
  const browser = await launchChromium();
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async ({ whatsNewSeen = true, ...options } = {}) => {
    const context = await newContext(options);
    if (whatsNewSeen) {
      await context.addInitScript((version) => {
        if (localStorage.getItem('zelmo_last_version') === null) localStorage.setItem('zelmo_last_version', version);
      }, APP_VERSION);
    }
    return context;
  };
  return browser;
}

function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** Stops everything it is given, in order, and reports the first failure only after all have been tried. */
export async function stopAll(...stoppers) {
  let failure;
  for (const stop of stoppers) {
    try {
      await stop?.();
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure) throw failure;
}

/**
 * Opens the desktop's address in a fresh browser context (nothing of another
 * page's storage) and records the page's script errors and console errors.
 */
export async function openPage(browser, desktop) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const pageErrors = [];
  const consoleErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  const response = await page.goto(desktop.url, { waitUntil: 'load' });
  if (!response?.ok()) throw new Error(`the entry page did not load: HTTP status ${response?.status()}`);
  return { page, context, pageErrors, consoleErrors };
}

/** Calls a desktop command from the page: { ok: true, value } or { ok: false, error }. */
export const invokeResult = (page, command, args) =>
  page.evaluate(
    async ([name, values]) => {
      try {
        return { ok: true, value: await window.__SHELL_INTERNALS__.invoke(name, values) };
      } catch (error) {
        return { ok: false, error: String(error) };
      }
    },
    [command, args],
  );

/**
 * A desktop command called from the page, retried while the state it needs
 * is still being set up (the DVR's, a moment after start); other failures
 * throw with the desktop's text.
 */
export async function invokeWhenReady(page, command, args = {}) {
  for (let attempt = 0; ; attempt++) {
    const answer = await invokeResult(page, command, args);
    if (answer.ok) return answer.value;
    if (!/^state not managed/.test(answer.error) || attempt >= 100) throw new Error(`${command} failed: ${answer.error}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** A `prepareHome` that writes these settings as the data folder's settings file. */
export function settingsFile(settings) {
  return (dataFolder) => writeFile(join(dataFolder, '.settings.dat'), JSON.stringify({ settings }));
}

/** Polls `check` every 100 ms until it answers something true (which it resolves with); fails naming `what` after the time. */
export async function untilTrue(what, check, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * A ZELMO_TEST_ENDPOINTS file naming these services (name to base URL) in a
 * folder of its own; `remove` deletes it.
 */
export async function testEndpointsFile(endpoints) {
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-endpoints-'));
  const file = join(folder, 'endpoints.json');
  await writeFile(file, JSON.stringify(endpoints));
  return { file, remove: () => rm(folder, { recursive: true, force: true }) };
}

/**
 * Opens the movies or series page; on its home view (where it starts) the
 * user picks "All" in its column to list every title. A page that comes back
 * with another choice, or with a title open, is left as it is.
 */
export async function openEveryTitle(page, kind = 'movie') {
  const series = kind === 'series';
  await page.locator('.title-bar').getByRole('button', { name: series ? 'Series' : 'Movies', exact: true }).click();
  const panel = page.locator(series ? '.view-panel-series' : '.view-panel-movies');
  const home = panel.locator('.vod-sidebar-fixed', { hasText: 'Home' });
  await home.waitFor({ timeout: 20_000 });
  if ((await home.getAttribute('aria-current')) !== 'true') return;
  await panel.locator('.vod-sidebar-fixed', { hasText: series ? 'All Series' : 'All Movies' }).click();
}

/** Waits for the shell's title bar; a page that never shows it fails with its script errors. */
export async function waitForShell(page, pageErrors = []) {
  await page
    .locator('#root .app .title-bar')
    .waitFor({ timeout: 20_000 })
    .catch(() => { throw new Error(`the shell did not appear; page errors: ${JSON.stringify(pageErrors)}`); });
}

/**
 * One browser for a test file and the desktops its tests start, all ended
 * after the file: `shared.browser` once the file's tests run; push every
 * started desktop onto `shared.desktops`.
 */
export function browserForFile() {
  const shared = { browser: undefined, desktops: [] };
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(() => stopAll(() => shared.browser?.close(), ...shared.desktops.map((desktop) => () => desktop.stop())));
  return shared;
}

/** Holds the main interface script back until the returned function is called. */
export async function holdMainScript(page) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  await page.route(/\/assets\/index-[a-z0-9]+\.js$/, async (route) => {
    await released;
    await route.continue();
  });
  return release;
}

/**
 * Opens the library through the test's bundle (`window[name].db`). The shell
 * may still be creating the same schema on its own connection; a first open
 * that meets it half-way fails and the next one finds the finished schema.
 */
export async function openLibrary(page, name) {
  await page.evaluate(async (global) => {
    const deadline = Date.now() + 60_000;
    for (;;) {
      try {
        await window[global].db.query('SELECT count(*) FROM channels');
        return;
      } catch (error) {
        // A failed opening is dropped by the handle itself; clearing it here also covers a bundle of an older handle.
        window[global].db.dbPromise = null;
        if (Date.now() > deadline) throw new Error(`the library did not open within 60 s: ${error}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }, name);
}

/**
 * Opens the guide on a category of a source in its sidebar and clicks a
 * channel's cell there, as a user picks a channel to play.
 */
export async function clickGuideChannel(page, { source, category, channel }) {
  await page.locator('.nav-button[data-view="guide"]').click();
  const sourceRow = page.locator('.sidebar-source', { hasText: source });
  await sourceRow.waitFor({ timeout: 20_000 });
  if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
  await page.locator('.sidebar-category', { hasText: category }).first().click();
  const cell = page.locator('.guide-grid .guide-channel-cell', { hasText: channel });
  await cell.waitFor({ timeout: 20_000 });
  await cell.click();
}

/**
 * Saves a playlist source and syncs it through the test's bundle
 * (`window[name].sources`, the sync engine), trying again while the desktop's
 * database is still opening; answers the sync's result.
 */
export function saveAndSyncSource(page, name, source) {
  return page.evaluate(async ([global, s]) => {
    await window.storage.saveSource(s);
    const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
    for (let attempt = 0; ; attempt++) {
      const answer = await window[global].sources.syncSource(stored);
      if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
      await new Promise((r) => setTimeout(r, 100));
    }
  }, [name, source]);
}

/**
 * Saves and syncs a source through the test's bundle, then starts the page
 * afresh to see what the sync stored (it ran in the test's own copy of the
 * data layer) and adds the bundle again; throws when the sync failed.
 */
export async function syncSourceAfresh(page, name, source, script, pageErrors = []) {
  const result = await saveAndSyncSource(page, name, source);
  if (!result.success) throw new Error(`the sync of ${source.id} failed: ${result.error}`);
  await page.reload({ waitUntil: 'load' });
  await waitForShell(page, pageErrors);
  await page.addScriptTag({ content: script });
}

/**
 * A desktop that finds the services of `endpoints` (the file is written into
 * `folder`) with local sources allowed, its page at 1600x1000 reaching only
 * this machine, the sync engine and the database as `window[global]`, and
 * `source` saved and synced; answers {desktop, browser, page, script}.
 */
export async function startWithSyncedSource({ endpoints, folder, global, source, pageErrors = [] }) {
  const file = join(folder, 'endpoints.json');
  await writeFile(file, JSON.stringify(endpoints));
  const desktop = await startDesktop({
    env: { ZELMO_TEST_ENDPOINTS: file },
    prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }),
  });
  const browser = await launchBrowser();
  const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", global);
  const page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
  // Only this machine is reached: a picture on a service's own host is refused before any lookup.
  await page.context().route((url) => url.protocol.startsWith('http') && url.hostname !== '127.0.0.1', (route) => route.abort());
  await openLibrary(page, global);
  await syncSourceAfresh(page, global, source, script, pageErrors);
  return { desktop, browser, page, script };
}

/**
 * Saves an M3U source and syncs it through the desktop's native sync
 * (`sync_m3u_source`), trying again while its state is still being set up
 * after the start; throws on a failure.
 */
export async function syncM3uSource(page, source) {
  await page.evaluate((s) => window.storage.saveSource(s), source);
  for (let attempt = 0; ; attempt++) {
    const answer = await page.evaluate(
      (args) => window.__SHELL_INTERNALS__.invoke('sync_m3u_source', args).then(() => null, (error) => String(error)),
      { sourceId: source.id, url: source.url },
    );
    if (answer === null) return;
    if (!/^state not managed/.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * A clip the player plays without picture or sound: 16x16 pixels at 25
 * frames a second, every byte printable, so it travels as the fake
 * provider's text body.
 */
export function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

/**
 * Runs one of the desktop's VOD syncs of an Xtream source
 * (`sync_xtream_vod_movies`, `sync_xtream_vod_series`), trying again while its
 * sync state is still being set up after the start; throws on a failure.
 */
export async function syncXtreamVod(page, source, command) {
  for (let attempt = 0; ; attempt++) {
    const answer = await page.evaluate(
      ([c, s]) =>
        window.__SHELL_INTERNALS__
          .invoke(c, { sourceId: s.id, baseUrl: s.url, username: s.username, password: s.password, userAgent: null })
          .then(() => null, (error) => String(error)),
      [command, source],
    );
    if (answer === null) return;
    if (!/^state not managed/.test(answer) || attempt >= 100) throw new Error(`${command} failed: ${answer}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * A page of the desktop with a script of the test's own (a bundle of the
 * interface's modules) added once the shell is up; `viewport` sizes it and
 * `pageErrors` collects its uncaught errors. The entry page's policy
 * allows its own scripts only, so the context bypasses it.
 */
export async function openPageWithScript(browser, desktop, script, { viewport, pageErrors, fixedTime } = {}) {
  const context = await browser.newContext({ bypassCSP: true, ...(viewport ? { viewport } : {}) });
  // The page's clock stands still at `fixedTime` when given (its timers still run).
  if (fixedTime !== undefined) await context.clock.setFixedTime(fixedTime);
  const page = await context.newPage();
  // Errors of the page are collected from the start when the test asks.
  if (pageErrors) page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(desktop.url, { waitUntil: 'load' });
  await waitForShell(page, pageErrors);
  await page.addScriptTag({ content: script });
  return page;
}

/**
 * Modules of the interface bundled as one page script that sets
 * `window[globalName]` to their exports; `source` holds the export lines,
 * with paths from the interface's folder.
 */
// esbuild matches a file name without its extension case-blind, so
// './globalEpgLinks' from GlobalEpgLinks.tsx could find the component itself;
// relative imports are resolved here with their exact case instead.
const EXTENSIONS = ['.tsx', '.ts', '.mjs', '.js', '.json', '.css'];
const exactCase = {
  name: 'exact-case',
  setup(builder) {
    const names = (folder) => {
      try {
        return new Set(readdirSync(folder));
      } catch {
        return new Set();
      }
    };
    const withExtension = (folder, file) => {
      const here = names(folder);
      if (here.has(file) && !statSync(join(folder, file)).isDirectory()) return join(folder, file);
      const extension = EXTENSIONS.find((candidate) => here.has(file + candidate));
      return extension === undefined ? undefined : join(folder, file + extension);
    };
    builder.onResolve({ filter: /^\.\.?(\/|$)/ }, ({ path, resolveDir }) => {
      const base = resolve(resolveDir, path);
      const found = withExtension(dirname(base), basename(base));
      if (found !== undefined) return { path: found };
      if (names(dirname(base)).has(basename(base))) {
        const index = withExtension(base, 'index');
        if (index !== undefined) return { path: index };
      }
      return undefined;
    });
  },
};

// One build per bundle and file: a test that starts several desktops hands
// each page the same script.
const bundles = new Map();
export function pageBundle(source, globalName) {
  const key = JSON.stringify([source, globalName]);
  if (!bundles.has(key)) bundles.set(key, buildPageBundle(source, globalName));
  return bundles.get(key);
}

async function buildPageBundle(source, globalName) {
  const bundled = await build({
    plugins: [exactCase],
    // Files the plugin resolves get no tsconfig of their own lookup: the
    // interface's settings (the automatic JSX runtime) are named here.
    tsconfig: join(uiDir, 'tsconfig.json'),
    jsx: 'automatic',
    stdin: { contents: source, resolveDir: uiDir, loader: 'ts' },
    bundle: true,
    format: 'iife',
    globalName,
    write: false,
    // A page script brings modules, not looks: the page already has its sheets.
    loader: { '.css': 'empty' },
  });
  return bundled.outputFiles[0].text;
}

/** A peer on this machine (a playlist source) that only counts the requests reaching it. */
export async function countingPeer() {
  let requests = 0;
  const server = createServer((_, response) => {
    requests += 1;
    response.end('#EXTM3U\n');
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    url: `http://127.0.0.1:${server.address().port}/list.m3u`,
    requests: () => requests,
    stop: () => new Promise((done) => server.close(done)),
  };
}

/** An XMLTV guide of channels [id, name] and programmes [channel id, start ms, end ms, title]. */
export function xmltvGuide(channels, programmes) {
  const time = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<tv>',
    ...channels.map(([id, name]) => `  <channel id="${id}"><display-name>${name}</display-name></channel>`),
    ...programmes.map(([channel, from, to, title]) => `  <programme start="${time(from)}" stop="${time(to)}" channel="${channel}"><title>${title}</title></programme>`),
    '</tv>',
    '',
  ].join('\n');
}

/** Changes stored settings and the page's copy of them, then loads the page again to start from them. */
export async function reloadWithSettings(page, settings, pageErrors = []) {
  await page.evaluate(async (changed) => {
    await window.storage.updateSettings(changed);
    const mirror = JSON.parse(localStorage.getItem('app-settings') ?? '{}');
    localStorage.setItem('app-settings', JSON.stringify({ ...mirror, ...changed }));
  }, settings);
  await page.reload({ waitUntil: 'load' });
  await waitForShell(page, pageErrors);
}

/** The ffmpeg processes a program has started (a test's own encoder is not among them). */
export async function ffmpegChildren(pid) {
  const { stdout } = await promisify(execFile)('pgrep', ['-P', String(pid)]).catch((error) => {
    if (error.code === 1) return { stdout: '' };
    throw error;
  });
  const found = [];
  for (const child of stdout.split('\n').filter(Boolean)) {
    const commandLine = await readFile(`/proc/${child}/cmdline`, 'utf8').catch(() => '');
    if (commandLine.includes('ffmpeg')) found.push(Number(child));
  }
  return found;
}

