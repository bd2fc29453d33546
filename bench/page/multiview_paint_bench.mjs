#!/usr/bin/env node
// The multiview's canvas cells painting in the page: the real program (test
// bridge) in headless Chromium at 1600x1000, three canvas slots at 640x360,
// each playing its own 60 fps test pattern made live by ffmpeg on 127.0.0.1.
// Each cell does what `CanvasCell` does per frame: the page's `Channel` pulls
// the message, the frame is read (`readFrame`) and painted with
// `putImageData` on a 2-D canvas without alpha, then `multiview_canvas_ack`
// lets the next one come. Reported: frames painted per second of each cell
// over the measured seconds, the page's own time to read and paint a frame
// (median), and the page's longest task (Long Tasks API) meanwhile. Targets: 30 fps or more each, no task over 50 ms.
//
//   node bench/page/multiview_paint_bench.mjs [--binary build/zelmo] [--seconds 10] [--runs 1] [--cells 3]
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const root = resolve(here, '../..');
const { launchBrowser, pageBundle, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));

const WIDTH = 640;
const HEIGHT = 360;
const WARM_UP_MS = 3_000;
const FPS_TARGET = 30;
const LONG_TASK_TARGET_MS = 50;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    seconds: { type: 'string', default: '10' },
    runs: { type: 'string', default: '1' },
    cells: { type: 'string', default: '3' },
  },
});
const CELLS = Math.min(3, Math.max(1, Number(options.cells) || 3));

// An endless 60 fps pattern per request, made as it is read.
async function liveStreams() {
  const makers = new Set();
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'video/mp2t' });
    const maker = spawn('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-re', '-f', 'lavfi', '-i',
      `testsrc=size=${WIDTH}x${HEIGHT}:rate=60`, '-c:v', 'mpeg2video', '-q:v', '4', '-g', '60', '-f', 'mpegts', 'pipe:1'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
    makers.add(maker);
    maker.stdout.pipe(response);
    response.on('close', () => {
      makers.delete(maker);
      maker.kill('SIGKILL');
    });
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    url: (i) => `http://127.0.0.1:${server.address().port}/live${i}.ts`,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

async function run(browser, desktop, script, streams, seconds) {
  const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: 60_000 });
  await page.addScriptTag({ content: script });
  const result = await page.evaluate(async ({ cells, width, height, urls, warmUpMs, measureMs }) => {
    const { Channel, readFrame } = window.zelmoPaint;
    const invoke = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
    let longest = 0;
    let measuring = false;
    const observer = new PerformanceObserver((list) => {
      if (measuring) for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
    });
    observer.observe({ type: 'longtask', buffered: false });
    const painted = Array.from({ length: cells }, () => 0);
    const paintMs = [];
    const channels = [];
    for (let i = 0; i < cells; i += 1) {
      const slotId = i + 2;
      const canvas = document.createElement('canvas');
      Object.assign(canvas.style, { position: 'fixed', left: `${i * 330}px`, top: '60px', width: '320px', height: '180px', zIndex: 5000 });
      document.body.append(canvas);
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d', { alpha: false });
      const channel = new Channel((message) => {
        const took = performance.now();
        const frame = readFrame(message);
        if (frame !== null) {
          if (canvas.width !== frame.width || canvas.height !== frame.height) {
            canvas.width = frame.width;
            canvas.height = frame.height;
          }
          context.putImageData(new ImageData(frame.pixels, frame.width, frame.height), 0, 0);
          if (measuring) {
            painted[i] += 1;
            paintMs.push(performance.now() - took);
          }
        }
        void invoke('multiview_canvas_ack', { slotId });
      });
      channels.push(channel);
      await invoke('multiview_canvas_start', { slotId, url: urls[i], width, height, channel });
    }
    await new Promise((r) => setTimeout(r, warmUpMs));
    measuring = true;
    const started = performance.now();
    await new Promise((r) => setTimeout(r, measureMs));
    measuring = false;
    const elapsed = (performance.now() - started) / 1000;
    observer.disconnect();
    await invoke('multiview_canvas_stop_all', {});
    for (const channel of channels) channel.close();
    paintMs.sort((a, b) => a - b);
    const median = paintMs.length === 0 ? 0 : paintMs[Math.floor(paintMs.length / 2)];
    return { fps: painted.map((count) => count / elapsed), longest, median };
  }, { cells: CELLS, width: WIDTH, height: HEIGHT, urls: Array.from({ length: CELLS }, (_, i) => streams.url(i)), warmUpMs: WARM_UP_MS, measureMs: seconds * 1000 });
  await page.context().close();
  if (pageErrors.length > 0) throw new Error(`page errors: ${pageErrors.join('; ')}`);
  return result;
}

const streams = await liveStreams();
const desktop = await startDesktop({ binary: options.binary });
const browser = await launchBrowser();
try {
  const script = await pageBundle(
    "export { Channel } from './src/bridge/channel.ts';\nexport { readFrame } from './src/multiview/canvasRules.ts';\n",
    'zelmoPaint',
  );
  const seconds = Number(options.seconds);
  console.log(`multiview_paint: ${CELLS} canvas cells at ${WIDTH}x${HEIGHT}, 60 fps sources, ${seconds} s measured after ${WARM_UP_MS / 1000} s`);
  for (let i = 0; i < Number(options.runs); i += 1) {
    const { fps, longest, median } = await run(browser, desktop, script, streams, seconds);
    const slowest = Math.min(...fps);
    console.log(
      `  run ${i + 1}: painted per second ${fps.map((value) => value.toFixed(1)).join(' / ')}; the page's read and paint of a frame ${median.toFixed(2)} ms (median); longest task ${longest.toFixed(0)} ms` +
        ` (targets ${FPS_TARGET} fps each: ${slowest >= FPS_TARGET ? 'met' : 'missed'}; no task over ${LONG_TASK_TARGET_MS} ms: ${longest <= LONG_TASK_TARGET_MS ? 'met' : 'missed'})`,
    );
  }
} finally {
  await stopAll(() => browser.close(), () => desktop.stop(), () => streams.stop());
}
