// End-to-end check of the interface against the real desktop program over its
// test bridge: the page boots, commands answer, errors carry the desktop's
// text, and events travel to the page and stop when unlistened.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const SILENCE_MS = 500;

let desktop;
let browser;
let page;
const pageErrors = [];
const requestedUrls = [];

before(
  async () => {
    desktop = await startDesktop();
    browser = await launchBrowser();
    page = await browser.newPage();
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('request', (request) => requestedUrls.push(new URL(request.url()).pathname));
    const response = await page.goto(desktop.url, { waitUntil: 'load' });
    assert.ok(response?.ok(), `the entry page did not load: HTTP status ${response?.status()}`);
  },
  { timeout: STEP_TIMEOUT_MS },
);

after(async () => {
  await stopAll(
    () => browser?.close(),
    () => desktop?.stop(),
  );
});

test('the interface replaces the boot splash with its shell', { timeout: STEP_TIMEOUT_MS }, async () => {
  await page
    .locator('#boot-splash')
    .waitFor({ state: 'detached', timeout: 20_000 })
    .catch(() => assert.fail(`the boot splash is still there; page errors: ${JSON.stringify(pageErrors)}`));
  await page
    .locator('#root .app .title-bar')
    .waitFor({ state: 'visible', timeout: 5_000 })
    .catch(() => assert.fail('the application shell is not visible'));
  assert.deepEqual(pageErrors, [], 'the page reported script errors');
  assert.deepEqual(
    requestedUrls.filter((path) => path.endsWith('/shell-mock.js')),
    [],
    'the entry page must not load the browser mock bridge',
  );
});

test('plugin:app|version answers the running version', { timeout: STEP_TIMEOUT_MS }, async () => {
  const version = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('plugin:app|version'));
  assert.equal(version, '2.5.7');
});

test('unknown commands fail with their name exactly as sent', { timeout: STEP_TIMEOUT_MS }, async () => {
  const names = ['no_such_command', 'Plugin_typo', 'GET_SETTINGS'];
  const outcomes = await page.evaluate(
    (commands) =>
      Promise.all(
        commands.map((cmd) =>
          window.__SHELL_INTERNALS__.invoke(cmd, {}).then(
            (value) => ({ cmd, resolved: value }),
            (error) => ({ cmd, rejected: error }),
          ),
        ),
      ),
    names,
  );
  assert.deepEqual(
    outcomes,
    names.map((cmd) => ({ cmd, rejected: `Command ${cmd} not found` })),
  );
});

test('an emitted event comes back to a listener, and stops after unlisten', { timeout: STEP_TIMEOUT_MS }, async () => {
  const outcome = await page.evaluate(async (silenceMs) => {
    const internals = window.__SHELL_INTERNALS__;
    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const received = [];
    const handler = internals.transformCallback((event) => received.push(event));
    const eventId = await internals.invoke('plugin:event|listen', {
      event: 'e2e-ping',
      target: { kind: 'Any' },
      handler,
    });
    await internals.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 1 } });
    for (const deadline = Date.now() + 10_000; received.length === 0 && Date.now() < deadline; ) await sleep(20);
    // Room for a duplicate delivery of the same emit to show up.
    await sleep(silenceMs);
    const beforeUnlisten = received.splice(0);

    window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('e2e-ping', eventId);
    await internals.invoke('plugin:event|unlisten', { event: 'e2e-ping', eventId });
    await internals.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { n: 2 } });
    await sleep(silenceMs);
    return { eventId, beforeUnlisten, afterUnlisten: received };
  }, SILENCE_MS);

  assert.equal(typeof outcome.eventId, 'number', `plugin:event|listen answered ${JSON.stringify(outcome.eventId)}`);
  assert.equal(outcome.beforeUnlisten.length, 1, `expected one delivery, got ${JSON.stringify(outcome.beforeUnlisten)}`);
  const [delivery] = outcome.beforeUnlisten;
  assert.equal(typeof delivery.id, 'number', `the delivery has no numeric id: ${JSON.stringify(delivery)}`);
  assert.deepEqual({ event: delivery.event, payload: delivery.payload }, { event: 'e2e-ping', payload: { n: 1 } });
  assert.deepEqual(outcome.afterUnlisten, [], 'an event arrived after unlisten');
});

test('the shell object carries its core and plugin members, fixed', { timeout: STEP_TIMEOUT_MS }, async () => {
  const result = await page.evaluate(() => {
    const shell = window.__SHELL__;
    const before = shell.fs;
    try {
      shell.fs = {};
    } catch {
      // strict-mode pages throw on a read-only member; the value is what counts
    }
    return { names: Object.getOwnPropertyNames(shell).sort(), fsKept: shell.fs === before };
  });
  const expected = ['app', 'core', 'dialog', 'dpi', 'event', 'fs', 'http', 'image', 'log', 'menu', 'mocks', 'opener',
    'path', 'process', 'shell', 'sql', 'store', 'tray', 'updater', 'webview', 'webviewWindow', 'window'];
  assert.deepEqual(result.names, expected);
  assert.equal(result.fsKept, true);
  assert.equal(await page.evaluate(() => window.__SHELL__.app.getVersion()), '2.5.7');
});
