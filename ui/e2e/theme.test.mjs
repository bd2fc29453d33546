// End-to-end check of the look against the real desktop program: the stored
// theme is on the first frame the shell paints, the interface version chosen
// in Settings > UI picks its stylesheets, and scrolling marks the page while
// it lasts. Screenshots of the versions at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { browserForFile, holdMainScript, openPage, settingsFile, startDesktop, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const MIRROR_KEY = 'app-settings';
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'theme');

const shared = browserForFile();
before(() => mkdir(shots, { recursive: true }));

async function startWithSettings(settings) {
  const desktop = await startDesktop({ prepareHome: settingsFile({ v3DefaultMigrated: true, ...settings }) });
  shared.desktops.push(desktop);
  return desktop;
}

// "#rrggbb" or "rgb(a)(r, g, b[, a])" as the tokens write them.
function parseColour(text) {
  const value = text.trim();
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value);
  if (hex) return { r: parseInt(hex[1], 16), g: parseInt(hex[2], 16), b: parseInt(hex[3], 16), a: 1 };
  const rgb = /^rgba?\(\s*(\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\s*\)$/.exec(value);
  assert.ok(rgb, `not a colour: ${text}`);
  return { r: Number(rgb[1]), g: Number(rgb[2]), b: Number(rgb[3]), a: rgb[4] === undefined ? 1 : Number(rgb[4]) };
}

describe('first frame', () => {
  test('the shell paints its first frame in the stored theme while the main script was held back', { timeout: STEP_TIMEOUT_MS }, async () => {
    const settings = { theme: 'solid-aurora' };
    const desktop = await startWithSettings(settings);
    const context = await shared.browser.newContext();
    const page = await context.newPage();
    // The local mirror a previous run left behind, and a probe that records
    // the root's theme and the title bar's colour in the animation frame in
    // which the title bar first exists, before that frame is painted.
    await page.addInitScript(
      ([key, mirror]) => {
        window.localStorage.setItem(key, mirror);
        const look = () => {
          const bar = document.querySelector('.title-bar');
          if (bar === null) return requestAnimationFrame(look);
          const style = getComputedStyle(bar);
          window.__firstShellFrame = {
            theme: document.documentElement.getAttribute('data-theme'),
            titleBar: `${style.backgroundColor} ${style.backgroundImage}`,
          };
        };
        requestAnimationFrame(look);
      },
      [MIRROR_KEY, JSON.stringify(settings)],
    );
    const release = await holdMainScript(page);
    await page.goto(desktop.url, { waitUntil: 'commit' });
    await page.locator('#boot-splash').waitFor({ state: 'visible', timeout: 10_000 });
    release();
    await page.waitForFunction(() => window.__firstShellFrame !== undefined, null, { timeout: 20_000 });
    const first = await page.evaluate(() => window.__firstShellFrame);
    assert.equal(first.theme, 'solid-aurora');

    // The bar did not change since that frame, and the default theme's bar differs from it.
    const bars = await page.evaluate(() => {
      const root = document.documentElement;
      const look = () => {
        const style = getComputedStyle(document.querySelector('.title-bar'));
        return `${style.backgroundColor} ${style.backgroundImage}`;
      };
      const now = look();
      root.setAttribute('data-theme', 'dark-cyan');
      const defaultTheme = look();
      root.setAttribute('data-theme', 'solid-aurora');
      const rootStyle = getComputedStyle(root);
      return {
        now,
        defaultTheme,
        secondary: rootStyle.getPropertyValue('--bg-secondary'),
        base: rootStyle.getPropertyValue('--bg-gradient-1'),
      };
    });
    assert.equal(bars.now, first.titleBar);
    assert.notEqual(first.titleBar, bars.defaultTheme, "the title bar has the default theme's look");

    // And the screen shows the theme: the bar's pixel, away from its text and
    // buttons, is the theme's secondary background laid over its base colour.
    const bar = await page.locator('.title-bar').boundingBox();
    const shot = await page.screenshot({ clip: { x: bar.x + bar.width / 2, y: bar.y + 2, width: 1, height: 1 } });
    const pixel = await page.evaluate(async (png) => {
      const image = await createImageBitmap(new Blob([new Uint8Array(png)], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(1, 1);
      const context2d = canvas.getContext('2d');
      context2d.drawImage(image, 0, 0);
      const [r, g, b] = context2d.getImageData(0, 0, 1, 1).data;
      return { r, g, b };
    }, [...shot]);
    const over = parseColour(bars.secondary);
    const under = parseColour(bars.base);
    for (const channel of ['r', 'g', 'b']) {
      const expected = over[channel] * over.a + under[channel] * (1 - over.a);
      assert.ok(
        Math.abs(pixel[channel] - expected) <= 4,
        `title bar pixel ${JSON.stringify(pixel)} is not ${bars.secondary} over ${bars.base}`,
      );
    }
    await context.close();
  });
});

describe('interface versions', () => {
  // The UI tab's version select, reached from the title bar, switches the
  // version sheets in the running page: v3 to v1 to v2, the light overrides
  // last in <head> at every step, and each choice in the settings file.
  test('the UI tab switches v3 to v1 to v2 and keeps the light overrides last', { timeout: STEP_TIMEOUT_MS }, async () => {
    const desktop = await startWithSettings({ modernUiEnabled: 'v3' });
    const context = await shared.browser.newContext({ viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    // Every state of the version sheets in <head>, in order, as the page goes.
    await page.addInitScript(() => {
      window.__sheetStates = [];
      const record = () => {
        const sheets = [...document.head.querySelectorAll('link[data-ui-version-css="true"]')].map((link) =>
          new URL(link.href).pathname.replace(/^.*\//, '').replace(/-[a-z0-9]+\.css$/, ''),
        );
        // The open settings panel adds its scroll lock as a <style> at the end of <head>; the order
        // that matters is that of the stylesheets, where the light overrides must come last.
        const last = [...document.head.querySelectorAll('link[rel="stylesheet"]')].at(-1)?.getAttribute('href') ?? '';
        const text = JSON.stringify(sheets);
        const states = window.__sheetStates;
        if (sheets.length > 0 && states.at(-1)?.text !== text) states.push({ text, sheets, lightLast: /light-theme-overrides/.test(last) });
      };
      new MutationObserver(record).observe(document, { childList: true, subtree: true });
    });
    await page.goto(desktop.url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.waitForFunction(() => document.documentElement.dataset.uiVersion === 'v3', null, { timeout: 10_000 });
    await page.locator('.title-bar').getByRole('button', { name: 'Settings' }).click();
    await page.locator('.settings-sidebar [data-key="ui"]').click();
    const select = page.locator('.settings-content').getByRole('combobox', { name: 'UI Design' });
    assert.equal(await select.inputValue(), 'v3');

    const stored = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings.modernUiEnabled;
    for (const [version, file] of [['v1', false], ['v2', 'v2']]) {
      await select.selectOption(version);
      await page.waitForFunction((v) => document.documentElement.dataset.uiVersion === v, version, { timeout: 10_000 });
      const rootClasses = await page.evaluate(() => [...document.documentElement.classList].filter((c) => c.startsWith('modern-ui')));
      assert.deepEqual(rootClasses.sort(), { v1: [], v2: ['modern-ui'] }[version]);
      const until = Date.now() + 5_000;
      while ((await stored()) !== file && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
      assert.equal(await stored(), file);
      await page.screenshot({ path: join(shots, `ui-version-${version}.png`) });
    }
    const states = await page.evaluate(() => window.__sheetStates);
    assert.deepEqual(
      states.map((state) => state.sheets),
      [['ModernV2', 'ModernV3', 'light-theme-overrides'], ['light-theme-overrides'], ['ModernV2', 'light-theme-overrides']],
      `the sheets went through ${JSON.stringify(states.map((state) => state.sheets))}`,
    );
    assert.ok(states.every((state) => state.lightLast), 'the light overrides were not the last stylesheet in <head>');
    // Each sheet arrived from the asset table and holds rules.
    await page.waitForFunction(
      () =>
        [...document.head.querySelectorAll('link[data-ui-version-css="true"]')].every(
          (link) => link.sheet !== null && link.sheet.cssRules.length > 0,
        ),
      null,
      { timeout: 10_000 },
    );
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});

describe('scrolling', () => {
  test('a scrolling list marks the root until 120 ms after its last scroll', { timeout: STEP_TIMEOUT_MS }, async () => {
    const desktop = await startWithSettings({ reduceEffectsWhileScrolling: true });
    const { page, context, pageErrors } = await openPage(shared.browser, desktop);
    await waitForShell(page, pageErrors);
    await page.evaluate(() => {
      const list = document.createElement('div');
      list.id = 'scroll-probe';
      list.style.cssText = 'position:fixed;left:100px;top:100px;width:300px;height:200px;overflow:auto;z-index:10';
      list.innerHTML = '<div style="height:20000px"></div>';
      document.body.appendChild(list);
      // Every scroll with the moment a plain 120 ms timer set beside the page's own fired: on a busy machine
      // timers run late, and the mark may go no later than the page's timers do.
      window.__turbo = { scrolls: [], added: [], removed: [] };
      list.addEventListener('scroll', () => {
        const scroll = { at: performance.now(), timerFired: 0 };
        window.__turbo.scrolls.push(scroll);
        setTimeout(() => (scroll.timerFired = performance.now()), 120);
      });
      let on = false;
      new MutationObserver(() => {
        const now = document.documentElement.classList.contains('scroll-turbo');
        if (now !== on) window.__turbo[now ? 'added' : 'removed'].push(performance.now());
        on = now;
      }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    });
    await page.mouse.move(250, 200);
    // The mark comes with the next frame; a busy machine may hold every frame back past the linger time of
    // a few scrolls, so the wheel goes on (up to 40 steps) until a frame has marked the root.
    for (let i = 0; i < 40; i += 1) {
      await page.mouse.wheel(0, 300);
      await page.waitForTimeout(40);
      if (i >= 5 && (await page.evaluate(() => window.__turbo.added.length > 0))) break;
    }
    // Settled: the mark is off and nothing has scrolled for half a second.
    await page.waitForFunction(
      () => {
        const last = window.__turbo.scrolls.at(-1);
        return last && last.timerFired > 0 && !document.documentElement.classList.contains('scroll-turbo') && performance.now() - last.at > 500;
      },
      null,
      { timeout: STEP_TIMEOUT_MS - 15_000 },
    );
    const turbo = await page.evaluate(() => window.__turbo);
    assert.ok(turbo.added.length > 0, 'scrolling never marked the root');
    for (const removed of turbo.removed) {
      const before = turbo.scrolls.filter((scroll) => scroll.at < removed).at(-1);
      const linger = removed - before.at;
      // Never before 120 ms after the last scroll; and no later than a plain timer of the same length.
      assert.ok(linger >= 115, `the mark went away ${linger.toFixed(0)} ms after the last scroll`);
      assert.ok(removed - before.timerFired < 250, `the mark went away ${(removed - before.timerFired).toFixed(0)} ms after a 120 ms timer did`);
    }
    assert.deepEqual(pageErrors, []);
    await context.close();
  });
});
