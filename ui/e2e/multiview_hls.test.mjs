// The multiview's in-page engine in the real desktop (test bridge): a live
// HLS stream made by ffmpeg, served on 127.0.0.1 without CORS headers, plays
// in a viewer through the loader that fetches over the desktop's HTTP client
// (the page itself never asks the stream's port); the channel's `.ts` link
// plays the `.m3u8` of the same path; stopping the viewer while a segment is
// under way ends that transfer. Screenshot at 1600x1000 in
// test-results/multiview_hls/.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'multiview_hls');
const VIEW = { width: 1600, height: 1000 };

// A live HLS of one colour, written by ffmpeg into a folder and served from
// it with no CORS headers. A segment request can be held open to see it end.
async function liveHls() {
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-hls-'));
  const maker = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i', 'color=c=0x00ff00:size=320x180:rate=25',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-g', '25', '-f', 'hls', '-hls_time', '1', '-hls_list_size', '6',
    '-hls_flags', 'delete_segments', join(folder, 'green.m3u8')], { stdio: 'ignore' });
  const requests = [];
  let holdNextSegment = false;
  const held = [];
  const server = createServer(async (request, response) => {
    const path = (request.url ?? '').split('?')[0];
    requests.push(path);
    const name = /^\/live\/([\w.]+)$/.exec(path)?.[1];
    if (name === undefined || !/^green(\d*)\.(m3u8|ts)$/.test(name) || name === 'green.ts') {
      response.writeHead(404).end();
      return;
    }
    if (name.endsWith('.ts') && holdNextSegment) {
      holdNextSegment = false;
      const entry = { closed: false };
      held.push(entry);
      request.on('close', () => (entry.closed = true));
      return;
    }
    try {
      const body = await readFile(join(folder, name));
      response.writeHead(200, { 'Content-Type': name.endsWith('.ts') ? 'video/mp2t' : 'application/vnd.apple.mpegurl' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const port = server.address().port;
  await untilTrue('the first playlist', async () => (await readFile(join(folder, 'green.m3u8'), 'utf8').catch(() => '')).includes('.ts'), 30_000);
  return {
    port,
    channelUrl: `http://127.0.0.1:${port}/live/green.ts`,
    requests,
    holdNextSegment: () => (holdNextSegment = true),
    held,
    stop: async () => {
      maker.kill('SIGKILL');
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
      await rm(folder, { recursive: true, force: true });
    },
  };
}

describe('the in-page multiview engine', () => {
  let stream;
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];
  const pageRequests = [];

  before(async () => {
    stream = await liveHls();
    const list = ['#EXTM3U', '#EXTINF:-1 group-title="Live",Green', stream.channelUrl].join('\n');
    provider = await startFakeProvider({ paths: { '/hls.m3u': `${list}\n` } });
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
    browser = await launchBrowser();
    const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoMultiviewHls');
    page = await openPageWithScript(browser, desktop, script, { viewport: VIEW, pageErrors });
    page.on('request', (request) => pageRequests.push(request.url()));
    await openLibrary(page, 'zelmoMultiviewHls');
    await mkdir(shots, { recursive: true });
    const source = { id: 'hls', name: 'HLS list', type: 'm3u', url: `${provider.url}/hls.m3u`, enabled: true };
    assert.deepEqual(await saveAndSyncSource(page, 'zelmoMultiviewHls', source), { success: true });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__commands = [];
      internals.invoke = (cmd, args, options) => {
        window.__commands.push(cmd);
        return invoke(cmd, args, options);
      };
    });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => stream?.stop()));

  test('a viewer plays the live stream through the desktop, asking for the playlist of its .ts link', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-layout').click();
    const menu = page.locator('.mv-layout-menu');
    assert.equal(await menu.locator('.mv-engine-pill.current').textContent(), 'HLS');
    await menu.locator('.mv-layout-option[data-layout="sbs"]').click();
    await page.locator('.nav-button[data-view="guide"]').click();
    const sidebar = page.locator('.category-sidebar');
    const sourceRow = sidebar.locator('.sidebar-source', { hasText: 'HLS list' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar.locator('.sidebar-category', { hasText: /^Live\d+$/ }).click();
    const cell = page.locator('.guide-grid .guide-channel-cell', { hasText: 'Green' }).first();
    await cell.waitFor({ timeout: 30_000 });
    await cell.click({ button: 'right' });
    await page.locator('.channel-context-menu').getByRole('menuitem', { name: 'Send to Viewer 2' }).click();
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.mv-frames-sbs').waitFor();
    const video = page.locator('.mv-slot-wrapper[data-slot="2"] video');
    await video.waitFor();
    const first = await untilTrue('the viewer plays', async () => (await video.evaluate((element) => element.currentTime)) > 0.5, 60_000).then(() => video.evaluate((element) => element.currentTime));
    await page.waitForTimeout(2000);
    assert.ok((await video.evaluate((element) => element.currentTime)) > first, 'the time advances');
    assert.ok(stream.requests.includes('/live/green.m3u8'), `playlist asked for: ${stream.requests.slice(0, 5)}`);
    assert.ok(!stream.requests.includes('/live/green.ts'), 'the .ts link itself is not asked for');
    assert.ok(stream.requests.some((path) => /^\/live\/green\d+\.ts$/.test(path)), 'segments asked for');
    assert.deepEqual(pageRequests.filter((url) => url.includes(`:${stream.port}/`)), [], 'the page never reaches the stream itself');
    await page.screenshot({ path: join(shots, 'hls-sbs.png') });
  });

  test('stopping the viewer ends the segment transfer under way', { timeout: STEP_TIMEOUT_MS }, async () => {
    stream.holdNextSegment();
    await untilTrue('a segment is held', async () => stream.held.length > 0, 30_000);
    await page.locator('.mv-slot-wrapper[data-slot="2"] .mv-cell').hover();
    await page.locator('.mv-slot-wrapper[data-slot="2"] button[aria-label="Stop / Clear Slot"]').click();
    await untilTrue('the held transfer ends', async () => stream.held[0].closed, 15_000);
    assert.ok(await page.evaluate(() => window.__commands.some((cmd) => cmd.includes('fetch_cancel'))), 'the page cancelled its request');
    assert.deepEqual(pageErrors, []);
  });
});
