// Playing synced channels in the real desktop over its test bridge: the fake
// provider serves a playlist and a small video (an all-text YUV4MPEG2 clip),
// the desktop's embedded mpv plays it without picture or sound, and the
// page's player chrome follows the player's events. No channel list screen
// exists yet, so a channel is played the way the shell's inputs ask for one:
// the page event naming its stream id.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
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
} from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to test-results/playback.
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'playback');
const NOT_MANAGED = /^state not managed/;
const USER_AGENT = 'E2E-Box/1.0';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// 16x16 pixels, 25 frames a second, every byte a printable letter so the
// clip travels as the text body of the fake provider's script (one request
// of at most 1 MB, so two clips of 25 seconds).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

function playlist(url) {
  return [
    '#EXTM3U',
    `#EXTINF:-1 tvg-id="good.uk" tvg-logo="${url}/logo.svg" group-title="News",Good News`,
    `${url}/live/good.ts`,
    '#EXTINF:-1 tvg-id="moved.uk" group-title="News",Moved News',
    `${url}/live/moved.ts`,
    `#EXTINF:-1 tvg-id="slow.uk" tvg-logo="${url}/logo.svg" group-title="News",Slow News`,
    `${url}/live/slow.ts`,
    `#EXTINF:-1 tvg-id="gone.uk" tvg-logo="${url}/logo.svg" group-title="News",Gone News`,
    `${url}/live/gone.ts`,
    '',
  ].join('\n');
}

// A channel logo: a blue tile with a white "N".
const LOGO = {
  headers: { 'Content-Type': 'image/svg+xml' },
  body:
    '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">' +
    '<rect width="96" height="96" rx="18" fill="#1d4ed8"/>' +
    '<text x="48" y="66" font-family="sans-serif" font-size="52" font-weight="700" fill="#fff" text-anchor="middle">N</text></svg>',
};

describe('playing synced channels', () => {
  let desktop;
  let browser;
  let provider;
  let page;
  const channels = new Map();
  let script;
  let video;

  // Which step of the set-up is running, for a set-up that runs out of time.
  const step = (name) => process.stderr.write(`[playback set-up] ${name}\n`);

  before(
    async () => {
      step('fake provider');
      provider = await startFakeProvider({});
      video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      // "moved" is gone as MPEG-TS (404) and served as HLS's address instead;
      // "slow" answers after seconds; "gone" is gone in every form.
      script = {
        paths: {
          '/list.m3u': playlist(provider.url),
          '/logo.svg': LOGO,
          '/live/good.ts': video,
          '/live/moved.m3u8': video,
          '/live/slow.ts': { ...video, delayMs: 4000 },
          '/live/gone.ts': { status: 404 },
          '/live/gone.m3u8': { status: 404 },
          '/live/gone.m3u': { status: 404 },
        },
      };
      await provider.setScript(script);
      step('desktop');
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
        viewport: { width: 1600, height: 1000 },
      });
      await mkdir(shots, { recursive: true });
      step('library');
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true, user_agent: USER_AGENT };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      step('sync');
      for (let attempt = 0; ; attempt++) {
        const answer = await page.evaluate((args) =>
          window.__SHELL_INTERNALS__.invoke('sync_m3u_source', args).then(
            () => null,
            (error) => String(error),
          ),
        { sourceId: source.id, url: source.url });
        if (answer === null) break;
        if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
        await sleep(100);
      }
      const rows = await page.evaluate(() => window.library.db.query('SELECT stream_id, name FROM channels'));
      for (const row of rows) channels.set(row.name, row.stream_id);
      assert.equal(channels.size, 4);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const property = (name) =>
    page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  const command = (cmd) => page.evaluate((c) => window.__SHELL_INTERNALS__.invoke(c, {}), cmd);
  const play = (name) =>
    page.evaluate(
      (streamId) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId } })),
      channels.get(name),
    );
  const chrome = () => page.locator('.player-chrome');
  // What lies over the video: the item loading (a status) or its error (an alert).
  const loading = () => page.getByRole('status').and(page.locator('.player-overlay'));
  const failure = () => page.getByRole('alert').and(page.locator('.player-overlay'));

  async function waitForProperty(name, wanted, what) {
    for (let i = 0; i < 200; i++) {
      if (wanted(await property(name).catch(() => null))) return;
      await sleep(100);
    }
    assert.fail(`the player never ${what}; its ${name} is ${await property(name).catch((e) => String(e))}`);
  }
  const waitForPath = (expected) => waitForProperty('path', (path) => path === expected, `opened ${expected}`);

  test('a synced channel plays with its source’s user agent', { timeout: STEP_TIMEOUT_MS }, async () => {
    await play('Good News');
    await waitForPath(`${provider.url}/live/good.ts`);
    assert.equal(await property('user-agent'), USER_AGENT);
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    assert.equal(await chrome().locator('.player-chrome-title').textContent(), 'Good News');
    await page.screenshot({ path: join(shots, 'chrome-playing.png') });
  });

  test('a channel whose address answers 404 plays from its next form', { timeout: STEP_TIMEOUT_MS }, async () => {
    await play('Moved News');
    await waitForPath(`${provider.url}/live/moved.m3u8`);
    await chrome().locator('.player-chrome-title', { hasText: 'Moved News' }).waitFor({ timeout: 20_000 });
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    assert.equal(await chrome().locator('.player-chrome-error').count(), 0);
  });

  test('a channel that loads is named with its logo where its picture will be', { timeout: STEP_TIMEOUT_MS }, async () => {
    await play('Slow News');
    await loading().getByRole('heading', { name: 'Slow News' }).waitFor({ timeout: 10_000 });
    assert.equal(await loading().getByText('Loading…').count(), 1);
    // Over the whole window below the title bar, the logo drawn.
    // Its box is read once it has settled in place (a loaded machine may take a frame or two).
    const box = await loading().evaluate((card) => {
      const rect = card.getBoundingClientRect();
      return { x: rect.x, y: rect.y, width: rect.width };
    }, undefined, { timeout: 10_000 });
    assert.deepEqual([box.x, box.y, box.width], [0, 44, 1600]);
    await page.waitForFunction(() => document.querySelector('.player-overlay img')?.naturalWidth > 0);
    await page.screenshot({ path: join(shots, 'loading.png') });
    // Once its playback starts the picture is the player's again.
    await waitForPath(`${provider.url}/live/slow.ts`);
    await loading().waitFor({ state: 'detached', timeout: 20_000 });
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
  });

  test('a channel whose stream is gone says so where the picture was, and Try again asks for it again', { timeout: STEP_TIMEOUT_MS }, async () => {
    await play('Good News');
    await chrome().locator('.player-chrome-title', { hasText: 'Good News' }).waitFor({ timeout: 20_000 });
    await loading().waitFor({ state: 'detached', timeout: 20_000 });
    await play('Gone News');
    await failure()
      .getByText('The stream was not found (404). The provider may have removed this channel.')
      .waitFor({ timeout: 30_000 });
    assert.equal(await failure().getByRole('heading', { name: 'Gone News' }).count(), 1);
    assert.equal(await chrome().locator('.player-chrome-title').textContent(), 'Gone News');
    // Said once, over the video, not again in the controls.
    assert.equal(await chrome().locator('.player-chrome-error').count(), 0);
    const retry = failure().getByRole('button', { name: 'Try again' });
    assert.equal(await retry.evaluate((button) => button === document.activeElement), true);
    await page.screenshot({ path: join(shots, 'error-404.png') });

    // The provider has the channel again: Try again (by its key) plays the same channel.
    await provider.setScript({ paths: { ...script.paths, '/live/gone.ts': video } });
    await page.keyboard.press('Enter');
    await waitForPath(`${provider.url}/live/gone.ts`);
    await failure().waitFor({ state: 'detached', timeout: 20_000 });
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    assert.equal(await chrome().locator('.player-chrome-title').textContent(), 'Gone News');
  });

  test('the chrome shows what the player reports', { timeout: STEP_TIMEOUT_MS }, async () => {
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    // The start's own play command has landed once the clip runs.
    await waitForProperty('time-pos', (seconds) => seconds > 1, 'ran the clip');
    // Paused and muted by the desktop directly: only the player's events can tell the page.
    await command('mpv_pause');
    await chrome().and(page.locator('[data-playing="false"]')).waitFor({ timeout: 10_000 });
    assert.equal(await chrome().locator('.player-chrome-play').textContent(), 'Play (Space)');
    await command('mpv_toggle_mute');
    await chrome().getByRole('button', { name: 'Unmute (M)' }).waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'chrome-paused-muted.png') });
    await command('mpv_resume');
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 10_000 });
    await chrome().locator('.player-chrome-stop').click();
    // At once, not when the player has answered.
    await chrome().waitFor({ state: 'detached', timeout: 1_000 });
    assert.equal(await page.locator('.player-overlay').count(), 0);
    await waitForProperty('idle-active', (idle) => idle === true, 'went idle');
  });

  test('over the guide the error lies on its preview pane, where the picture is drawn', { timeout: STEP_TIMEOUT_MS }, async () => {
    await provider.setScript(script);
    await page.locator('.nav-button[data-view="guide"]').click();
    const pane = page.locator('.guide-preview-video');
    await pane.waitFor();
    await play('Gone News');
    await failure().getByText('The stream was not found (404).', { exact: false }).waitFor({ timeout: 30_000 });
    // The pane settles over a few frames as the guide slides in.
    await page.waitForFunction(() => {
      const a = document.querySelector('.guide-preview-video')?.getBoundingClientRect();
      const b = document.querySelector('.player-overlay')?.getBoundingClientRect();
      return a && b && ['x', 'y', 'width', 'height'].every((side) => Math.abs(a[side] - b[side]) < 1);
    });
    await page.screenshot({ path: join(shots, 'error-over-guide-preview.png') });
    // Leaving the guide: the error covers the whole window's video again.
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.player-overlay-fill').waitFor({ timeout: 10_000 });
    await chrome().locator('.player-chrome-stop').click();
    await chrome().waitFor({ state: 'detached', timeout: 1_000 });
    assert.equal(await page.locator('.player-overlay').count(), 0);
  });

  test('a channel clicked in the guide is the first thing asked of the desktop, with its source’s user agent', { timeout: STEP_TIMEOUT_MS }, async () => {
    // Another agent in the player, so that only the click's load can set the source's.
    await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_set_property', { name: 'user-agent', value: 'Left/0' }));
    await page.locator('.nav-button[data-view="guide"]').click();
    const cell = page.locator('.guide-grid .guide-channel-cell', { hasText: 'Good News' });
    await cell.waitFor();
    // Every call the page makes from the click on, in order.
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__calls = null;
      document.addEventListener('click', () => (window.__calls ??= []), { capture: true, once: true });
      internals.invoke = (cmd, args, options) => {
        window.__calls?.push({ cmd, args });
        return invoke(cmd, args, options);
      };
    });
    await cell.click();
    await waitForPath(`${provider.url}/live/good.ts`);
    await chrome().locator('.player-chrome-title', { hasText: 'Good News' }).waitFor({ timeout: 20_000 });
    const calls = await page.evaluate(() => window.__calls);
    assert.deepEqual(calls[0], { cmd: 'mpv_load', args: { url: `${provider.url}/live/good.ts`, userAgent: USER_AGENT } });
    assert.equal(calls.filter((call) => call.cmd === 'mpv_load').length, 1);
    assert.equal(await property('user-agent'), USER_AGENT);
    await loading().waitFor({ state: 'detached', timeout: 20_000 });
    await chrome().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 20_000 });
    await page.locator('.nav-button[data-view="guide"]').click();
    await chrome().locator('.player-chrome-stop').click();
    await chrome().waitFor({ state: 'detached', timeout: 1_000 });
  });
});
