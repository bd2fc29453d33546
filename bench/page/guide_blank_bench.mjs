#!/usr/bin/env node
// How long the Live TV guide shows a row without its content, in the real
// program's interface (test bridge) in headless Chromium at 1600x1000: 2,000
// channels with 48 programmes a day, their logos served by a picture server on
// 127.0.0.1 that answers after 40 ms, as a logo host would.
//
// A probe in the page looks at the lanes area every animation frame, half a
// row's height apart from top to bottom: a place with no row, a row without its
// name or without a drawn logo (its picture shown; the initial letter counts
// only for a channel without a picture) is "blank"; a row whose programme blocks do not cover its
// visible time area is "without programmes". Each blank stretch is timed
// from the first frame it shows to the frame it is filled (or scrolls away).
//
// Figures, each next to its target:
// - scrolling: a fast wheel (240 px a frame for 60 frames, then 30 frames at
//   rest, three times down and back up): the longest blank stretch (target
//   100 ms) and the longest stretch without programmes (target 250 ms);
// - "Next hour", five steps in turn: the slowest, from the click to the frame
//   where every visible lane's blocks cover the new window (target 200 ms);
// - a view switch: Movies for 16 s (longer than lists are kept fresh) and
//   back to Live TV, the click to the frame where every visible row has name,
//   logo and programmes (target 200 ms).
//
//   node bench/page/guide_blank_bench.mjs [--binary build/zelmo] [--runs 1]
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const { fillGuideLibrary, guideBenchScript, root } = await import(resolve(here, 'guide_bench_support.mjs'));
const { launchBrowser, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));

const CHANNELS = 2_000;
const PER_DAY = 48;
const LOGO_DELAY_MS = 40;
const TARGET_BLANK_MS = 100;
const TARGET_PROGRAMMES_MS = 250;
const TARGET_SWITCH_MS = 200;
const STEP_TIMEOUT_MS = 600_000;
const AWAY_MS = 16_000;
// A 16x16 grey PNG.
const LOGO = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAG0lEQVR4nGNkYPjPQApgIkn1qIZRDaMahpIGAD7cAR/0FrsJAAAAAElFTkSuQmCC',
  'base64',
);

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    runs: { type: 'string', default: '1' },
  },
});

async function logoServer() {
  const server = createServer((request, response) => {
    setTimeout(() => {
      response.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'max-age=3600' });
      response.end(LOGO);
    }, LOGO_DELAY_MS);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { base: `http://127.0.0.1:${server.address().port}/logo`, close: () => new Promise((done) => server.close(done)) };
}

// The probe, run in the page: start() begins watching; stop() answers the longest stretches seen.
function installProbe() {
  const state = { blank: new Map(), bare: new Map(), longestBlank: 0, longestBare: 0, frames: 0, running: false, lastComplete: false };
  const logoDrawn = (row) => {
    const tile = row.querySelector('.guide-channel-logo');
    if (tile === null) return false;
    const img = tile.querySelector('img');
    if (img !== null) {
      const style = getComputedStyle(img);
      return img.complete && img.naturalWidth > 0 && style.visibility !== 'hidden' && style.opacity !== '0';
    }
    return (tile.textContent ?? '').trim() !== '';
  };
  const covered = (row, laneLeft, laneRight) => {
    const spans = [...row.querySelectorAll('.guide-lane .program-block')]
      .map((b) => b.getBoundingClientRect())
      .map((r) => [Math.max(laneLeft, r.left), Math.min(laneRight, r.right)])
      .filter(([a, b]) => b > a)
      .sort((a, b) => a[0] - b[0]);
    let reach = laneLeft;
    for (const [a, b] of spans) {
      if (a > reach + 4) return false;
      reach = Math.max(reach, b);
    }
    return reach >= laneRight - 4;
  };
  // One look: which places are blank and which rows lack programmes; true when nothing is.
  const look = (now) => {
    const scroller = document.querySelector('.guide-lanes-scroll');
    if (scroller === null) return false;
    const box = scroller.getBoundingClientRect();
    const rows = [...scroller.querySelectorAll('.virtual-list__row')].map((row) => ({ row, rect: row.getBoundingClientRect() }));
    const height = rows[0]?.rect.height || 60;
    const blankNow = new Set();
    const bareNow = new Set();
    for (let y = box.top + 2; y < box.bottom - 2; y += height / 2) {
      const found = rows.find(({ rect }) => rect.top <= y && y < rect.bottom);
      if (found === undefined) {
        blankNow.add(`gap:${Math.floor((y - box.top + scroller.scrollTop) / height)}`);
        continue;
      }
      const key = found.row.dataset.index;
      const name = found.row.querySelector('.guide-channel-name')?.textContent?.trim() ?? '';
      if (name === '') blankNow.add(`name:${key}`);
      else if (!logoDrawn(found.row)) blankNow.add(`logo:${key}`);
      // (A place with no row at all is "gap".)
      const lane = found.row.querySelector('.guide-lane');
      if (lane !== null) {
        const laneBox = lane.getBoundingClientRect();
        if (!covered(found.row, laneBox.left, Math.min(laneBox.right, box.right))) bareNow.add(key);
      }
    }
    const settle = (open, seen, longest) => {
      for (const [key, since] of open) {
        if (!seen.has(key)) {
          state[longest] = Math.max(state[longest], now - since);
          const kind = key.split(':')[0];
          if (longest === 'longestBlank') state.kinds[kind] = Math.max(state.kinds[kind] ?? 0, now - since);
          open.delete(key);
        }
      }
      for (const key of seen) if (!open.has(key)) open.set(key, now);
    };
    settle(state.blank, blankNow, 'longestBlank');
    settle(state.bare, bareNow, 'longestBare');
    return blankNow.size === 0 && bareNow.size === 0;
  };
  const frame = (now) => {
    if (!state.running) return;
    state.frames += 1;
    state.lastComplete = look(now);
    requestAnimationFrame(frame);
  };
  window.blankProbe = {
    start() {
      Object.assign(state, { kinds: {}, blank: new Map(), bare: new Map(), longestBlank: 0, longestBare: 0, frames: 0, running: true });
      requestAnimationFrame(frame);
    },
    stop() {
      state.running = false;
      const now = performance.now();
      for (const since of state.blank.values()) state.longestBlank = Math.max(state.longestBlank, now - since);
      for (const since of state.bare.values()) state.longestBare = Math.max(state.longestBare, now - since);
      return { longestBlank: state.longestBlank, longestBare: state.longestBare, frames: state.frames, kinds: state.kinds };
    },
    /** Resolves with the time from now to the first frame where every visible place is complete. */
    untilComplete(action, timeoutMs) {
      return new Promise((done) => {
        const started = performance.now();
        const wait = () => {
          const now = performance.now();
          if (document.querySelector('.guide-lanes-scroll .virtual-list__row') !== null && look(now)) done(now - started);
          else if (now - started > timeoutMs) done(null);
          else requestAnimationFrame(wait);
        };
        action();
        requestAnimationFrame(wait);
      });
    },
  };
}

function flick([frames, step]) {
  return new Promise((done) => {
    const scroller = document.querySelector('.guide-lanes-scroll');
    let n = 0;
    const tick = () => {
      scroller.scrollTop += step;
      if (++n < frames) requestAnimationFrame(tick);
      else done();
    };
    requestAnimationFrame(tick);
  });
}

async function runOnce(script, logos) {
  const desktop = await startDesktop({ binary: resolve(options.binary), prepareHome: settingsFile({ categoriesHidden: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    // A script error of the page voids the figures: the run fails with it.
    const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: STEP_TIMEOUT_MS });
    await page.addScriptTag({ content: script });
    await fillGuideLibrary(page, CHANNELS, PER_DAY, logos.base);
    await page.evaluate(installProbe);

    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 60_000 });
    await page.waitForTimeout(1500);

    await page.evaluate(() => window.blankProbe.start());
    for (let round = 0; round < 3; round++) {
      for (const direction of [1, -1]) {
        await page.evaluate(flick, [60, 240 * direction]);
        await page.evaluate(() => new Promise((done) => { let n = 0; const rest = () => (++n < 30 ? requestAnimationFrame(rest) : done()); requestAnimationFrame(rest); }));
      }
    }
    const scroll = await page.evaluate(() => window.blankProbe.stop());

    await page.waitForTimeout(1000);
    // Five steps ahead, each timed: the later ones leave the hours read ahead of the first window.
    let nextHour = 0;
    for (let step = 0; step < 5 && nextHour !== null; step++) {
      const took = await page.evaluate((timeout) => window.blankProbe.untilComplete(() => document.querySelector('.guide-nav-next').click(), timeout), 20_000);
      nextHour = took === null ? null : Math.max(nextHour, took);
      await page.waitForTimeout(300);
    }
    await page.waitForTimeout(1000);
    await page.locator('.guide-nav-now').click();
    await page.waitForTimeout(1000);

    await page.locator('.nav-button[data-view="movies"]').click();
    await page.locator('.view-panel-movies').waitFor();
    // Longer than the lists are kept fresh, as a user back from a film would be.
    await page.waitForTimeout(AWAY_MS);
    const viewSwitch = await page.evaluate((timeout) => window.blankProbe.untilComplete(() => document.querySelector('.nav-button[data-view="guide"]').click(), timeout), 20_000);
    if (pageErrors.length > 0) throw new Error(`the page failed ${pageErrors.length} times; the first: ${pageErrors[0]}`);
    return { scroll, nextHour, viewSwitch };
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop());
  }
}

const verdict = (value, target) => (value !== null && value <= target ? 'met' : 'MISSED');
const ms = (value) => (value === null ? 'not within 20 s' : `${value.toFixed(0)} ms`);

const script = await guideBenchScript();
const logos = await logoServer();
console.log(`Guide blank rows: ${CHANNELS.toLocaleString('en')} channels, ${PER_DAY} programmes a day, logos after ${LOGO_DELAY_MS} ms (${resolve(options.binary)})`);
try {
  for (let run = 0; run < Number(options.runs); run++) {
    const { scroll, nextHour, viewSwitch } = await runOnce(script, logos);
    const kinds = Object.entries(scroll.kinds).map(([kind, took]) => `${kind} ${ms(took)}`).join(', ');
    console.log(
      `  run ${run + 1}: scrolling (${scroll.frames} frames): longest blank row ${ms(scroll.longestBlank)} (target ${TARGET_BLANK_MS} ms) ${verdict(scroll.longestBlank, TARGET_BLANK_MS)}, ` +
        `longest row without programmes ${ms(scroll.longestBare)} (target ${TARGET_PROGRAMMES_MS} ms) ${verdict(scroll.longestBare, TARGET_PROGRAMMES_MS)}` +
        `${kinds === '' ? '' : ` (blank by what was missing: ${kinds})`}; "Next hour" five times, the slowest complete after ${ms(nextHour)} (target ${TARGET_SWITCH_MS} ms) ${verdict(nextHour, TARGET_SWITCH_MS)}; ` +
        `back to Live TV complete after ${ms(viewSwitch)} (target ${TARGET_SWITCH_MS} ms) ${verdict(viewSwitch, TARGET_SWITCH_MS)}`,
    );
  }
} finally {
  await logos.close();
}
