// What a save of a source does, against the real desktop program and the
// fake provider on 127.0.0.1, as a new user meets it: a playlist on this
// machine is refused while local network sources are off, with the way to
// the switch, and the form keeps what was typed over the trip; saved, the
// 2,000-channel playlist syncs at once, its count growing on the row, then
// what it holds; an Xtream account with a wrong password or an expired one
// is refused and nothing is stored, a good one syncs with its movies and
// series and its failing guide (404) is said on its row; a playlist that
// fails shows why on its row and "Retry" syncs it once the provider serves it.
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to
// test-results/source_save.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'source_save');
const LAN_REFUSED = 'Local network sources are off. Turn on "Allow local network sources" in Settings → Security first.';

// 2,000 channels in 20 groups.
function bigPlaylist() {
  const lines = ['#EXTM3U'];
  for (let i = 1; i <= 2000; i++) {
    lines.push(`#EXTINF:-1 tvg-id="ch${i}" group-title="Group ${i % 20}",Channel ${i}`, `http://cdn.example/live/${i}.m3u8`);
  }
  return `${lines.join('\n')}\n`;
}

function providerScript({ laterServed = false } = {}) {
  const paths = {
    // Sent slowly, so the count on the row can be seen growing.
    '/m3u/big.m3u': { body: bigPlaylist(), trickle: { bytes: 6_000, everyMs: 120 } },
  };
  if (laterServed) paths['/m3u/later.m3u'] = '#EXTM3U\n#EXTINF:-1 group-title="News",One\nhttp://cdn.example/1.m3u8\n';
  return {
    paths,
    xtream: {
      carol: {
        password: 'right',
        actions: {
          get_live_categories: { json: [{ category_id: '1', category_name: 'News' }, { category_id: '2', category_name: 'Sport' }] },
          get_live_streams: {
            json: Array.from({ length: 12 }, (_, i) => ({ num: i + 1, name: `Stream ${i}`, stream_id: 100 + i, category_id: String((i % 2) + 1) })),
          },
          get_vod_categories: { json: [{ category_id: '5', category_name: 'Films' }] },
          get_vod_streams: { json: Array.from({ length: 35 }, (_, i) => ({ stream_id: 500 + i, name: `Film ${i}`, category_id: '5', container_extension: 'mp4' })) },
          get_series_categories: { json: [{ category_id: '6', category_name: 'Shows' }] },
          get_series: { json: Array.from({ length: 4 }, (_, i) => ({ series_id: 900 + i, name: `Show ${i}`, category_id: '6' })) },
        },
        xmltv: { status: 404, body: 'no guide here' },
      },
      dave: { password: 'pw', login: { json: { user_info: { auth: 1, status: 'Expired', exp_date: '1600000000' }, server_info: {} } } },
    },
  };
}

describe('saving a source', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let files;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider(providerScript());
      files = await mkdtemp(join(tmpdir(), 'zelmo-source-save-'));
      // "Yes" to the desktop's question before local network sources go on.
      await writeFile(join(files, 'answers.json'), JSON.stringify([true]));
      desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(files, 'answers.json') } });
      browser = await launchBrowser();
      const library = await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoLibrary');
      page = await openPageWithScript(browser, desktop, library, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoLibrary');
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => files && rm(files, { recursive: true, force: true }),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `save-${name}.png`) });
  const tab = () => page.locator('.settings-content .sources-editor');
  const form = () => tab().locator('form.source-form');
  const row = (name) => tab().locator('.source-item', { has: page.locator('.source-name', { hasText: new RegExp(`^${name}$`) }) });
  const stored = () => page.evaluate(async () => (await window.storage.getSources()).data);

  async function fillForm({ type, name, url, username, password }) {
    await tab().getByRole('button', { name: '+ Add Playlist' }).click();
    await form().getByRole('radio', { name: type }).check();
    await form().getByLabel('Name', { exact: true }).fill(name);
    await form().locator('input[type="url"]').first().fill(url);
    if (username !== undefined) {
      await form().getByLabel('Username', { exact: true }).fill(username);
      await form().getByLabel('Password', { exact: true }).fill(password);
    }
  }

  test('a playlist on this computer is refused with the way to the switch; the form survives the trip', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await tab().waitFor({ timeout: 10_000 });
    await fillForm({ type: 'M3U Playlist', name: 'Big list', url: `${provider.url}/m3u/big.m3u` });
    await form().getByRole('button', { name: 'Save' }).click();
    const refusal = form().locator('.source-form-refusal');
    await refusal.getByText(LAN_REFUSED).waitFor();
    assert.deepEqual(await stored(), []);
    await refusal.scrollIntoViewIfNeeded();
    await shot('lan-refused');

    await refusal.getByRole('button', { name: 'Open Security settings' }).click();
    await page.locator('.settings-sidebar [data-key="security"][aria-current="page"]').waitFor();
    // The Security tab's switch: the desktop asks (a scripted "yes") and turns it on.
    const lan = page.locator('.settings-content').getByRole('switch', { name: /Allow local network sources/ });
    await lan.click();
    await page.waitForFunction(
      () => {
        const input = document.querySelector('.settings-content [data-setting-id="allow-lan-sources"] input[role="switch"]');
        return input !== null && !input.disabled && input.checked;
      },
      null,
      { timeout: 10_000 },
    );
    const verdict = await page.evaluate((url) => window.__SHELL_INTERNALS__.invoke('check_source_address', { url }), provider.url);
    assert.equal(verdict.allowed, true);
    await page.locator('.settings-sidebar [data-key="sources"]').click();
    await form().waitFor();
    assert.equal(await form().getByLabel('Name', { exact: true }).inputValue(), 'Big list');
    assert.equal(await form().locator('input[type="url"]').first().inputValue(), `${provider.url}/m3u/big.m3u`);
  });

  test('the saved playlist syncs at once, its count on the row, then what it holds', { timeout: STEP_TIMEOUT_MS }, async () => {
    await form().getByRole('button', { name: 'Save' }).click();
    const item = row('Big list');
    const count = item.locator('.source-sync-count');
    await count.filter({ hasText: /^Channels: [1-9][\d,]*( of 2,000)?$/ }).waitFor({ timeout: 15_000 });
    await shot('row-during-sync');
    await item.locator('.source-counts', { hasText: /^2,000 channels - 20 categories$/ }).waitFor({ timeout: 60_000 });
    await item.locator('.source-sync-progress').waitFor({ state: 'detached' });
    assert.equal(await item.locator('.source-sync-error').count(), 0, await item.innerText());
    await shot('row-after-sync');
  });

  test('an Xtream account is refused for a wrong password or as expired, and nothing is stored', { timeout: STEP_TIMEOUT_MS }, async () => {
    const before = await stored();
    for (const [username, password, text] of [
      ['carol', 'wrong', 'Wrong user name or password'],
      ['dave', 'pw', 'This account has expired'],
    ]) {
      await fillForm({ type: 'Xtream Codes', name: 'My account', url: provider.url, username, password });
      await form().getByRole('button', { name: 'Save' }).click();
      await form().locator('.source-form-refusal', { hasText: text }).waitFor({ timeout: 15_000 });
      assert.ok(await form().getByRole('button', { name: 'Save' }).isEnabled());
      assert.deepEqual(await stored(), before);
      if (username === 'carol') {
        await form().locator('.source-form-refusal').scrollIntoViewIfNeeded();
        await shot('wrong-password');
      }
      await form().getByRole('button', { name: 'Cancel' }).click();
    }
  });

  test('a good Xtream account syncs channels, movies and series; its failing guide shows on its row', { timeout: STEP_TIMEOUT_MS }, async () => {
    await fillForm({ type: 'Xtream Codes', name: 'My account', url: provider.url, username: 'carol', password: 'right' });
    await form().getByRole('button', { name: 'Save' }).click();
    const item = row('My account');
    await item.waitFor({ timeout: 15_000 });
    await item.locator('.source-counts', { hasText: /^12 channels - 2 categories - 35 movies - 4 series$/ }).waitFor({ timeout: 60_000 });
    const guide = item.locator('.source-guide-error');
    await guide
      .getByText('Guide: the provider answered 404 Not Found')
      .waitFor({ timeout: 30_000 })
      .catch(async (error) => assert.fail(`${error.message}\nthe row: ${await item.innerText()}`));
    assert.ok(await guide.getByRole('button', { name: 'Retry: My account' }).isVisible());
    await shot('guide-404');
  });

  test('a playlist that fails shows why on its row, and Retry syncs it once the provider serves it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await fillForm({ type: 'M3U Playlist', name: 'Later', url: `${provider.url}/m3u/later.m3u` });
    await form().getByRole('button', { name: 'Save' }).click();
    const item = row('Later');
    const failure = item.locator('.source-sync-error');
    await failure.waitFor({ timeout: 30_000 });
    assert.match(await failure.innerText(), /404/);
    await shot('playlist-failed');
    await provider.setScript(providerScript({ laterServed: true }));
    await failure.getByRole('button', { name: 'Retry: Later' }).click();
    await item.locator('.source-counts', { hasText: /^1 channels - 1 categories$/ }).waitFor({ timeout: 30_000 });
    assert.equal(await item.locator('.source-sync-error').count(), 0);
    assert.deepEqual(pageErrors, []);
  });
});
