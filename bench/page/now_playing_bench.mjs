#!/usr/bin/env node
// A minute of live playback under the now-playing bar in the real program
// (test bridge, real mpv without picture or sound) in headless Chromium at
// 1600x1000. A loopback channel of the fake provider plays with time-shift
// on; the page hears the player's `mpv-status` and `timeshift-update` reports
// the whole time. A Chromium trace of the 60 s gives the page's main-thread
// script time; a listener of the benchmark's own counts the reports the page
// was sent. Two figures:
//   script per report   all main-thread script of the page in the minute,
//                       divided by the reports: an upper bound of what one
//                       report costs the bar and the player state (target
//                       under 2 ms);
//   long tasks          main-thread tasks over 50 ms in the minute (target: none).
//
//   node bench/page/now_playing_bench.mjs [--binary build/zelmo] [--seconds 60]
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const root = resolve(here, '../..');
const { launchBrowser, openLibrary, pageBundle, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { startFakeProvider } = await import(resolve(root, 'ui/e2e/fake_provider.mjs'));

const SCRIPT_TARGET_MS = 2;
const LONG_TASK_MS = 50;
const STEP_TIMEOUT_MS = 120_000;
const SCRIPT_EVENTS = new Set(['FunctionCall', 'EvaluateScript', 'TimerFire', 'EventDispatch', 'RunMicrotasks', 'FireAnimationFrame', 'v8.callFunction']);

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    seconds: { type: 'string', default: '60' },
  },
});
const seconds = Number(options.seconds);

// 16x16 pixels at 25 frames a second, every byte printable, long enough for the minute.
function textVideo(length) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * length)}`;
}

/** Main-thread script time and tasks over the long-task line, from the renderer's main thread of the trace. */
function mainThreadFigures(trace) {
  const events = trace.traceEvents ?? trace;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const own = events.filter((e) => main === undefined || (e.pid === main.pid && e.tid === main.tid));
  // Nested script events are counted once: only the outermost of each span.
  const spans = own.filter((e) => e.ph === 'X' && SCRIPT_EVENTS.has(e.name)).sort((a, b) => a.ts - b.ts);
  let scriptUs = 0;
  let reach = 0;
  for (const span of spans) {
    const end = span.ts + (span.dur ?? 0);
    if (span.ts >= reach) scriptUs += span.dur ?? 0;
    else if (end > reach) scriptUs += end - reach;
    reach = Math.max(reach, end);
  }
  const tasks = own.filter((e) => e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'));
  const longTasks = tasks.filter((e) => (e.dur ?? 0) / 1000 > LONG_TASK_MS).map((e) => e.dur / 1000);
  return { scriptMs: scriptUs / 1000, longTasks };
}

const provider = await startFakeProvider({});
const url = provider.url;
await provider.setScript({
  paths: {
    '/list.m3u': ['#EXTM3U', '#EXTINF:-1 tvg-id="bench.tv" group-title="Bench",Bench One', `${url}/live/bench.ts`, ''].join('\n'),
    '/live/bench.ts': { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(seconds + 20) },
  },
});
const desktop = await startDesktop({ binary: resolve(options.binary), prepareHome: settingsFile({ allowLanSources: true, timeshiftEnabled: true }) });
let browser;
try {
  browser = await launchBrowser();
  const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: STEP_TIMEOUT_MS, consoleErrors: true });
  const sync = async () => {
    for (let attempt = 0; ; attempt++) {
      const answer = await page.evaluate(async (listUrl) => {
        await window.storage.saveSource({ id: 'bench', name: 'Bench', type: 'm3u', url: listUrl, enabled: true });
        return window.__SHELL_INTERNALS__.invoke('sync_m3u_source', { sourceId: 'bench', url: listUrl }).then(() => null, (error) => String(error));
      }, `${url}/list.m3u`);
      if (answer === null) return;
      if (!/^state not managed/.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  await page.addScriptTag({ content: await pageBundle("export { db } from './src/data/database.ts';\n", 'benchLibrary') });
  await openLibrary(page, 'benchLibrary');
  await sync();
  // The benchmark's own count of the reports the page is sent.
  await page.evaluate(async () => {
    const internals = window.__SHELL_INTERNALS__;
    window.__reports = { 'mpv-status': 0, 'timeshift-update': 0 };
    for (const event of Object.keys(window.__reports)) {
      const handler = internals.transformCallback(() => (window.__reports[event] += 1));
      await internals.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
    }
  });
  const [{ stream_id: streamId }] = await page.evaluate(() => window.benchLibrary.db.query('SELECT stream_id FROM channels'));
  await page.evaluate((id) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: id } })), streamId);
  await page.locator('.now-playing-bar[data-playing="true"]').waitFor({ timeout: 60_000 });
  await page.waitForTimeout(2000);

  const before = await page.evaluate(() => ({ ...window.__reports }));
  await browser.startTracing(page, { categories: ['devtools.timeline', 'toplevel', 'v8'] });
  await page.waitForTimeout(seconds * 1000);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  const after = await page.evaluate(() => ({ ...window.__reports }));
  const status = after['mpv-status'] - before['mpv-status'];
  const timeshift = after['timeshift-update'] - before['timeshift-update'];
  const { scriptMs, longTasks } = mainThreadFigures(trace);
  const perReport = scriptMs / Math.max(1, status + timeshift);
  if (pageErrors.length > 0) throw new Error(`page errors void the figures: ${JSON.stringify(pageErrors)}`);
  console.log(
    `Now-playing bar, ${seconds} s of live playback (${resolve(options.binary)}): ` +
      `${status} mpv-status (${(status / seconds).toFixed(1)}/s) and ${timeshift} timeshift-update reports; ` +
      `page script ${scriptMs.toFixed(1)} ms in all, ${perReport.toFixed(3)} ms per report (target under ${SCRIPT_TARGET_MS} ms) ${perReport < SCRIPT_TARGET_MS ? 'met' : 'MISSED'}; ` +
      `${longTasks.length} main-thread tasks over ${LONG_TASK_MS} ms${longTasks.length > 0 ? ` (${longTasks.map((ms) => ms.toFixed(0)).join(', ')} ms)` : ''} ${longTasks.length === 0 ? 'met' : 'MISSED'}`,
  );
} finally {
  await stopAll(() => browser?.close(), () => desktop.stop(), () => provider.stop());
}
