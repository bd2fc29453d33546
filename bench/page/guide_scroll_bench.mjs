#!/usr/bin/env node
// Scrolling the Live TV guide over 10,000 channels with 48 programmes a day,
// in the real program's interface (test bridge) in headless Chromium at
// 1600x1000, recorded in a Chromium trace. The list is scrolled by a fixed
// step every animation frame, so every frame brings new lanes (and, with lazy
// loading, new programme reads). A frame's time is the renderer main thread's
// work between two frame starts (BeginMainThreadFrame): the top-level tasks
// that ran in it. Target: 95 % of frames under 16.7 ms.
//
//   node bench/page/guide_scroll_bench.mjs [--binary build/zelmo] [--frames 600] [--step 120] [--runs 1]
import { writeFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const { fillGuideLibrary, guideBenchScript, root } = await import(resolve(here, 'guide_bench_support.mjs'));
const { launchBrowser, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));

const CHANNELS = 10_000;
const PER_DAY = 48;
const FRAME_BUDGET_MS = 16.7;
const TARGET_SHARE = 0.95;
const STEP_TIMEOUT_MS = 600_000;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    frames: { type: 'string', default: '600' },
    step: { type: 'string', default: '120' },
    runs: { type: 'string', default: '1' },
    trace: { type: 'string' },
  },
});

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

/** Main-thread work per frame of the page's renderer, from the trace's events. */
export function frameTimes(trace) {
  const events = trace.traceEvents ?? trace;
  const mains = new Set(
    events
      .filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
      .map((e) => `${e.pid}:${e.tid}`),
  );
  // The renderer whose main thread started the most frames is the page's.
  const starts = new Map();
  for (const e of events) {
    if (e.name !== 'BeginMainThreadFrame' || !mains.has(`${e.pid}:${e.tid}`)) continue;
    const key = `${e.pid}:${e.tid}`;
    starts.set(key, [...(starts.get(key) ?? []), e.ts]);
  }
  const [thread, frames] = [...starts.entries()].sort((a, b) => b[1].length - a[1].length)[0] ?? [null, []];
  if (thread === null) throw new Error('the trace holds no frame of the page');
  const tasks = events
    .filter((e) => e.ph === 'X' && `${e.pid}:${e.tid}` === thread && (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask'))
    .sort((a, b) => a.ts - b.ts);
  frames.sort((a, b) => a - b);
  const work = [];
  let t = 0;
  for (let i = 0; i + 1 < frames.length; i++) {
    let busy = 0;
    while (t < tasks.length && tasks[t].ts < frames[i + 1]) {
      if (tasks[t].ts >= frames[i]) busy += (tasks[t].dur ?? 0) / 1000;
      t++;
    }
    work.push(busy);
  }
  return work;
}

async function runOnce(script) {
  const desktop = await startDesktop({ binary: resolve(options.binary), prepareHome: settingsFile({ categoriesHidden: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    // The channels' logo addresses are made up.
    const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: STEP_TIMEOUT_MS, consoleErrors: true });
    await page.addScriptTag({ content: script });
    await fillGuideLibrary(page, CHANNELS, PER_DAY);

    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 60_000 });
    // Settle: fonts, the first reads, the row-height estimate.
    await page.waitForTimeout(1500);

    await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'toplevel', ...(process.env.GUIDE_BENCH_PROFILE ? ['disabled-by-default-v8.cpu_profiler'] : [])] });
    const page_ = await page.evaluate(
      ([frames, step]) =>
        new Promise((done) => {
          const scroller = document.querySelector('.guide-lanes-scroll');
          const deltas = [];
          let last = performance.now();
          let n = 0;
          const tick = (time) => {
            deltas.push(time - last);
            last = time;
            scroller.scrollTop += step;
            if (++n < frames) requestAnimationFrame(tick);
            else done({ deltas, scrolled: scroller.scrollTop, rows: document.querySelectorAll('.guide-grid .virtual-list__row').length });
          };
          requestAnimationFrame((time) => {
            last = time;
            requestAnimationFrame(tick);
          });
        }),
      [Number(options.frames), Number(options.step)],
    );
    const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
    if (options.trace) await writeFile(options.trace, JSON.stringify(trace));
    if (page_.rows === 0) {
      await page.screenshot({ path: '/tmp/guide-bench-failed.png' });
      throw new Error(`the guide was gone at the end of the scroll; page errors: ${JSON.stringify(pageErrors)}`);
    }
    // The rows scrolled to get their programmes once the reads catch up.
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 30_000 });
    const lanesWithProgrammes = await page.locator('.guide-grid .program-block.current').count();
    return { work: frameTimes(trace), ...page_, lanesWithProgrammes };
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop());
  }
}

const script = await guideBenchScript();
console.log(`Guide scroll: ${CHANNELS.toLocaleString('en')} channels, ${PER_DAY} programmes a day, ${options.frames} frames of ${options.step} px (${resolve(options.binary)})`);
for (let run = 0; run < Number(options.runs); run++) {
  const result = await runOnce(script);
  const work = [...result.work].sort((a, b) => a - b);
  const deltas = [...result.deltas].sort((a, b) => a - b);
  const within = work.filter((ms) => ms < FRAME_BUDGET_MS).length / work.length;
  console.log(
    `  run ${run + 1}: ${work.length} frames; main-thread work per frame median ${percentile(work, 0.5).toFixed(2)} ms, ` +
      `p95 ${percentile(work, 0.95).toFixed(2)} ms, max ${work.at(-1).toFixed(2)} ms; ` +
      `${(within * 100).toFixed(1)} % under ${FRAME_BUDGET_MS} ms (target ${TARGET_SHARE * 100} %) ${within >= TARGET_SHARE ? 'met' : 'MISSED'}; ` +
      `frame interval in the page median ${percentile(deltas, 0.5).toFixed(2)} ms, p95 ${percentile(deltas, 0.95).toFixed(2)} ms; ` +
      `scrolled ${Math.round(result.scrolled)} px, ${result.rows} rows in the document at the end, ${result.lanesWithProgrammes} programmes on air drawn`,
  );
}
