// The pop-out through the real program: with the live mode "popout", a
// channel clicked in the guide plays in a second mpv (Debian's, no sound)
// with a window of its own on the X display xvfb-run gives the program; the
// control pill shows the channel, its pause reaches that mpv (read over the
// pop-out's socket), and the pill goes when that mpv is killed.
import assert from 'node:assert/strict';
import { mkdir, readdir } from 'node:fs/promises';
import { createConnection } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { clickGuideChannel, launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'popout');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// 16x16 pixels at 25 frames a second, printable bytes only (the fake provider serves text).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

/** One request over mpv's JSON socket, answered by its reply's data. */
function ask(socket, command) {
  return new Promise((resolveAnswer, rejectAnswer) => {
    const connection = createConnection(socket);
    let buffer = '';
    const timer = setTimeout(() => {
      connection.destroy();
      rejectAnswer(new Error(`no answer to ${JSON.stringify(command)}`));
    }, 5_000);
    connection.on('error', (error) => {
      clearTimeout(timer);
      rejectAnswer(error);
    });
    connection.on('connect', () => connection.write(`${JSON.stringify({ command, request_id: 7 })}\n`));
    connection.on('data', (chunk) => {
      buffer += chunk;
      for (const line of buffer.split('\n')) {
        if (!line.includes('"request_id":7')) continue;
        clearTimeout(timer);
        connection.end();
        resolveAnswer(JSON.parse(line).data);
        return;
      }
    });
  });
}

let desktop;
let browser;
let provider;
let page;
after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

before(
  async () => {
    provider = await startFakeProvider({});
    const list = ['#EXTM3U', '#EXTINF:-1 tvg-id="harbour.uk" group-title="News",Harbour News', `${provider.url}/live/harbour.ts`, ''].join('\n');
    await provider.setScript({
      paths: { '/list.m3u': list, '/live/harbour.ts': { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) } },
    });
    desktop = await startDesktop({
      // The pop-out's mpv needs a display: the program runs on one of its own.
      wrap: (command) => ['xvfb-run', '-a', '-s', '-screen 0 1280x800x24', ...command],
      prepareHome: settingsFile({
        allowLanSources: true,
        popoutMode: 'popout',
        popoutStopMain: true,
        popoutMpvParamsEnabled: true,
        popoutMpvParams: '--ao=null\n--vo=x11\n--hwdec=no',
      }),
    });
    browser = await launchBrowser();
    const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'popoutLibrary');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 } });
    await mkdir(shots, { recursive: true });
    await openLibrary(page, 'popoutLibrary');
    const source = { id: 'e2e', name: 'E2E list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
    assert.deepEqual(await saveAndSyncSource(page, 'popoutLibrary', source), { success: true });
    // The guide reads the synced list afresh.
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page);
  },
  { timeout: STEP_TIMEOUT_MS },
);

/** The pop-out's socket in the program's runtime folder. */
async function popoutSocket() {
  const folder = join(desktop.dataFolder, '..', '..', '..', 'runtime', 'com.vantrel.player');
  for (let i = 0; i < 100; i += 1) {
    const names = await readdir(folder).catch(() => []);
    const socket = names.find((name) => name.startsWith('mpv-popout-'));
    if (socket !== undefined) return join(folder, socket);
    await sleep(100);
  }
  throw new Error('no pop-out socket');
}

async function waitForAnswer(socket, command, wanted) {
  let last;
  for (let i = 0; i < 100; i += 1) {
    last = await ask(socket, command).catch((error) => String(error));
    if (JSON.stringify(last) === JSON.stringify(wanted)) return last;
    await sleep(100);
  }
  return last;
}

test('a channel from the guide plays in the pop-out, which the pill shows and pauses, until its mpv is gone', { timeout: STEP_TIMEOUT_MS }, async () => {
  await clickGuideChannel(page, { source: 'E2E list', category: 'News', channel: 'Harbour News' });
  const pill = page.getByRole('group', { name: 'Popout Player' });
  await pill.locator('.popout-pill-name', { hasText: 'Harbour News' }).waitFor({ timeout: 30_000 });
  const socket = await popoutSocket();
  assert.equal(await waitForAnswer(socket, ['get_property', 'path'], `${provider.url}/live/harbour.ts`), `${provider.url}/live/harbour.ts`);
  assert.equal(await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('popout_is_running', {})), true);
  await page.mouse.move(800, 500);
  await page.screenshot({ path: join(shots, 'popout-pill.png') });

  assert.equal(await ask(socket, ['get_property', 'pause']), false);
  await pill.getByRole('button', { name: 'Play / Pause' }).click();
  assert.equal(await waitForAnswer(socket, ['get_property', 'pause'], true), true);

  // The pop-out's window closed some other way: the pill goes with it.
  const pid = await ask(socket, ['get_property', 'pid']);
  assert.ok(Number.isInteger(pid) && pid > 0, `pid ${pid}`);
  process.kill(pid, 'SIGKILL');
  await pill.waitFor({ state: 'detached', timeout: 10_000 });
  assert.equal(await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('popout_is_running', {})), false);
});
