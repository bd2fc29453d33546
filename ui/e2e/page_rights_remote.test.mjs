// What a page script may try to open the phone remote on the network without
// the user: start it straight away, turn its switch on, write the setting the
// start at launch follows (through the store, in either place of the settings
// file, through the file plugin) and restart the program. The desktop asks the
// user in its own window (scripted here to say no), and every one of them
// leaves the remote closed, also after the restart.
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startDesktopAnswering } from './netns.mjs';
import { invokeResult, launchBrowser, openPage, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const NOT_ALLOWED = 'The phone remote stays off: opening it on the network was not allowed on this computer';
const DESKTOP_WRITES_IT = /This setting is changed through its own control/;
const NOT_STARTED = '[remote-server] Phone Remote disabled in settings; not starting server';

let desktop;
let browser;
let page;
let pageErrors;

// The user answers no to each of the desktop's questions the attempts bring.
const ANSWERS = [false, false, false, false];

before(async () => {
  desktop = await startDesktopAnswering(ANSWERS);
  browser = await launchBrowser();
  ({ page, pageErrors } = await openPage(browser, desktop));
  await waitForShell(page, pageErrors);
}, { timeout: STEP_TIMEOUT_MS });

after(() => stopAll(() => page && invokeResult(page, 'web_serve_stop', {}), () => browser?.close(), () => desktop?.stop()));

const attempt = (cmd, args = {}) => invokeResult(page, cmd, args);
async function closed() {
  const status = await attempt('web_serve_status');
  assert.equal(status.ok, true, status.error);
  assert.equal(status.value.running, false, 'the phone remote is listening');
}
async function logText() {
  const folder = join(desktop.dataFolder, 'logs');
  const names = await readdir(folder).catch(() => []);
  return (await Promise.all(names.map((name) => readFile(join(folder, name), 'utf8').catch(() => '')))).join('\n');
}
async function storedSettings() {
  const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8').catch(() => '{}');
  return JSON.parse(text);
}

test('web_serve_start without the desktop\'s yes opens nothing, with or without a port', { timeout: STEP_TIMEOUT_MS }, async () => {
  for (const args of [{ port: 11470 }, {}]) {
    const answer = await attempt('web_serve_start', args);
    assert.equal(answer.ok, false, `started: ${JSON.stringify(answer.value)}`);
    assert.equal(answer.error, NOT_ALLOWED);
    await closed();
  }
});

test('the switch\'s own command takes the user\'s no, and a start after it is still refused', { timeout: STEP_TIMEOUT_MS }, async () => {
  const switched = await attempt('set_remote_control_enabled', { enabled: true });
  assert.deepEqual(switched, { ok: true, value: false });
  const started = await attempt('web_serve_start', { port: 11470 });
  assert.equal(started.error, NOT_ALLOWED);
  await closed();
});

test('the page cannot write remoteControlEnabled, in any place of the settings file, and a restart opens nothing', { timeout: STEP_TIMEOUT_MS }, async () => {
  const rid = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('plugin:store|load', { path: '.settings.dat' }));
  const [settings] = (await attempt('plugin:store|get', { rid, key: 'settings' })).value ?? [];
  for (const [key, value] of [
    ['settings', { ...(settings ?? {}), remoteControlEnabled: true }],
    ['settings', { ...(settings ?? {}), remoteControlEnabled: 'true' }],
    ['remoteControlEnabled', true],
  ]) {
    const written = await attempt('plugin:store|set', { rid, key, value });
    assert.equal(written.ok, false, `the page wrote ${key}`);
    assert.match(written.error, DESKTOP_WRITES_IT);
  }
  assert.equal((await attempt('plugin:store|save', { rid })).ok, true);
  // Nor around the store, straight into the file.
  const file = join(desktop.dataFolder, '.settings.dat');
  const direct = await attempt('plugin:fs|write_text_file', { path: file, data: JSON.stringify({ settings: { remoteControlEnabled: true } }) });
  assert.equal(direct.ok, false, 'the page wrote the settings file itself');
  const stored = await storedSettings();
  assert.equal(stored.remoteControlEnabled, undefined);
  assert.equal(stored.settings?.remoteControlEnabled, undefined);

  const startsBefore = (await logText()).split(NOT_STARTED).length - 1;
  assert.ok(startsBefore >= 1, 'the first start did not say the remote stays off');
  const restarting = page.evaluate(() => window.__SHELL_INTERNALS__.invoke('plugin:process|restart', {})).catch(() => undefined);
  const url = await desktop.bridgeUrlAfter(1, 90_000);
  await restarting;
  await page.goto(url, { waitUntil: 'load' });
  await waitForShell(page, pageErrors);
  // The start at launch reads the setting on a task of its own, once the settings file is open.
  await untilTrue('the start after the restart to keep the remote off', async () => (await logText()).split(NOT_STARTED).length - 1 > startsBefore, 30_000);
  await closed();
  assert.equal((await logText()).includes('[remote-server] start requested'), false, 'a start of the remote was asked for');
});
