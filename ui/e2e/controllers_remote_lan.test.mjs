// Pairing a phone from Settings > Controllers & Remote, against the real
// desktop over its test bridge, inside a network namespace the file makes for
// itself: the loopback and a link with a documentation address (192.0.2.10)
// and the default route through it, so the server reports a LAN address as it
// does on a home network, and nothing reaches any other machine. The program,
// Chromium and the phone (a WebSocket client) all run inside. The pairing QR
// code is read back with zbarimg; screenshots at 1600x1000 are kept.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, readdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { LAN_LINKS, insideOwnNetns, startDesktopAnswering } from './netns.mjs';
import { invokeResult, launchBrowser, openPage, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;

/** Every file under the program's data folder that is a log. */
async function logFiles(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile() && /\.log/.test(entry.name)).map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}
const shots =
  process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'controllers_remote_lan');

if (insideOwnNetns(import.meta.url, 'pairing a phone from the settings tab, inside a network namespace of its own', 3 * STEP_TIMEOUT_MS, LAN_LINKS)) {
  describe('Settings > Controllers & Remote pairs a phone', () => {
    let desktop;
    let browser;
    let page;
    let pageErrors = [];
    let phone;
    let status;

    const content = () => page.locator('.settings-content');
    const serverSwitch = () => content().getByRole('switch', { name: /Enable Phone Remote Server/ });

    before(
      async () => {
        // The desktop's own question whether the remote may open on the network: the user says yes.
        desktop = await startDesktopAnswering([true]);
        browser = await launchBrowser();
        const opened = await openPage(browser, desktop);
        page = opened.page;
        pageErrors = opened.pageErrors;
        await opened.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(desktop.url).origin });
        await page.setViewportSize({ width: 1600, height: 1000 });
        await waitForShell(page, pageErrors);
        await mkdir(shots, { recursive: true });
      },
      { timeout: STEP_TIMEOUT_MS },
    );

    after(() =>
      stopAll(
        () => phone?.terminate(),
        () => page && invokeResult(page, 'web_serve_stop', {}),
        () => browser?.close(),
        () => desktop?.stop(),
      ),
    );

    test('the switch starts the server and shows a QR code that reads back as the LAN address', { timeout: STEP_TIMEOUT_MS }, async () => {
      await page.locator('.title-bar-settings').click();
      await page.locator('.settings-sidebar [data-key="controllers"]').click();
      const prompt = page.getByRole('dialog', { name: 'Enable Phone Remote?' });
      await prompt.waitFor({ timeout: 10_000 });
      await prompt.getByRole('button', { name: 'Not now' }).click();
      await content().getByText('Server Stopped').waitFor({ timeout: 10_000 });
      await content().getByText('No Gamepads Detected').waitFor({ timeout: 10_000 });
      await page.screenshot({ path: join(shots, 'device-card.png') });
      await content().getByRole('button', { name: /Calibrate \/ Configure Gamepad/ }).click();
      const wizard = page.getByRole('dialog', { name: 'Configure & Calibrate Gamepad' });
      await wizard.getByText('Step 1 of 16').waitFor({ timeout: 10_000 });
      await page.screenshot({ path: join(shots, 'calibration-wizard.png') });
      await page.keyboard.press('Escape');
      await wizard.waitFor({ state: 'detached', timeout: 10_000 });
      await content().getByRole('heading', { name: 'Button Combinations' }).scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'mapping-and-chords.png') });
      await serverSwitch().click();
      await content().getByText('Server Active (Port 11470)').waitFor({ timeout: 20_000 });

      const answer = await invokeResult(page, 'web_serve_status', {});
      assert.equal(answer.ok, true, answer.error);
      status = answer.value;
      assert.equal(status.local_ip, '192.0.2.10');
      assert.equal(status.remote_url, `http://192.0.2.10:11470/remote?token=${status.token}`);
      assert.deepEqual(status.all_urls, [status.remote_url, `http://127.0.0.1:11470/remote?token=${status.token}`]);

      const qr = content().getByRole('img', { name: 'QR code for the phone remote address' });
      await qr.waitFor({ timeout: 10_000 });
      const box = await qr.boundingBox();
      assert.deepEqual([box.width, box.height], [160, 160]);
      const qrFile = join(shots, 'pairing-qr.png');
      await qr.screenshot({ path: qrFile });
      const decoded = execFileSync('zbarimg', ['--quiet', '--raw', qrFile], { encoding: 'utf8' }).trim();
      assert.equal(decoded, status.remote_url);
      await content().getByText('Alternative Network Addresses:').waitFor();
      await qr.scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'server-running.png') });
      await content().getByRole('button', { name: 'Customize Phone Remote Layout & Skins' }).click();
      const editor = page.getByRole('dialog', { name: 'Phone Remote Customizer' });
      await editor.getByText('Live Interactive Preview').waitFor({ timeout: 10_000 });
      await page.screenshot({ path: join(shots, 'layout-editor.png') });
      await editor.getByRole('button', { name: 'Done' }).click();
      await editor.waitFor({ state: 'detached', timeout: 10_000 });
    });

    test('a phone with the token is counted, and "Click to copy" puts the address on the clipboard', { timeout: STEP_TIMEOUT_MS }, async () => {
      const host = new URL(status.remote_url);
      phone = new WebSocket(`ws://${host.host}/api/remote?token=${status.token}`);
      await new Promise((resolveOpen, rejectOpen) => {
        phone.once('open', resolveOpen);
        phone.once('error', rejectOpen);
      });
      await content().getByText('Connected phones: 1').waitFor({ timeout: 10_000 });

      const copy = content().locator('.remote-server-url', { hasText: status.remote_url }).first();
      await copy.click();
      await copy.getByText('Copied').waitFor({ timeout: 5_000 });
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), status.remote_url);
      await content().getByText('Connected phones: 1').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'phone-connected.png') });
      await untilTrue('"Copied" to give way to "Click to copy" again', async () => (await copy.textContent()).includes('Click to copy'), 5_000);
    });

    test('switching off closes the phone\'s socket and takes the code and the addresses away', { timeout: STEP_TIMEOUT_MS }, async () => {
      const closed = new Promise((resolveClose) => phone.once('close', (code) => resolveClose(code)));
      await serverSwitch().click();
      const code = await Promise.race([closed, new Promise((r) => setTimeout(() => r('still open'), 10_000))]);
      assert.notEqual(code, 'still open');
      await content().getByText('Server Stopped').waitFor({ timeout: 10_000 });
      assert.equal(await content().getByRole('img', { name: 'QR code for the phone remote address' }).count(), 0);
      assert.equal(await content().locator('.remote-server-url').count(), 0);
      const answer = await invokeResult(page, 'web_serve_status', {});
      assert.equal(answer.value.running, false);
      await page.screenshot({ path: join(shots, 'server-stopped.png') });
      assert.deepEqual(pageErrors, []);
      // The pairing token opens the remote to anyone who has it: no log line of the walk carries it.
      assert.equal(desktop.stderr().includes(status.token), false, 'the token reached the program\'s standard error');
      const logs = await Promise.all((await logFiles(desktop.dataFolder)).map(async (file) => [file, await readFile(file, 'utf8')]));
      assert.ok(logs.some(([, text]) => text.includes('[remote-server] start requested')), 'the server\'s start is in a log file');
      for (const [file, text] of logs) assert.equal(text.includes(status.token), false, `the token reached ${file}`);
    });
  });
}
