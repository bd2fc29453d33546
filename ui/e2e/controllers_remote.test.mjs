// Settings > Controllers & Remote against the real desktop program, from a
// fresh install: the first visit asks "Enable Phone Remote?", "Not now" leaves
// the server off, the tab lists the (here: no) pads the desktop sees, and the
// layout editor opens. The
// server is not started here: its addresses are the machine's own network's.
// Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'controllers_remote');

describe('Settings > Controllers & Remote', () => {
  let desktop;
  let browser;
  let page;
  let pageErrors = [];

  before(
    async () => {
      desktop = await startDesktop({});
      browser = await launchBrowser();
      const opened = await openPage(browser, desktop);
      page = opened.page;
      await page.setViewportSize({ width: 1600, height: 1000 });
      pageErrors = opened.pageErrors;
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop()));

  test('the first visit asks once; the tab shows the switches, the pads and the stopped server', { timeout: STEP_TIMEOUT_MS }, async () => {
    const content = () => page.locator('.settings-content');
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="controllers"]').click();
    const prompt = page.getByRole('dialog', { name: 'Enable Phone Remote?' });
    await prompt.waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'enable-prompt.png') });
    await prompt.getByRole('button', { name: 'Not now' }).click();
    await content().getByText('No Gamepads Detected').waitFor({ timeout: 10_000 });
    await content().getByText('Server Stopped').waitFor({ timeout: 10_000 });
    assert.equal(await content().getByRole('switch', { name: /Enable Phone Remote Server/ }).isChecked(), false);
    await page.screenshot({ path: join(shots, 'controllers-tab.png') });
    await content().getByRole('button', { name: 'Customize Phone Remote Layout & Skins' }).click();
    const editor = page.getByRole('dialog', { name: 'Phone Remote Customizer' });
    await editor.waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'layout-editor.png') });
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached', timeout: 10_000 });

    await page.locator('.settings-sidebar [data-key="about"]').click();
    await page.locator('.settings-sidebar [data-key="controllers"]').click();
    await content().getByText('Server Stopped').waitFor({ timeout: 10_000 });
    assert.equal(await page.getByRole('dialog', { name: 'Enable Phone Remote?' }).count(), 0);
    assert.deepEqual(pageErrors, []);
  });
});
