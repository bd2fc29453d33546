// Keyboard use of the frame against the real desktop program: Tab reaches
// every control of the title bar and of a dialog, a dialog keeps the focus
// inside while open, and Escape closes it and gives the focus back to the
// control that opened it. Screenshots of the dialogs are left in the folder
// named by ZELMO_E2E_SHOTS, when set.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const shots = process.env.ZELMO_E2E_SHOTS;
let browser;
let desktop;
let page;
let errors;

before(async () => {
  desktop = await startDesktop();
  browser = await launchBrowser();
  ({ page, pageErrors: errors } = await openPage(browser, desktop));
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.locator('#root .app .title-bar').waitFor({ timeout: 20_000 });
});
after(() => stopAll(() => browser?.close(), () => desktop?.stop()));

// A name for the focused element: its accessible label, else its text.
const focused = () =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const name = element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.textContent?.trim();
    return `${element.tagName.toLowerCase()}:${name}`;
  });

// Every control of a container, named the way `focused` names them.
const controlsOf = (selector) =>
  page.$$eval(`${selector} :is(button, input, select, textarea, a[href])`, (elements) =>
    elements
      .filter((element) => !element.disabled && element.getClientRects().length > 0)
      .map((element) => {
        const name = element.getAttribute('aria-label') ?? element.getAttribute('title') ?? element.textContent?.trim();
        return `${element.tagName.toLowerCase()}:${name}`;
      }),
  );

// The names focus passes through on `count` presses of Tab.
async function tabThrough(count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press('Tab');
    seen.push(await focused());
  }
  return seen;
}

async function shot(name) {
  if (!shots) return;
  await mkdir(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

describe('keyboard', () => {
  test('Tab reaches every control of the title bar, the search field by its label', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The title bar takes its buttons from the settings, which may arrive after the first paint on a busy
    // machine: list the controls once they hold still.
    let controls = await controlsOf('.title-bar');
    for (let tries = 0; tries < 40; tries += 1) {
      await page.waitForTimeout(250);
      const again = await controlsOf('.title-bar');
      if (again.join() === controls.join()) break;
      controls = again;
    }
    assert.ok(controls.length >= 8, `the title bar shows too few controls: ${controls}`);
    // Tab walks on from where the last click left the focus-navigation start
    // (the home screen's panel, after the earlier steps): start it at the bar.
    await page.locator('.title-bar').evaluate((bar) => {
      bar.setAttribute('tabindex', '-1');
      bar.focus();
      bar.removeAttribute('tabindex');
    });
    const seen = await tabThrough(controls.length + 2);
    for (const control of controls) assert.ok(seen.includes(control), `Tab never reached ${control}; it went through ${seen}`);
    const search = page.getByLabel('Search Channels & EPG', { exact: true });
    assert.equal(await search.getAttribute('placeholder'), 'Search Channels & EPG');
  });

  for (const [name, opener, title] of [
    ['advanced search', '.title-bar-advanced-search', 'Advanced Search'],
    ['settings', '.title-bar-settings', 'Settings'],
  ]) {
    test(`the ${name} dialog keeps the focus, and Escape gives it back to its opener`, { timeout: STEP_TIMEOUT_MS }, async () => {
      const button = page.locator(opener);
      await button.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog');
      await dialog.waitFor({ timeout: 5_000 });
      assert.equal(await dialog.getAttribute('aria-modal'), 'true');
      assert.equal(await page.locator('[role="dialog"] .dialog-title').innerText(), title);
      await shot(`${name.replace(' ', '-')}-dialog`);

      const controls = await controlsOf('[role="dialog"]');
      assert.ok(controls.length > 0, 'the dialog has no control');
      const seen = await tabThrough(controls.length * 2 + 1);
      for (const control of controls) assert.ok(seen.includes(control), `Tab never reached ${control} in the dialog`);
      const inside = await page.evaluate(() => document.querySelector('[role="dialog"]').contains(document.activeElement));
      assert.ok(inside, 'Tab let the focus leave the open dialog');

      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout: 5_000 });
      // The focus goes back in the frame after the dialog leaves, which a
      // loaded machine may render later than the removal.
      await page
        .waitForFunction((selector) => document.activeElement === document.querySelector(selector), opener, { timeout: 5_000 })
        .catch(() => {});
      assert.equal(await page.evaluate((selector) => document.activeElement === document.querySelector(selector), opener), true,
        `the focus went to ${await focused()} instead of the opener`);
    });
  }

  test('no script errors', () => {
    assert.deepEqual(errors, []);
  });
});
