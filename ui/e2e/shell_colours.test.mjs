// The shell paints itself from the theme tokens: in every preset theme and in
// each interface version the title bar is opaque (the video runs behind it)
// and its texts keep a readable contrast against it.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
// WCAG 2 level AA for body text; the title bar's labels are 14 px.
const MIN_CONTRAST = 4.5;

let browser;
const desktops = [];

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await stopAll(() => browser?.close(), ...desktops.map((desktop) => () => desktop.stop()));
});

// Runs in the page. For each theme id the stylesheets know, sets it on the
// root element and measures the title bar: its colour laid over black and over
// white (equal when opaque), and the contrast of the idle and the active
// navigation label and of the search text against what lies under each.
function measureThemes() {
  const parse = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return [0, 0, 0, 0];
    const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  // The background colour, then the plain-colour gradient layers on top of it.
  const painted = (element, under) => {
    const style = getComputedStyle(element);
    let result = over(parse(style.backgroundColor), under);
    for (const m of style.backgroundImage.matchAll(/linear-gradient\((rgba?\([^)]+\))/g)) result = over(parse(m[1]), result);
    return result;
  };
  const luminance = ([r, g, b]) => {
    const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const contrast = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };

  const ids = new Set();
  for (const sheet of document.styleSheets) {
    for (const rule of sheet.cssRules) {
      for (const m of (rule.selectorText ?? '').matchAll(/\[data-theme="([^"]+)"\]/g)) ids.add(m[1]);
    }
  }
  const bar = document.querySelector('.title-bar');
  const labels = [
    ['idle label', document.querySelector('.nav-button:not(.active)')],
    ['active label', document.querySelector('.nav-button.active')],
    ['search text', document.querySelector('.title-bar-search-input')],
  ];
  const results = [];
  for (const id of ids) {
    document.documentElement.dataset.theme = id;
    const onBlack = painted(bar, [0, 0, 0, 1]);
    const onWhite = painted(bar, [255, 255, 255, 1]);
    const texts = labels.map(([what, element]) => {
      const under = painted(element, onBlack);
      return [what, Number(contrast(over(parse(getComputedStyle(element).color), under), under).toFixed(2))];
    });
    results.push({ id, opaque: onBlack.every((c, i) => Math.abs(c - onWhite[i]) < 0.5), texts });
  }
  return results;
}

for (const version of ['v1', 'v2', 'v3']) {
  test(`interface ${version}: every preset paints an opaque, readable title bar`, { timeout: STEP_TIMEOUT_MS }, async () => {
    const desktop = await startDesktop({
      prepareHome: (dataFolder) =>
        writeFile(join(dataFolder, '.settings.dat'), JSON.stringify({ settings: { modernUiEnabled: version } })),
    });
    desktops.push(desktop);
    const { page, pageErrors } = await openPage(browser, desktop);
    await page.locator(`html[data-ui-version="${version}"] #root .app .title-bar`).waitFor({ timeout: 20_000 });
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.nav-button.active').waitFor({ timeout: 5_000 });
    // Colours are read at once after each switch: a transition would report
    // the colour it starts from.
    await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });

    const results = await page.evaluate(measureThemes);
    assert.ok(results.length >= 83, `only ${results.length} themes found in the stylesheets`);
    const faults = results.flatMap(({ id, opaque, texts }) => [
      ...(opaque ? [] : [`${id}: the title bar lets the video through`]),
      ...texts.filter(([, ratio]) => ratio < MIN_CONTRAST).map(([what, ratio]) => `${id}: ${what} at ${ratio}:1`),
    ]);
    assert.deepEqual(faults, []);
    assert.deepEqual(pageErrors, [], 'the page reported script errors');
  });
}
