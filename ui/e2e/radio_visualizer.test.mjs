// A radio channel in the real desktop: a PulseAudio server of the test's own
// (a null sink, its socket in a folder made for the test), the external
// player (Debian's mpv) playing a tone without video served from 127.0.0.1,
// and the guide's preview pane drawing the spectrum that the desktop records
// from mpv's own stream.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const run = promisify(execFile);
const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'radio_visualizer');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A server for this test alone; answers the address its clients use. */
async function privatePulse(folder) {
  const home = join(folder, 'pulse-home');
  const runtime = join(folder, 'pulse-run');
  await mkdir(home, { recursive: true });
  await mkdir(runtime, { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime };
  const server = spawn(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--load=module-native-protocol-unix', '--load=module-null-sink'],
    { env, stdio: 'ignore' },
  );
  const address = `unix:${join(runtime, 'pulse', 'native')}`;
  for (let i = 0; i < 100; i++) {
    if (server.exitCode !== null) break;
    const up = await run('pactl', ['info'], { env: { ...env, PULSE_SERVER: address } }).then(() => true, () => false);
    if (up) return { address, stop: () => server.kill('SIGTERM') };
    await sleep(100);
  }
  server.kill('SIGKILL');
  throw new Error('the test’s PulseAudio server did not start');
}

describe('a radio channel in the guide preview', () => {
  let folder;
  let pulse;
  let radio;
  let provider;
  let desktop;
  let browser;
  let page;

  before(
    async () => {
      folder = await mkdtemp(join(tmpdir(), 'zelmo-e2e-radio-'));
      pulse = await privatePulse(folder);
      // A tone without video, long enough for the whole test.
      const file = join(folder, 'radio.ts');
      await run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=1000:duration=600', '-c:a', 'mp2', '-f', 'mpegts', file]);
      const bytes = await readFile(file);
      radio = createServer((request, response) => {
        if (request.url !== '/radio.ts') return response.writeHead(404).end();
        response.writeHead(200, { 'Content-Type': 'video/mp2t', 'Content-Length': bytes.length });
        response.end(bytes);
      });
      radio.listen(0, '127.0.0.1');
      await once(radio, 'listening');
      provider = await startFakeProvider({
        paths: {
          '/list.m3u': ['#EXTM3U', '#EXTINF:-1 group-title="Radio",Jazz Radio', `http://127.0.0.1:${radio.address().port}/radio.ts`, ''].join('\n'),
        },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, playerEngine: 'sidecar', mpvParams: '--vo=null\n--ao=pulse' }),
        env: { PULSE_SERVER: pulse.address },
      });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
      });
      await mkdir(shots, { recursive: true });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E radio', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
      const synced = await saveAndSyncSource(page, 'library', source);
      assert.equal(synced.success, true, `sync failed: ${synced.error}`);
      // The shell reads the stored sources as it starts: afresh, it knows the one saved here.
      await page.reload();
      await waitForShell(page);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => radio && new Promise((r) => radio.close(r)), () => pulse?.stop(),
      () => folder && rm(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 })),
  );

  test('the preview pane draws moving bars from the recorded sound', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The frames the desktop sends, counted with their loudest band.
    await page.evaluate(() => {
      window.__spectrum = [];
      const internals = window.__SHELL_INTERNALS__;
      return internals.invoke('plugin:event|listen', {
        event: 'audio-spectrum-data',
        target: { kind: 'Any' },
        handler: internals.transformCallback((event) => {
          const bins = event.payload.bins;
          window.__spectrum.push(bins.indexOf(Math.max(...bins)));
        }),
      });
    });
    await page.locator('.nav-button[data-view="guide"]').click();
    const cell = page.locator('.guide-channel-cell', { hasText: 'Jazz Radio' });
    await cell.waitFor({ timeout: 30_000 });
    await cell.click();
    const canvas = page.locator('.guide-preview-video .zelmo-audio-visualizer.compact-visualizer canvas');
    await canvas.waitFor({ timeout: 60_000 });
    // Real frames, whose loudest band holds 1 kHz.
    await page.waitForFunction(() => window.__spectrum.length >= 30, null, { timeout: 30_000 });
    const peaks = await page.evaluate(() => window.__spectrum.slice(-20));
    assert.ok(peaks.every((band) => band === 36), `the loudest bands were ${peaks.join(', ')}`);
    assert.equal(await page.locator('.guide-preview-video .zelmo-visualizer-name').textContent(), 'Jazz Radio');

    const first = await canvas.screenshot();
    await sleep(400);
    const second = await canvas.screenshot();
    assert.ok(!first.equals(second), 'the bars did not move');
    await page.screenshot({ path: join(shots, 'radio-preview.png') });

    // The compact picker switches the mode; "off" keeps the picker.
    await page.getByRole('button', { name: 'Circular Spectrum' }).click();
    await page.locator('.guide-preview-video .zelmo-audio-visualizer.mode-circular canvas').waitFor();
    await sleep(300);
    await page.screenshot({ path: join(shots, 'radio-preview-circular.png') });
    await page.getByRole('button', { name: 'Visualizer off' }).click();
    await page.locator('.guide-preview-video .zelmo-audio-visualizer.mode-off').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Spectrum Bars' }).count(), 1);
    assert.equal(await page.evaluate(() => window.localStorage.getItem('zelmo_audio_visualizer_mode')), 'off');
    await page.getByRole('button', { name: 'Spectrum Bars' }).click();
    await page.locator('.guide-preview-video .zelmo-audio-visualizer.mode-spectrum canvas').waitFor();
  });

  test('with the guide closed the visualiser fills the window, with the channel’s card', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmo:navigate-view', { detail: { view: 'none' } })));
    const full = page.locator('.zelmo-audio-visualizer.zelmo-visualizer-fill');
    await full.waitFor({ timeout: 20_000 });
    assert.equal(await full.locator('.zelmo-visualizer-name').textContent(), 'Jazz Radio');
    // The channel's category id is the source's ("e2e_Radio"): no name a user reads.
    assert.equal(await full.locator('.zelmo-visualizer-group').count(), 0);
    const first = await full.locator('canvas').screenshot();
    await sleep(400);
    assert.ok(!first.equals(await full.locator('canvas').screenshot()), 'the bars did not move');
    await page.screenshot({ path: join(shots, 'radio-full-window.png') });
  });
});
