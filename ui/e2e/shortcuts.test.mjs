// The shell's keys, wheel and double click in the real desktop (test bridge)
// with real mpv: the desktop pushes at start, a key typed in the search box
// against the same key on the channel list, rebinding in Settings >
// Shortcuts and its reset question, the shortcuts overlay, and the wheel and
// the double click over a playing channel.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openPage, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'shortcuts');

// 16x16 pixels at 25 frames a second, every byte printable (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

describe('the shell shortcuts', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(60) };
      provider = await startFakeProvider({});
      await provider.setScript({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [100, 101, 102].map((id, i) => ({ num: i + 1, name: `Channel ${id}`, stream_type: 'live', stream_id: id, category_id: '1' })) },
            },
          },
        },
        paths: { '/live/lena/live/100.ts': video },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, overlayAutohideTimer: 600, minimizeToTray: false, launchOnStartup: false }),
        env: { ZELMO_TRACE_BRIDGE: '1' },
      });
      browser = await launchBrowser();
      ({ page } = await openPage(browser, desktop));
      page.on('pageerror', (error) => pageErrors.push(String(error)));
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  const storedShortcuts = () => page.evaluate(async () => (await window.storage.getSettings()).data.shortcuts);
  const guideShows = () => page.locator('.app.active-view-guide').count().then((n) => n === 1);
  const waitForGuide = (shown) => page.waitForFunction((want) => (document.querySelector('.app.active-view-guide') !== null) === want, shown, { timeout: 15_000 });

  test('at start the tray, autostart and icon choices reach the desktop once each', { timeout: STEP_TIMEOUT_MS }, async () => {
    const commands = ['set_minimize_to_tray', 'set_launch_at_startup', 'set_app_icon'];
    const count = (command) => desktop.stderr().split('\n').filter((line) => line.trim() === `[Bridge] main: ${command}`).length;
    const until = Date.now() + 30_000;
    while (commands.some((command) => count(command) === 0) && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(commands.map(count), [1, 1, 1], desktop.stderr().slice(-4000));
  });

  test('"g" typed in the search box is a letter; on the channel list it toggles the guide', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(async (url) => {
      await window.storage.saveSource({ id: 'lena', name: 'Lena TV', type: 'xtream', url, username: 'lena', password: 'live', enabled: true });
    }, provider.url);
    // The page notes when the sync's status line first shows: the sync of the new source starts only after the
    // shell's own start-up reads, so a line not there yet is no sync that ended.
    await page.addInitScript(() => {
      window.__syncShown = false;
      new MutationObserver(() => {
        if (document.querySelector('.home-sync-status[role="status"]') !== null) window.__syncShown = true;
      }).observe(document, { childList: true, subtree: true, attributes: true });
    });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.waitForFunction(() => window.__syncShown === true, null, { timeout: 90_000 });
    await page.locator('.home-sync-status[role="status"]').waitFor({ state: 'detached', timeout: 90_000 });
    const search = page.getByPlaceholder('Search Channels & EPG');
    await search.click();
    await page.keyboard.press('g');
    assert.equal(await search.inputValue(), 'g');
    // The search itself opened the guide; the letter did not close it again.
    await waitForGuide(true);
    await page.getByRole('button', { name: 'Clear search' }).click();
    const row = page.locator('.guide-channel-cell').first();
    await row.waitFor({ timeout: 60_000 });
    await row.focus();
    await page.keyboard.press('g');
    await waitForGuide(false);
    await page.locator('body').focus();
    await page.keyboard.press('g');
    await waitForGuide(true);
    await page.screenshot({ path: join(shots, 'guide-by-key.png') });
    await page.keyboard.press('g');
    await waitForGuide(false);
  });

  test('the editor rebinds Toggle Guide to "h", and "Reset to Defaults" asks first', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar').getByRole('button', { name: 'Settings' }).click();
    await page.locator('.settings-sidebar').getByRole('button', { name: 'Shortcuts', exact: true }).click();
    const editor = page.getByRole('region', { name: 'Keyboard Shortcuts' });
    const guideKey = editor.getByRole('button', { name: 'Toggle Guide' });
    assert.equal(await guideKey.textContent(), 'G');
    await guideKey.click();
    assert.equal(await guideKey.textContent(), 'Press a key or mouse button...');
    await page.screenshot({ path: join(shots, 'editor-listening.png') });
    await page.keyboard.press('h');
    await page.waitForFunction(() => document.querySelector('[data-action="toggleGuide"] button')?.textContent === 'H');
    await page.waitForFunction(async () => JSON.stringify((await window.storage.getSettings()).data.shortcuts) === '{"toggleGuide":"h"}', null, { timeout: 10_000 });
    assert.deepEqual(await storedShortcuts(), { toggleGuide: 'h' });
    await page.screenshot({ path: join(shots, 'editor.png') });

    await editor.getByRole('button', { name: 'Reset to Defaults' }).click();
    const question = page.getByRole('alertdialog', { name: 'Reset Shortcuts' });
    await question.waitFor();
    assert.match(await question.textContent(), /Are you sure you want to reset all keyboard shortcuts to their default values\?/);
    await page.screenshot({ path: join(shots, 'reset-question.png') });
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    assert.deepEqual(await storedShortcuts(), { toggleGuide: 'h' });

    await page.keyboard.press('Escape');
    await page.locator('.settings-panel').waitFor({ state: 'detached' });
    await page.locator('body').focus();
    await page.keyboard.press('h');
    await waitForGuide(true);
    await page.keyboard.press('g');
    assert.equal(await guideShows(), true, 'the old key no longer toggles the guide');
    await page.keyboard.press('h');
    await waitForGuide(false);
  });

  test('"/" opens the shortcuts overlay with the rebound key, and Escape closes only it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.keyboard.press('/');
    const overlay = page.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    await overlay.waitFor();
    assert.equal(await overlay.locator('[data-action="toggleGuide"] .key-badge').textContent(), 'H');
    await page.screenshot({ path: join(shots, 'overlay.png') });
    await page.keyboard.press('Escape');
    await overlay.waitFor({ state: 'detached' });
  });

  test('over a playing channel the wheel changes the volume by 5 and a double click asks for full screen', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: 'lena_100' } })));
    await page.waitForFunction(
      () => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' }).then((p) => String(p).includes('/100'), () => false),
      null,
      { timeout: 30_000, polling: 200 },
    );
    await page.mouse.move(800, 500);
    const start = Number(await property('volume'));
    await page.mouse.wheel(0, 120);
    await page.waitForFunction((want) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'volume' }).then((v) => Number(v) === want), start - 5, { timeout: 10_000, polling: 100 });
    await page.mouse.wheel(0, -120);
    await page.waitForFunction((want) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'volume' }).then((v) => Number(v) === want), start, { timeout: 10_000, polling: 100 });
    await page.screenshot({ path: join(shots, 'playing.png') });
    // The test bridge has no window of its own: the page's window answers come from a stand-in that goes full
    // screen when the page asks it to, and every such request is kept.
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__fullscreen = false;
      window.__fullscreenAsks = [];
      internals.invoke = (cmd, args, options) => {
        if (cmd === 'plugin:window|is_fullscreen') return Promise.resolve(window.__fullscreen);
        if (cmd === 'plugin:window|is_maximized') return Promise.resolve(false);
        if (cmd === 'mpv_toggle_fullscreen' || cmd === 'plugin:window|set_fullscreen') {
          window.__fullscreenAsks.push(cmd);
          window.__fullscreen = cmd === 'mpv_toggle_fullscreen' ? !window.__fullscreen : args.value === true;
          return Promise.resolve(null);
        }
        return invoke(cmd, args, options);
      };
    });
    await page.mouse.dblclick(800, 450);
    await page.waitForFunction(() => window.__fullscreen === true, null, { timeout: 10_000 });
    // Escape in full screen leaves it (and only it: the view stays).
    await page.locator('body').focus();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__fullscreen === false, null, { timeout: 10_000 });
    assert.equal(await page.evaluate(() => window.__fullscreenAsks.length), 2);
    assert.deepEqual(pageErrors, []);
  });
});
