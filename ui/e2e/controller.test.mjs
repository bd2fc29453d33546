// Pads over the real program (test bridge): button events are emitted through
// the event plugin exactly as the desktop's listener sends them, and move the
// focus ring in the guide; "south" plays the channel the ring is on.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const CHANNELS = 30;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'controller');
const name = (i) => `Channel ${String(i + 1).padStart(2, '0')}`;

describe('a pad over a synced account', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          pat: {
            password: 'pad',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Everything', parent_id: 0 }] },
              get_live_streams: {
                json: Array.from({ length: CHANNELS }, (_, i) => ({ num: i + 1, name: name(i), stream_type: 'live', stream_id: 1000 + i, category_id: '1' })),
              },
            },
          },
        },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true, navHiddenTabs: [], controllerEnabled: true }),
      });
      browser = await launchBrowser();
      const script = await pageBundle(
        ["export * as sources from './src/sources/syncEngine.ts';", "export { db } from './src/data/database.ts';", "export * as spatial from './src/spatial/index.ts';",
          // The phone side's entry, as the remote's command listener calls it.
          "export { handlePhoneNavMessage } from './src/remote/index.ts';",
        ].join('\n'),
        'zelmoPad',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoPad');
      await mkdir(shots, { recursive: true });
      const source = { id: 'pad', name: 'Pad', type: 'xtream', url: provider.url, username: 'pat', password: 'pad', enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoPad', source), { success: true });
      // The commands the page sends are kept for the test to read.
      await page.evaluate(() => {
        const internals = window.__SHELL_INTERNALS__;
        const invoke = internals.invoke.bind(internals);
        window.__calls = [];
        internals.invoke = (cmd, args, options) => {
          if (cmd === 'mpv_load' || cmd === 'remote_ws_broadcast') window.__calls.push({ cmd, args });
          return invoke(cmd, args, options);
        };
      });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const pad = (action, pressed) =>
    page.evaluate(
      (payload) => window.__SHELL_INTERNALS__.invoke('plugin:event|emit', { event: 'zelmo://gamepad', payload }),
      { action, button: action, pressed, gamepad_id: 0, gamepad_name: 'Xbox Wireless Controller' },
    );
  const tap = async (action) => {
    await pad(action, true);
    await pad(action, false);
    await new Promise((r) => setTimeout(r, 120));
  };

  test('the d-pad moves the ring down the guide and south plays the channel it is on', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.bringToFront();
    await page.locator('.nav-button[data-view="guide"]').click();
    const first = page.locator('.guide-grid .guide-channel-cell[data-index="0"]');
    await first.waitFor({ timeout: 30_000 });
    // The test's own bundle has a focus engine of its own; the page's engine starts from the focused element.
    await first.focus();
    // Presses of one action that the page takes within 60 ms of each other are one press seen twice, and on a
    // busy machine the events of two taps sent 120 ms apart can reach the page together: each tap waits for the
    // ring to move, and the next follows well after the page took it.
    for (const index of ['1', '2']) {
      await pad('dpad_down', true);
      await pad('dpad_down', false);
      await page.waitForFunction((want) => document.activeElement?.dataset?.index === want, index, { timeout: 10_000 });
      await new Promise((r) => setTimeout(r, 120));
    }
    const cell = page.locator('.guide-channel-cell[data-index="2"]');
    assert.equal(await cell.evaluate((e) => e.classList.contains('tv-focused')), true);
    assert.equal(await cell.locator('.guide-channel-name').textContent(), name(2));
    const ringed = await page.evaluate(() => [...document.querySelectorAll('.tv-focused')].map((e) => e.className + '@' + (e.dataset.index ?? '')));
    assert.equal(ringed.length, 1, JSON.stringify(ringed));
    await page.screenshot({ path: join(shots, 'guide-ring.png') });

    await tap('south');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mpv_load'), null, { timeout: 20_000 });
    const load = await page.evaluate(() => window.__calls.find((c) => c.cmd === 'mpv_load').args);
    assert.match(JSON.stringify(load), /\/1002(\.\w+)?"/);
    await page.screenshot({ path: join(shots, 'guide-south-played.png') });
    assert.deepEqual(pageErrors, []);
  });

  test('a search field focused after phone input asks the phones once, and the phone text fills it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => {
      window.__calls.length = 0;
      window.zelmoPad.handlePhoneNavMessage({ type: 'nav', key: 'up' });
    });
    const search = page.locator('#title-bar-search');
    await search.focus();
    await page.evaluate(() => window.zelmoPad.handlePhoneNavMessage({ type: 'nav', key: 'select' }));
    await new Promise((r) => setTimeout(r, 300));
    const requests = await page.evaluate(() =>
      window.__calls.filter((c) => c.cmd === 'remote_ws_broadcast').map((c) => JSON.parse(c.args.payload)),
    );
    assert.equal(requests.length, 1, JSON.stringify(requests));
    const [request] = requests;
    assert.deepEqual({ ...request, fieldId: typeof request.fieldId }, { type: 'requestText', fieldId: 'string', value: '', label: 'Search Channels & EPG' });
    assert.equal(await page.locator('.osk').count(), 0);

    await page.evaluate((fieldId) => window.zelmoPad.handlePhoneNavMessage({ type: 'textInput', fieldId, text: 'Channel 07', commit: true }), request.fieldId);
    await page.waitForFunction(() => document.querySelector('#title-bar-search').value === 'Channel 07', null, { timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'phone-text.png') });
    // A text for a field that is gone goes nowhere.
    await page.evaluate(() => window.zelmoPad.handlePhoneNavMessage({ type: 'textInput', fieldId: 'text-field-gone', text: 'nope', commit: true }));
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await search.inputValue(), 'Channel 07');
    assert.deepEqual(pageErrors, []);
  });
});
