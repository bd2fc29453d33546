// The Security tab's switch of local network sources, over the test bridge:
// the page cannot turn it on by writing the settings file; the user turns it
// on from the window, the desktop asks its own question (scripted answers:
// "no", then "yes") and only then lets a source on this machine through. Off
// needs no question. The search finds the switch by "LAN" and the shell's
// open-settings event goes to it, both with the switch focused. Screenshots
// of the tab are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { countingPeer, launchBrowser, openPage, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'security_settings');
const LABEL = 'Allow local network sources';

describe('the Security tab', () => {
  let desktop;
  let browser;
  let page;
  let peer;
  let answers;
  let pageErrors = [];

  before(
    async () => {
      // A source on this machine, the kind local network sources let through.
      peer = await countingPeer();
      answers = await mkdtemp(join(tmpdir(), 'zelmo-security-'));
      await writeFile(join(answers, 'answers.json'), JSON.stringify([false, true]));
      desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(answers, 'answers.json') } });
      browser = await launchBrowser();
      ({ page, pageErrors } = await openPage(browser, desktop));
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => peer?.stop(),
      () => answers && rm(answers, { recursive: true, force: true }),
    ),
  );

  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a), [cmd, args]);
  const verdict = () => invoke('check_source_address', { url: peer.url });
  const stored = async () => {
    const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8').catch(() => '{}');
    return JSON.parse(text).settings?.allowLanSources;
  };
  const theSwitch = () => page.locator('.settings-content').getByRole('switch', { name: LABEL });
  // The switch settles once the desktop has answered.
  const click = async (expected) => {
    await theSwitch().click();
    await page.waitForFunction(
      ([label, on]) => {
        const input = [...document.querySelectorAll('.settings-content input[role="switch"]')].find((element) =>
          element.labels?.[0]?.textContent?.includes(label),
        );
        return input !== undefined && !input.disabled && input.checked === on;
      },
      [LABEL, expected],
      { timeout: 10_000 },
    );
  };

  const focusedSwitch = () =>
    page.evaluate(() => {
      const active = document.activeElement;
      return active?.getAttribute('role') === 'switch' ? active.labels?.[0]?.textContent ?? '' : null;
    });

  test('"LAN" in the settings search opens the Security tab with the switch focused; so does open-settings', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    const panel = page.locator('.settings-overlay .settings-panel');
    await panel.waitFor({ timeout: 10_000 });
    await page.locator('.settings-search-input').fill('LAN');
    const result = page.locator('.settings-search-item[data-id="allow-lan-sources"]');
    await result.waitFor({ timeout: 5_000 });
    assert.equal(await page.locator('.settings-search-item').first().getAttribute('data-id'), 'allow-lan-sources');
    assert.equal(await result.locator('.settings-search-item-label').innerText(), LABEL);
    await page.screenshot({ path: join(shots, 'search-lan.png') });
    await result.click();
    assert.equal(await panel.getAttribute('data-tab'), 'security');
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'switch', null, { timeout: 5_000 });
    assert.match(await focusedSwitch(), new RegExp(LABEL));
    await page.screenshot({ path: join(shots, 'security-from-search.png') });

    // The shell's page event, while the overlay is open on another tab.
    await page.locator('.settings-nav-item[data-key="sources"]').click();
    assert.equal(await panel.getAttribute('data-tab'), 'sources');
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('open-settings', { detail: { tab: 'security', subTab: 'allow-lan-sources' } })),
    );
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'switch', null, { timeout: 5_000 });
    assert.equal(await panel.getAttribute('data-tab'), 'security');
    assert.match(await focusedSwitch(), new RegExp(LABEL));
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached', timeout: 5_000 });
    assert.deepEqual(pageErrors, []);
  });

  test('a page write of the switch is refused and lets nothing through', { timeout: STEP_TIMEOUT_MS }, async () => {
    await assert.rejects(
      page.evaluate(() => window.storage.updateSettings({ allowLanSources: true })),
      /This setting is changed through its own control/,
    );
    assert.notEqual(await stored(), true);
    const refused = await verdict();
    assert.equal(refused.allowed, false);
    assert.equal(refused.reason, 'local_network');
  });

  test('the user turns it on from Settings → Security; "no" leaves it off, "yes" lets a local source through', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="security"]').click();
    await theSwitch().waitFor({ timeout: 10_000 });
    assert.equal(await theSwitch().isChecked(), false);
    await page.screenshot({ path: join(shots, 'security-off.png') });

    await click(false); // the desktop asked; the script answered "no"
    assert.notEqual(await stored(), true);
    assert.equal((await verdict()).allowed, false);

    await click(true); // "yes"
    assert.equal(await stored(), true);
    assert.equal((await verdict()).allowed, true);
    await page.screenshot({ path: join(shots, 'security-on.png') });

    // The desktop now fetches from this machine for the page, and a later page write of
    // other settings keeps the switch as the desktop wrote it.
    const head = await page.evaluate(async (url) => {
      const call = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
      const rid = await call('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
      const answer = await call('plugin:http|fetch_send', { rid });
      await call('plugin:http|fetch_cancel_body', { rid: answer.rid });
      return answer;
    }, peer.url);
    assert.equal(head.status, 200);
    assert.equal(peer.requests(), 1);
    await page.evaluate(() => window.storage.updateSettings({ uiScale: 110 }));
    assert.equal(await stored(), true);

    // Off asks nothing (the script has no answer left) and closes the door again.
    await click(false);
    assert.equal(await stored(), false);
    assert.equal((await verdict()).allowed, false);
    assert.deepEqual(pageErrors, []);
  });
});
