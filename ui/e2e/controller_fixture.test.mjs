// The on-screen keyboard and the keyboard controller in Chromium, on a
// fixture page of the real components.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { serveFixturePage } from './fixture_pages.mjs';
import { launchBrowser, stopAll } from './harness.mjs';

const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'controller');
let browser;
let fixture;
before(async () => {
  [browser, fixture] = await Promise.all([launchBrowser(), serveFixturePage('controller')]);
});
after(() => stopAll(() => browser?.close(), () => fixture?.close()));

async function open(query = '') {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${fixture.url}${query}`);
  await page.waitForFunction(() => window.fixture !== undefined && document.querySelector('#first') !== null);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return { page, errors, close: () => context.close() };
}

describe('the on-screen keyboard', () => {
  it('typing "A", "1", Space and backspace gives "a1"', async () => {
    const { page, errors, close } = await open();
    try {
      await page.locator('.osk-key', { hasText: /^A$/ }).click();
      await page.locator('.osk-key', { hasText: /^1$/ }).click();
      await page.locator('.osk-key-space').click();
      await page.locator('.osk-key[title="Backspace"]').click();
      assert.equal(await page.locator('.osk-display').textContent(), 'a1');
      await mkdir(shots, { recursive: true });
      await page.screenshot({ path: join(shots, 'osk.png') });
      await page.locator('.osk-key-done').click();
      assert.equal(await page.evaluate(() => window.fixture.committed), 'a1');
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe('the keyboard controller', () => {
  it('takes its mapped keys in the capture phase, before the page sees them, and leaves typing alone', async () => {
    const { page, errors, close } = await open('?case=keyboard');
    try {
      await page.evaluate(() => window.fixture.spatial.focusElement(document.querySelector('#first')));
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'second');
      assert.deepEqual(await page.evaluate(() => window.fixture.pageKeys), []);

      await page.locator('#field').focus();
      await page.keyboard.press('a');
      assert.equal(await page.locator('#field').inputValue(), 'a');
      assert.deepEqual(await page.evaluate(() => window.fixture.pageKeys), ['window-capture:a', 'document:a']);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
