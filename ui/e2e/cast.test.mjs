// Casting from the title bar against the real program, in a network
// namespace the test makes for itself (`unshare -rn`: only a loopback
// interface, multicast on, the multicast routes on it): the program's own
// mDNS querier joins the group there, a python3 responder answers for
// "Living Room" at 127.0.0.1, and the fake Cast receiver program
// (build/fake_cast_receiver) plays the receiver. Nothing can leave the
// machine: the namespace has no other interface.
//
// The file runs itself again inside the namespace; where namespaces cannot be
// made it is skipped with the reason.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import {
  launchBrowser,
  openLibrary,
  openPageWithScript,
  pageBundle,
  settingsFile,
  startDesktop,
  stopAll,
  syncM3uSource,
  textVideo,
} from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const thisFile = fileURLToPath(import.meta.url);
const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(here, '..'), 'test-results', 'cast');
const responderScript = resolve(here, '../../tests/fixtures/fake_cast_receiver/mdns_responder.py');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function fakeReceiverBinary() {
  const desktop = process.env.ZELMO_BINARY;
  return desktop ? join(dirname(resolve(desktop)), 'fake_cast_receiver') : resolve(here, '../../build/fake_cast_receiver');
}

// The namespace's network: loopback up and able to carry the mDNS group.
const NAMESPACE_SETUP = 'ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo';

function whyNoNamespace() {
  if (!existsSync(fakeReceiverBinary())) return `${fakeReceiverBinary()} is missing (build the tests)`;
  for (const [program, args] of [['python3', ['--version']], ['ip', ['-V']]]) {
    if (spawnSync(program, args).status !== 0) return `${program} is not available`;
  }
  const made = spawnSync('unshare', ['-rn', 'sh', '-c', NAMESPACE_SETUP], { encoding: 'utf8' });
  if (made.status !== 0) return `no network namespace can be made here (unshare -rn: ${(made.stderr || made.error?.message || '').trim()})`;
  return null;
}

if (process.env.ZELMO_CAST_NAMESPACE !== '1') {
  const reason = whyNoNamespace();
  test('casting from the title bar, in a network namespace of its own', { skip: reason ?? false, timeout: 4 * STEP_TIMEOUT_MS }, async () => {
    const child = spawn('unshare', ['-rn', 'sh', '-c', `${NAMESPACE_SETUP} && exec "$0" --test "$1"`, process.execPath, thisFile], {
      // A run of its own, not a part of this one's.
      env: { ...Object.fromEntries(Object.entries(process.env).filter(([name]) => name !== 'NODE_TEST_CONTEXT')), ZELMO_CAST_NAMESPACE: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    // The inner run's report, as it comes, on this run's error output.
    child.stdout.pipe(process.stderr, { end: false });
    child.stderr.pipe(process.stderr, { end: false });
    const code = await new Promise((done) => child.once('exit', (status, signal) => done(status ?? signal)));
    assert.equal(code, 0, 'the run inside the namespace failed (its report is above)');
  });
} else {
  describe('casting from the title bar', castingTests);
}

/** A child program whose standard output is read line by line; `lines` keeps them all. */
function startChild(command, args, ready) {
  const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const readyLine = new Promise((resolveReady, rejectReady) => {
    createInterface({ input: child.stdout, crlfDelay: Infinity }).on('line', (line) => {
      lines.push(line);
      if (ready.test(line)) resolveReady(line);
    });
    child.once('exit', (code) => rejectReady(new Error(`${command} ended (${code}) before it was ready: ${stderr}`)));
  });
  const exited = new Promise((done) => child.once('exit', done));
  return {
    child,
    lines,
    ready: readyLine,
    stderr: () => stderr,
    // Closing its input ends the program (the receiver), else a signal.
    stop: async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 3_000);
      child.kill('SIGTERM');
      await exited;
      clearTimeout(timer);
    },
  };
}

function castingTests() {
  let receiver;
  let responder;
  let provider;
  let desktop;
  let browser;
  let page;
  let streamId;

  const received = (type) =>
    receiver.lines.slice(1).map((line) => JSON.parse(line)).filter((message) => message.type === type);
  async function waitForReceived(type, what, limitMs = 30_000) {
    const until = Date.now() + limitMs;
    while (Date.now() < until) {
      const found = received(type).filter(what);
      if (found.length > 0) return found;
      await sleep(100);
    }
    assert.fail(`the receiver never got a matching ${type}; it got: ${receiver.lines.slice(1).join('\n')}`);
  }
  const castButton = (name) => page.locator('.title-bar').getByRole('button', { name, exact: true });
  const deviceButton = (name) => page.locator('.cast-dropdown .cast-device-item', { hasText: name });
  const castLog = () => desktop.stderr().split('\n').filter((line) => line.includes('[Cast]')).join('\n');
  const shot = (name) => page.screenshot({ path: join(shots, name) });
  // While something plays the title bar hides after a while without a move
  // of the pointer, as the player's controls do: a move over the dropdown
  // brings it back.
  let wiggle = 0;
  const wake = () => page.mouse.move(1240 + (wiggle++ % 2) * 4, 60);
  // The title bar that comes back has the dropdown closed.
  async function showDropdown() {
    await wake();
    await page.locator('.title-bar-cast-btn').waitFor({ timeout: 5_000 });
    if ((await page.locator('.cast-dropdown').count()) === 0) await page.locator('.title-bar-cast-btn').click();
  }

  before(
    async () => {
      await mkdir(shots, { recursive: true });
      receiver = startChild(fakeReceiverBinary(), ['--status-delay-ms', '1500'], /^PORT \d+$/);
      const port = Number((await receiver.ready).split(' ')[1]);
      responder = startChild('python3', [responderScript, 'Living Room', String(port)], /^READY$/);
      await responder.ready;

      provider = await startFakeProvider({});
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      await provider.setScript({
        paths: {
          '/list.m3u': ['#EXTM3U', '#EXTINF:-1 tvg-id="good.uk" group-title="News",Good News', `${provider.url}/live/good.ts`, ''].join('\n'),
          '/live/good.ts': video,
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
      });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
      await syncM3uSource(page, source);
      [{ stream_id: streamId }] = await page.evaluate(() => window.library.db.query('SELECT stream_id FROM channels'));
      await page.locator('.title-bar').waitFor({ timeout: 20_000 });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => responder?.stop(),
      () => receiver?.stop(),
    ),
  );

  test('the dimmed button asks first; Enable starts discovery, which finds Living Room', { timeout: STEP_TIMEOUT_MS }, async () => {
    await castButton('Google Cast (disabled)').click();
    const dialog = page.getByRole('dialog', { name: 'Google Cast Disabled' });
    await dialog.waitFor();
    await shot('enable-dialog.png');
    await dialog.getByRole('button', { name: 'Enable' }).click();
    await castButton('Google Cast').click();
    await deviceButton('Living Room')
      .waitFor({ timeout: 30_000 })
      .catch((error) => assert.fail(`${error.message}\n--- responder ---\n${responder.lines.join('\n')}${responder.stderr()}\n--- the program's log ---\n${castLog()}`));
    assert.ok(responder.lines.some((line) => line.startsWith('ANSWERED')), 'the responder heard the program ask');
    await shot('devices.png');
  });

  test('connecting to it while a channel plays casts the channel as HLS', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate((id) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: id } })), streamId);
    await page.locator('.player-chrome[data-playing="true"]').waitFor({ timeout: 30_000 });
    await page.mouse.move(800, 20);
    if (!(await page.locator('.cast-dropdown').isVisible())) await castButton('Google Cast').click();
    await deviceButton('Living Room').click();
    // The receiver holds its first status back: the attempt shows meanwhile.
    const connecting = page.locator('.cast-device-item.connecting');
    await connecting.waitFor({ timeout: 5_000 });
    assert.equal(await connecting.isDisabled(), true);
    await shot('connecting.png');
    await castButton('Casting to Living Room').waitFor({ timeout: 20_000 });
    const [load] = await waitForReceived('LOAD', () => true);
    assert.equal(load.payload.media.contentId, `${provider.url}/live/good.m3u8`);
    assert.equal(load.payload.media.metadata.title, 'Good News');
    await page.locator('.cast-device-name-active', { hasText: 'Living Room' }).waitFor();
    // The receiver's own report: it plays.
    await page.locator('.cast-device-status-label', { hasText: 'Playing' }).waitFor({ timeout: 15_000 });
    await shot('casting.png');
  });

  test('the volume slider follows the receiver and sets it', { timeout: STEP_TIMEOUT_MS }, async () => {
    const slider = page.locator('.cast-dropdown').getByRole('slider', { name: 'Volume' });
    await showDropdown();
    await page.waitForFunction(() => document.querySelector('.cast-volume-slider')?.value === '50');
    await slider.fill('73');
    const [set] = await waitForReceived('SET_VOLUME', (message) => typeof message.payload.volume?.level === 'number');
    assert.ok(Math.abs(set.payload.volume.level - 0.73) < 1e-6, `level ${set.payload.volume.level}`);
    // The receiver's next report says 0.73 itself; the slider stays there.
    await sleep(3_500);
    await showDropdown();
    assert.equal(await slider.inputValue(), '73');
    await shot('volume.png');
  });

  test('the receiver going away brings the list back', { timeout: STEP_TIMEOUT_MS }, async () => {
    await receiver.stop();
    const waking = setInterval(() => void showDropdown().catch(() => undefined), 1_000);
    try {
      await castButton('Google Cast')
        .waitFor({ timeout: 60_000 })
        .catch((error) => assert.fail(`${error.message}\n--- the program's log ---\n${castLog()}`));
      await deviceButton('Living Room').waitFor({ timeout: 10_000 });
      await showDropdown();
      await shot('receiver-gone.png');
    } finally {
      clearInterval(waking);
    }
  });
}
