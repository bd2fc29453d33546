// The multiview screen in the real desktop (test bridge) with real canvas
// slots: an M3U list of four channels, each an endless stream of one colour
// made live by ffmpeg on 127.0.0.1. The title bar's picker chooses the 2x2
// grid; the guide plays one channel and sends the three others to the
// viewers, whose canvases show their colours over the guide's preview cells;
// a message too short to be a frame is acknowledged and not painted; a click
// on a viewer swaps it with the main player; a reloaded page leaves no
// viewer reading its stream. Screenshots at 1600x1000 in
// test-results/multiview_screen/.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'multiview_screen');
const VIEW = { width: 1600, height: 1000 };
const COLOURS = {
  Red: [255, 0, 0],
  Green: [0, 255, 0],
  Blue: [0, 0, 255],
  Yellow: [255, 255, 0],
};
const hex = ([r, g, b]) => `0x${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// One endless MPEG-TS of a single colour per request, per channel path; it
// counts the requests of each colour still being read.
async function colourStreams() {
  const open = Object.fromEntries(Object.keys(COLOURS).map((name) => [name, 0]));
  const server = createServer((request, response) => {
    const name = /^\/live\/(\w+)\.ts$/.exec(request.url ?? '')?.[1];
    if (name === undefined || !(name in COLOURS)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'video/mp2t' });
    open[name] += 1;
    const maker = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i',
      `color=c=${hex(COLOURS[name])}:size=320x180:rate=25`, '-c:v', 'mpeg2video', '-g', '25', '-f', 'mpegts', 'pipe:1'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
    maker.stdout.pipe(response);
    response.on('close', () => {
      open[name] -= 1;
      maker.kill('SIGKILL');
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    url: (name) => `${base}/live/${name}.ts`,
    openReads: (name) => open[name],
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

describe('the multiview screen', () => {
  let streams;
  let provider;
  let desktop;
  let browser;
  let page;
  let script;
  const pageErrors = [];

  // Every command the page sends is recorded, with the channel each canvas slot was started on.
  const recordCommands = () =>
    page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__commands = [];
      window.__slotChannels = {};
      internals.invoke = (cmd, args, options) => {
        window.__commands.push([cmd, cmd === 'multiview_canvas_start' ? { ...args, channel: args.channel?.id } : args]);
        if (cmd === 'multiview_canvas_start') window.__slotChannels[args.slotId] = args.channel?.id;
        return invoke(cmd, args, options);
      };
    });
  const commands = (name) => page.evaluate((cmd) => window.__commands.filter(([c]) => c === cmd).map(([, args]) => args), name);

  // The centre pixel of a viewer's canvas.
  const centre = (slot) =>
    page.evaluate((id) => {
      const canvas = document.querySelector(`.mv-slot-wrapper[data-slot="${id}"] canvas`);
      if (canvas === null || canvas.width === 0) return null;
      const pixel = canvas.getContext('2d').getImageData(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2), 1, 1).data;
      return [pixel[0], pixel[1], pixel[2]];
    }, slot);
  const near = (pixel, colour) => pixel !== null && pixel.every((value, i) => Math.abs(value - colour[i]) <= 16);
  async function waitForColour(slot, name) {
    const until = Date.now() + 60_000;
    let pixel = null;
    while (Date.now() < until) {
      pixel = await centre(slot);
      if (near(pixel, COLOURS[name])) return;
      await new Promise((r) => setTimeout(r, 200));
    }
    assert.fail(`viewer ${slot} shows ${JSON.stringify(pixel)}, not ${name}`);
  }

  const sidebar = () => page.locator('.category-sidebar');
  const cell = (name) => page.locator('.guide-grid .guide-channel-cell', { hasText: name }).first();

  before(async () => {
    streams = await colourStreams();
    const list = ['#EXTM3U', ...Object.keys(COLOURS).flatMap((name) => [`#EXTINF:-1 group-title="Colours",${name}`, streams.url(name)])].join('\n');
    provider = await startFakeProvider({ paths: { '/colours.m3u': `${list}\n` } });
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
    browser = await launchBrowser();
    script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoMultiview');
    page = await openPageWithScript(browser, desktop, script, { viewport: VIEW, pageErrors });
    await openLibrary(page, 'zelmoMultiview');
    await mkdir(shots, { recursive: true });
    const source = { id: 'mv', name: 'Colour list', type: 'm3u', url: `${provider.url}/colours.m3u`, enabled: true };
    assert.deepEqual(await saveAndSyncSource(page, 'zelmoMultiview', source), { success: true });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await recordCommands();
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => streams?.stop()));

  test('the picker chooses the 2x2 grid; the guide fills its viewers, each painting its own colour in the preview cells', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-layout').click();
    const menu = page.locator('.mv-layout-menu');
    await menu.getByText('View Layout').waitFor();
    assert.deepEqual(await menu.locator('.mv-engine-pill').allTextContents(), ['MPV', 'HLS']);
    // A fresh install starts on the in-page engine; these viewers are the desktop's canvas slots.
    assert.equal(await menu.locator('.mv-engine-pill.current').textContent(), 'HLS');
    await menu.locator('.mv-engine-pill', { hasText: 'MPV' }).click();
    await menu.locator('.mv-engine-pill.current', { hasText: 'MPV' }).waitFor();
    assert.deepEqual(await menu.locator('.mv-layout-name').allTextContents(), ['Main View', 'Picture in Picture', 'Side by Side', 'Big + Bottom Bar', '2×2 Grid']);
    await page.screenshot({ path: join(shots, 'layout-picker.png') });
    await menu.locator('.mv-layout-option[data-layout="2x2"]').click();
    await menu.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.title-bar-layout').getAttribute('title'), 'Layout: 2×2 Grid');

    await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = sidebar().locator('.sidebar-source', { hasText: 'Colour list' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar().locator('.sidebar-category', { hasText: /^Colours\d+$/ }).click();
    await cell('Red').waitFor({ timeout: 30_000 });
    await cell('Red').click();
    await page.waitForFunction((url) => window.__commands.some(([c, a]) => c === 'mpv_load' && a.url === url), streams.url('Red'), { timeout: 30_000 });
    for (const [slot, name] of [[2, 'Green'], [3, 'Blue'], [4, 'Yellow']]) {
      await cell(name).click({ button: 'right' });
      const channelMenu = page.locator('.channel-context-menu');
      await channelMenu.getByRole('menuitem', { name: `Send to Viewer ${slot}` }).click();
      await channelMenu.waitFor({ state: 'detached' });
    }
    for (const [slot, name] of [[2, 'Green'], [3, 'Blue'], [4, 'Yellow']]) await waitForColour(slot, name);
    const starts = await commands('multiview_canvas_start');
    assert.deepEqual(starts.map((args) => [args.slotId, args.url]), [[2, streams.url('Green')], [3, streams.url('Blue')], [4, streams.url('Yellow')]]);
    // Each viewer lies exactly over its cell of the guide's preview.
    for (const slot of [2, 3, 4]) {
      const [wrapper, placeholder] = await page.evaluate((id) => [
        document.querySelector(`.mv-slot-wrapper[data-slot="${id}"]`).getBoundingClientRect().toJSON(),
        document.getElementById(`epg-slot-container-${id}`).getBoundingClientRect().toJSON(),
      ], slot);
      for (const side of ['left', 'top', 'width', 'height']) assert.ok(Math.abs(wrapper[side] - placeholder[side]) < 1, `viewer ${slot} ${side}: ${wrapper[side]} against ${placeholder[side]}`);
    }
    await page.screenshot({ path: join(shots, 'guide-2x2.png') });
  });

  test('a message of 7 bytes is acknowledged and not painted', { timeout: STEP_TIMEOUT_MS }, async () => {
    const id = await page.evaluate(() => window.__slotChannels[3]);
    const before = await centre(3);
    const held = [];
    let sent = false;
    let acksAtSend = -1;
    const acks = async () => (await commands('multiview_canvas_ack')).filter((args) => args.slotId === 3).length;
    let firstPull;
    const pulled = new Promise((resolvePull) => (firstPull = resolvePull));
    const pattern = `**/__channel/${id}/next`;
    // Once the handler has taken the frame before, the next pull gets the short message and later pulls wait.
    await page.route(pattern, async (route) => {
      if (sent) {
        held.push(route);
        return;
      }
      sent = true;
      firstPull();
      acksAtSend = await acks();
      await route.fulfill({ status: 200, contentType: 'application/octet-stream', body: Buffer.from([1, 2, 3, 4, 5, 6, 7]) });
    });
    await pulled;
    await page.waitForFunction(([count]) => window.__commands.filter(([c, a]) => c === 'multiview_canvas_ack' && a.slotId === 3).length > count, [acksAtSend], { timeout: 10_000 });
    await page.waitForTimeout(300);
    assert.equal(await acks(), acksAtSend + 1, 'one ack for the one message');
    assert.deepEqual(await centre(3), before, 'nothing painted');
    assert.deepEqual(await page.evaluate(() => { const c = document.querySelector('.mv-slot-wrapper[data-slot="3"] canvas'); return [c.width > 0, c.height > 0]; }), [true, true]);
    await page.unroute(pattern);
    for (const route of held) await route.continue().catch(() => undefined);
    await waitForColour(3, 'Blue');
  });

  test('the full player view lays out the grid; a click on a viewer swaps it with the main player', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.mv-frames-2x2').waitFor();
    for (const slot of [2, 3, 4]) await waitForColour(slot, ['Green', 'Blue', 'Yellow'][slot - 2]);
    const main = await page.locator('.layout-mpv-placeholder').boundingBox();
    assert.ok(Math.abs(main.width - (VIEW.width - 2) / 2) <= 1 && main.x === 0, `the main placeholder is the top-left cell: ${JSON.stringify(main)}`);
    const placed = await commands('mpv_set_geometry');
    assert.deepEqual(placed.at(-1), { x: 0, y: Math.round(main.y), width: Math.round(main.width), height: Math.round(main.height) });
    // The viewers grew with their cells: the frames come at the new size.
    await page.waitForFunction(() => [...document.querySelectorAll('.mv-slot-wrapper canvas')].every((canvas) => Math.abs(canvas.width - canvas.getBoundingClientRect().width) <= 2), undefined, { timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'full-2x2.png') });

    const loads = (await commands('mpv_load')).length;
    await page.locator('.mv-slot-wrapper[data-slot="2"] .mv-cell').click({ position: { x: 200, y: 60 } });
    await page.waitForFunction(([count, url]) => window.__commands.filter(([c]) => c === 'mpv_load').slice(count).some(([, a]) => a.url === url), [loads, streams.url('Green')], { timeout: 30_000 });
    // The main player's channel moved into the viewer.
    await waitForColour(2, 'Red');
    assert.equal(await page.locator('.mv-main-name').textContent(), 'Green');
    await page.screenshot({ path: join(shots, 'after-swap.png') });
  });

  test('a reloaded page leaves no viewer reading its stream', { timeout: STEP_TIMEOUT_MS }, async () => {
    for (const name of ['Red', 'Blue', 'Yellow']) assert.equal(streams.openReads(name), 1, `${name} is read by its viewer`);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    const until = Date.now() + 30_000;
    const reading = () => ['Red', 'Blue', 'Yellow'].filter((name) => streams.openReads(name) > 0);
    while (reading().length > 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(reading(), []);
    // The old slot ids are unknown now: a stop answers as it does for any slot that is not there.
    for (const slotId of [2, 3, 4, 9]) {
      assert.equal(await page.evaluate((id) => window.__SHELL_INTERNALS__.invoke('multiview_canvas_stop', { slotId: id }), slotId), null);
    }
    assert.deepEqual(pageErrors, []);
  });

  test('picture in picture, side by side and the bottom bar lay out the main player and the viewers', { timeout: STEP_TIMEOUT_MS }, async () => {
    await recordCommands();
    const choose = async (layout) => {
      await page.locator('.title-bar-layout').click();
      await page.locator(`.mv-layout-option[data-layout="${layout}"]`).click();
    };
    await choose('pip');
    await page.locator('.nav-button[data-view="guide"]').click();
    await cell('Blue').waitFor({ timeout: 30_000 });
    await cell('Blue').click({ button: 'right' });
    const items = await page.locator('.channel-context-menu').getByRole('menuitem').allTextContents();
    assert.ok(items.some((text) => text.includes('Send to Viewer 2')) && !items.some((text) => text.includes('Send to Viewer 3')), 'pip offers viewer 2 only');
    await page.locator('.channel-context-menu').getByRole('menuitem', { name: 'Send to Viewer 2' }).click();
    await waitForColour(2, 'Blue');
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.mv-pip-frame').waitFor();
    await waitForColour(2, 'Blue');
    const frame = await page.locator('.mv-pip-frame').boundingBox();
    assert.deepEqual([frame.width, frame.height, VIEW.width - (frame.x + frame.width), VIEW.height - (frame.y + frame.height)], [480, 306, 12, 124]);
    await page.screenshot({ path: join(shots, 'full-pip.png') });
    await choose('sbs');
    await page.locator('.mv-frames-sbs').waitFor();
    await waitForColour(2, 'Blue');
    const [main, side] = await Promise.all([page.locator('.layout-mpv-placeholder').boundingBox(), page.locator('#multiview-slot-container-2').boundingBox()]);
    assert.ok(Math.abs(main.width / main.height - 16 / 9) < 0.02 && Math.abs(side.x - (main.x + main.width) - 2) < 1, `two 16:9 halves 2 px apart: ${JSON.stringify([main, side])}`);
    await page.screenshot({ path: join(shots, 'full-sbs.png') });
    await choose('bigbottom');
    await page.locator('.mv-frames-bigbottom').waitFor();
    await waitForColour(2, 'Blue');
    const bar = await page.locator('#multiview-slot-container-3').boundingBox();
    assert.equal(Math.round(bar.height), Math.floor((Math.floor((VIEW.width - 4) / 3) * 9) / 16));
    await page.screenshot({ path: join(shots, 'full-bigbottom.png') });
    await choose('main');
    await page.locator('.mv-overlay').waitFor({ state: 'detached' });
    assert.deepEqual((await commands('multiview_canvas_stop_all')).length, 1);
    assert.deepEqual(pageErrors, []);
  });
});
