// The multiview's frames reach a page of the test bridge through the page's
// Channel: raw RGBA messages, one per ack, in order; a reloaded page's slots
// stop and let go of the stream they were reading.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;

// An endless red MPEG-TS made live by ffmpeg for each request, on 127.0.0.1;
// it counts the requests still being read.
async function liveRedStream() {
  let open = 0;
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'video/mp2t' });
    open += 1;
    const maker = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i',
      'color=c=red:size=320x240:rate=25', '-c:v', 'mpeg2video', '-g', '25', '-f', 'mpegts', 'pipe:1'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
    maker.stdout.pipe(response);
    response.on('close', () => {
      open -= 1;
      maker.kill('SIGKILL');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/live.ts`,
    openReads: () => open,
    stop: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

describe('multiview frames over the page channel', () => {
  let desktop;
  let browser;
  let page;
  let stream;
  let script;

  before(async () => {
    stream = await liveRedStream();
    // The stream is served from 127.0.0.1, which a slot's player reaches only with local sources on.
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
    browser = await launchBrowser();
    script = await pageBundle("export { Channel } from './src/bridge/channel.ts';\n", 'zelmoChannel');
    page = await openPageWithScript(browser, desktop, script);
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => stream?.stop()));

  test('fifty frames arrive whole, in order, one per ack', { timeout: STEP_TIMEOUT_MS }, async () => {
    const result = await page.evaluate(async (url) => {
      const invoke = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
      const frames = [];
      let unasked = 0;
      let waiting = false;
      const done = new Promise((resolve) => {
        const channel = new window.zelmoChannel.Channel((message) => {
          if (waiting) unasked += 1;
          const bytes = new Uint8Array(message);
          const view = new DataView(message);
          const w = view.getUint32(0, true);
          const h = view.getUint32(4, true);
          let opaque = true;
          for (let i = 8 + 3; i < bytes.length; i += 4) if (bytes[i] !== 255) { opaque = false; break; }
          const centre = 8 + ((h / 2) * w + w / 2) * 4;
          frames.push({ w, h, length: bytes.length, opaque, centre: [bytes[centre], bytes[centre + 1], bytes[centre + 2]] });
          if (frames.length === 50) return resolve(channel);
          waiting = true;
          setTimeout(() => {
            waiting = false;
            void invoke('multiview_canvas_ack', { slotId: 2 });
          }, 5);
        });
        void invoke('multiview_canvas_start', { slotId: 2, url, width: 101, height: 51, channel });
      });
      const timeout = new Promise((resolve) => setTimeout(() => resolve(null), 60_000));
      const finished = await Promise.race([done, timeout]);
      return { frames, unasked, finished: finished !== null };
    }, stream.url);
    assert.ok(result.finished, `only ${result.frames.length} frames arrived`);
    assert.equal(result.unasked, 0, 'a frame arrived before its ack');
    for (const frame of result.frames) {
      assert.deepEqual([frame.w, frame.h, frame.length], [102, 64, 8 + 102 * 64 * 4]);
      assert.ok(frame.opaque);
    }
    const [r, g, b] = result.frames.at(-1).centre;
    assert.ok(r >= 239 && g <= 16 && b <= 16, `centre pixel ${[r, g, b]}`);
    assert.equal(stream.openReads(), 1);
  });

  test('a reloaded page frees its slots and their streams', { timeout: STEP_TIMEOUT_MS }, async () => {
    assert.equal(stream.openReads(), 1, 'the slot of the first step reads its stream');
    // The new page knows nothing of the old slot; nobody pulls its channel any more.
    await page.reload({ waitUntil: 'load' });
    const started = Date.now();
    while (stream.openReads() > 0 && Date.now() - started < 30_000) await new Promise((r) => setTimeout(r, 100));
    assert.equal(stream.openReads(), 0, 'the reloaded page\'s slot still reads its stream');
  });
});
