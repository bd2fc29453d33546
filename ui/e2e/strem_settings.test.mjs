// Settings > Strem against the real desktop program: the user switches the
// stream picker to auto-play, turns on the stream cache and sets how long it
// lasts, and imports a badge set from a fake on 127.0.0.1 (reached because
// local network sources are allowed). The values are in the settings file and
// shown again when the program starts anew on that file. Screenshots at
// 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'strem_settings');

const BADGE_SET = {
  filters: [
    { id: 'a', groupId: 'g1', name: 'Remux', pattern: '(?i)remux', tagColor: '#FF2563EB', textColor: '#FFFFFFFF' },
    { id: 'b', groupId: 'g1', name: 'Atmos', pattern: '(?i)atmos', tagColor: '#FFF0F0F0' },
    { id: 'c', groupId: 'g2', name: 'HDR', pattern: '(?i)hdr' },
  ],
  groups: [
    { id: 'g1', name: 'Quality' },
    { id: 'g2', name: 'Visual' },
  ],
};

async function startBadgeHost() {
  const server = createServer((request, response) => {
    if (request.url === '/sets/fusion.json') {
      response.setHeader('content-type', 'application/json');
      response.end(JSON.stringify(BADGE_SET));
    } else {
      response.statusCode = 404;
      response.end('{}');
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => new Promise((r) => server.close(r)) };
}

async function eventually(check, what) {
  const until = Date.now() + 5_000;
  while (!(await check())) {
    if (Date.now() > until) assert.fail(`${what} did not reach the settings file`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('Settings > Strem', () => {
  let desktop;
  let browser;
  let page;
  let host;
  const pageErrors = [];

  const start = async (settings) => {
    desktop = await startDesktop({ prepareHome: settingsFile(settings) });
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    page = await context.newPage();
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(desktop.url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
  };

  before(
    async () => {
      host = await startBadgeHost();
      browser = await launchBrowser();
      await mkdir(shots, { recursive: true });
      await start({ allowLanSources: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => host?.stop(),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const stored = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings ?? {};
  const tab = () => page.locator('.settings-content [data-tab="strem"]');
  const openTab = async () => {
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="strem"]').click();
    await tab().waitFor({ timeout: 10_000 });
  };

  test('picker mode, cache time and an imported badge set are stored', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab();
    assert.equal(await tab().getByRole('button', { name: 'Show Picker' }).getAttribute('aria-pressed'), 'true');
    assert.match(await tab().locator('.strem-source').first().innerText(), /Default\s+24 filters · 5 groups/);
    await shot('strem-fresh');

    await tab().getByRole('button', { name: 'Auto-play' }).click();
    await tab().getByRole('switch', { name: 'Cache fetch results' }).click();
    const slider = tab().getByRole('slider', { name: /Cache Expiration/ });
    await slider.focus();
    for (let i = 0; i < 7; i += 1) await page.keyboard.press('ArrowRight');
    await tab().getByText('Cache Expiration (12m)').waitFor();

    await tab().getByRole('button', { name: 'Import' }).click();
    await tab().getByRole('alert').getByText('Enter a badge JSON URL or paste the JSON content.').waitFor();
    await tab().getByRole('textbox', { name: 'https://example.com/badges.json' }).fill(`${host.url}/sets/fusion.json`);
    await tab().getByRole('button', { name: 'Import' }).click();
    await tab().getByText('3 filters · 2 groups').waitFor();
    await tab().getByRole('button', { name: /fusion\.json/ }).click();
    await tab().getByText('PREVIEW BADGES (3)').waitFor();
    await shot('strem-imported');

    await eventually(async () => {
      const s = await stored();
      return (
        s.stremioStreamPickerMode === 'autoplay' &&
        s.stremioCacheFetchResults === true &&
        s.stremioCacheFetchTimeout === 12 &&
        Array.isArray(s.badgeSources) &&
        s.badgeSources.length === 2
      );
    }, 'the changes');
    const sources = (await stored()).badgeSources;
    assert.deepEqual(
      sources.map((s) => [s.name, s.isActive, s.payload.filters.length]),
      [
        ['Default', true, 24],
        ['fusion.json', true, 3],
      ],
    );
  });

  test('the values are shown again when the program starts on the same file', { timeout: STEP_TIMEOUT_MS }, async () => {
    const settings = await stored();
    await stopAll(() => page.context().close(), () => desktop.stop());
    await start(settings);
    await openTab();
    assert.equal(await tab().getByRole('button', { name: 'Auto-play' }).getAttribute('aria-pressed'), 'true');
    await tab().getByText('Cache Expiration (12m)').waitFor();
    await tab().getByText('3 filters · 2 groups').waitFor();
    await shot('strem-after-restart');
    assert.deepEqual(pageErrors, []);
  });
});
