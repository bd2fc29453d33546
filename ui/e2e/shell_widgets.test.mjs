// The shell's widgets in the real desktop (test bridge) with real mpv: the
// home screen's sync status line while the first sync at start runs, its logo
// and widget panel, the widget bar over a playing live channel (never over a
// movie), its order kept over a reload, the right-click widget menu, and the
// title-bar search's history drop-down.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openPage, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const HOUR_MS = 3_600_000;
const CHANNELS = 12;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'shell_widgets');
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// 16x16 pixels at 25 frames a second, every byte printable (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

function guide(now) {
  const hour = Math.floor(now / HOUR_MS) * HOUR_MS;
  const programme = (start, stop, title) => `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(stop)}" channel="ch100.test"><title>${title}</title><desc>What the evening brings.</desc></programme>`;
  return ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>', '  <channel id="ch100.test"><display-name>Channel 100</display-name></channel>',
    programme(hour - HOUR_MS, hour + HOUR_MS, 'Morning Show'), programme(hour + HOUR_MS, hour + 2 * HOUR_MS, 'Evening News'), '</tv>', ''].join('\n');
}

describe('the shell widgets', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      const ids = Array.from({ length: CHANNELS }, (_, i) => 100 + i);
      // Only the channels the tests play answer with a picture.
      const paths = Object.fromEntries([100, 105].map((id) => [`/live/lena/live/${id}.ts`, video]));
      provider = await startFakeProvider({});
      await provider.setScript({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: {
                json: ids.map((id, i) => ({ num: i + 1, name: `Channel ${id}`, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: `ch${id}.test` })),
              },
            },
            xmltv: guide(Date.now()),
          },
        },
        paths: { ...paths, '/movie/clip.ts': video },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, overlayAutohideTimer: 600 }) });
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
  const playChannel = (id) => page.evaluate((streamId) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId } })), `lena_${id}`);
  const bar = () => page.locator('.widget-bar');
  async function waitForPath(fragment) {
    await page.waitForFunction(
      (f) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' }).then((p) => String(p).includes(f), () => false),
      fragment,
      { timeout: 30_000, polling: 200 },
    );
  }

  test('while the first sync at start runs, the home screen shows its status line under the logo', { timeout: STEP_TIMEOUT_MS }, async () => {
    // Every line the home screen shows, from the first one on.
    await page.addInitScript(() => {
      window.__syncLines = [];
      new MutationObserver(() => {
        const line = document.querySelector('.home-sync-text')?.textContent;
        if (line && window.__syncLines.at(-1) !== line) window.__syncLines.push(line);
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });
    await page.evaluate(async (url) => {
      await window.storage.saveSource({ id: 'lena', name: 'Lena TV', type: 'xtream', url, username: 'lena', password: 'live', enabled: true });
    }, provider.url);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    // The sync's lines follow each other quickly (the batch lines give way to the source's own progress, sooner
    // on a loaded machine): any of them naming the source is the running sync's status.
    const batchLine = /^(Syncing\.\.\. (VOD )?batch 1\/1: Lena TV|\[1\/1\] Lena TV: .+)$/;
    await page
      .waitForFunction((pattern) => window.__syncLines.some((line) => new RegExp(pattern).test(line)), batchLine.source, { timeout: 90_000, polling: 50 })
      .catch(async (error) => {
        throw new Error(`${error.message}; lines shown: ${JSON.stringify(await page.evaluate(() => window.__syncLines))}`);
      });
    await page.screenshot({ path: join(shots, 'home-syncing.png') });
    await page.locator('.home-sync-status[role="status"]').waitFor({ state: 'detached', timeout: 90_000 });
  });

  test('the home screen draws the logo and offers the widgets', { timeout: STEP_TIMEOUT_MS }, async () => {
    const icon = page.locator('.home-shell-icon');
    const box = await icon.boundingBox();
    assert.ok(box !== null && box.width > 0 && box.height > 0, JSON.stringify(box));
    const picture = (await page.screenshot({ clip: box })).toString('base64');
    const colours = await page.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      const seen = new Set();
      for (let i = 0; i < pixels.length; i += 4) seen.add(`${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`);
      return seen.size;
    }, picture);
    assert.ok(colours > 1, 'the logo is drawn, not only the background');
    const panel = page.locator('.home-widget-panel');
    await panel.getByRole('menuitem', { name: 'Recent Channels' }).waitFor();
    await panel.getByRole('menuitem', { name: 'Custom Group…' }).waitFor();
    await page.screenshot({ path: join(shots, 'home.png') });
  });

  test('a recent widget stored as "5" lists ten channels over the live picture, and a row plays its channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate((count) => {
      const entries = Array.from({ length: count }, (_, i) => ({ streamId: `lena_${100 + i}`, timestamp: Date.now() - i * 1000, channelName: `Channel ${100 + i}` }));
      localStorage.setItem('zelmo_recent_channels', JSON.stringify(entries));
      localStorage.setItem('recentOverlayWidget', '5');
    }, CHANNELS);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    assert.equal(await bar().count(), 0, 'no bar while nothing plays');
    await playChannel(100);
    await waitForPath('/100.ts');
    await page.mouse.move(800, 500);
    const recent = bar().getByRole('region', { name: 'Recent 10' });
    await recent.waitFor({ timeout: 30_000 });
    // Playing put channel 100 in front: ten rows, the list cut at ten.
    await page.waitForFunction(() => document.querySelectorAll('.widget-bar .widget-row').length === 10, undefined, { timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'widget-bar.png') });
    await recent.locator('.widget-row', { hasText: 'Channel 105' }).click();
    await waitForPath('/105.ts');
    await recent.locator('.widget-row.playing', { hasText: 'Channel 105' }).waitFor({ timeout: 10_000 });
  });

  test('no widget bar over a movie', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate((url) => window.dispatchEvent(new CustomEvent('zelmo:play-url', { detail: { url, title: 'Clip' } })), `${provider.url}/movie/clip.ts`);
    await waitForPath('/movie/clip.ts');
    await page.mouse.move(700, 400);
    await bar().waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('the widgets added on the home screen keep a move to the right over a reload', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => localStorage.removeItem('recentOverlayWidget'));
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    const panel = page.locator('.home-widget-panel');
    await panel.getByRole('menuitem', { name: 'Recent Channels' }).click();
    await panel.getByRole('menuitem', { name: 'What’s Next' }).click();
    await panel.getByRole('button', { name: 'Stop What’s Next' }).waitFor();
    await playChannel(100);
    await waitForPath('/100.ts');
    await page.mouse.move(800, 500);
    const widgets = bar().locator('.widget-title');
    await page.waitForFunction(() => document.querySelectorAll('.widget-bar .widget').length === 2, undefined, { timeout: 30_000 });
    assert.deepEqual(await widgets.allTextContents(), ['Recent 10', 'What’s Next']);
    await bar().locator('.widget').first().getByRole('button', { name: 'Move Right' }).click();
    assert.deepEqual(await widgets.allTextContents(), ['What’s Next', 'Recent 10']);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await playChannel(100);
    await waitForPath('/100.ts');
    await page.mouse.move(800, 500);
    await page.waitForFunction(() => document.querySelectorAll('.widget-bar .widget').length === 2, undefined, { timeout: 30_000 });
    assert.deepEqual(await widgets.allTextContents(), ['What’s Next', 'Recent 10']);
    const next = bar().getByRole('region', { name: 'What’s Next' });
    await next.getByText('Evening News').waitFor({ timeout: 20_000 });
    await page.screenshot({ path: join(shots, 'widget-order.png') });
  });

  test('a right click on the video opens the widget menu', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.mouse.click(800, 700, { button: 'right' });
    const menu = page.locator('.widget-menu');
    await menu.getByText('Active widgets').waitFor();
    await menu.getByRole('button', { name: 'Stop recent channels' }).waitFor();
    await page.screenshot({ path: join(shots, 'widget-menu.png') });
    await menu.getByRole('menuitem', { name: 'Custom group…' }).click();
    await menu.waitFor({ state: 'detached' });
    const picker = page.getByRole('dialog', { name: 'Add Custom Group Widget' });
    await picker.getByText('No custom groups yet.').waitFor();
    await picker.getByText('Create custom group in LiveTV categories sidebar, clicking the + at the top').waitFor();
    await page.screenshot({ path: join(shots, 'custom-group-picker.png') });
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
  });

  test('a search entered shows in the history drop-down; ✕ and "Clear search history" forget it', { timeout: STEP_TIMEOUT_MS }, async () => {
    const box = page.locator('#title-bar-search');
    for (const word of ['news', 'sport']) {
      await box.click();
      await box.fill(word);
      await box.press('Enter');
    }
    await page.locator('.nav-button[data-view="guide"]').click();
    await box.click();
    const history = page.locator('.search-history');
    await history.getByRole('option', { name: 'sport' }).waitFor();
    await history.getByRole('option', { name: 'news' }).waitFor();
    await page.screenshot({ path: join(shots, 'search-history.png') });
    await history.getByRole('button', { name: 'Remove news' }).click();
    await history.getByRole('option', { name: 'news' }).waitFor({ state: 'detached' });
    await history.getByRole('button', { name: 'Clear search history' }).click();
    await history.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('search-history-titlebar')), '[]');
  });
});
