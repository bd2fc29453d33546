// Settings > LiveTV against the real desktop program over the test bridge: an
// account of the fake provider whose logos a loopback server serves through
// the desktop's logo cache. The logo page's cache figures, pruning and
// clearing, the background-detection reset, the channel order and the
// three-column view's full path are checked against what the desktop holds.
// Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const MIB = 1048576;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'livetv_settings');

// A 2 x 2 PNG of dark pixels.
const LOGO = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGNgYGD4z8DAwMDEwMDAAAAPAAEFTEd+AAAAAElFTkSuQmCC', 'base64');
const CHANNELS = ['Zulu News', 'Alpha One', 'Mike Sports', 'Bravo Kids'];

describe('Settings > LiveTV', () => {
  let provider;
  let logos;
  let desktop;
  let browser;
  let page;
  let script;
  const pageErrors = [];

  // Every desktop call of the page is recorded with its arguments.
  const recordCalls = () =>
    page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__calls = [];
      internals.invoke = (cmd, args, options) => {
        window.__calls.push([cmd, args]);
        return invoke(cmd, args, options);
      };
    });
  const calls = (command) => page.evaluate((c) => window.__calls.filter(([cmd]) => cmd === c).map(([, args]) => args), command);

  const reloadPage = async () => {
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: script });
    await recordCalls();
  };

  before(
    async () => {
      logos = createServer((_request, response) => {
        response.writeHead(200, { 'content-type': 'image/png' });
        response.end(LOGO);
      });
      await new Promise((ready) => logos.listen(0, '127.0.0.1', ready));
      const streams = CHANNELS.map((name, i) => ({
        num: i + 1,
        name,
        stream_type: 'live',
        stream_id: 100 + i,
        category_id: '1',
        stream_icon: `http://127.0.0.1:${logos.address().port}/logos/${i}.png`,
      }));
      provider = await startFakeProvider({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: streams },
            },
          },
        },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ v3DefaultMigrated: true, allowLanSources: true, logoCacheEnabled: true, channelSortOrder: 'provider' }),
      });
      browser = await launchBrowser();
      script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoLiveTvSettings');
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoLiveTvSettings');
      const source = { id: 'lv', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true };
      const synced = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoLiveTvSettings.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await new Promise((r) => setTimeout(r, 100));
        }
      }, source);
      assert.deepEqual(synced, { success: true });
      // The sync ran in the test's copy of the data layer: the page starts afresh to see it.
      await reloadPage();
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => new Promise((done) => logos?.close(done))));

  const shot = async (name) => {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: join(shots, `${name}.png`) });
  };
  const content = () => page.locator('.settings-content');
  const names = () => page.locator('.guide-grid .guide-channel-name').allTextContents();
  const stored = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  // The folder also holds the cache's own index (logo_cache.db and its journal).
  const cachedFiles = async () => (await readdir(join(desktop.dataFolder, 'logo_cache')).catch(() => [])).filter((name) => !name.startsWith('logo_cache.db')).length;
  const until = async (what, check, ms = 10_000) => {
    const end = Date.now() + ms;
    while (!(await check())) {
      if (Date.now() > end) assert.fail(`${what} did not happen within ${ms / 1000} s`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const openGuideCategory = async () => {
    if (!(await page.locator('.guide-page').count())) await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = page.locator('.category-sidebar .sidebar-source', { hasText: 'Lena TV' });
    await sourceRow.waitFor();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: /^News\d+$/ }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, CHANNELS.length);
  };
  const openLiveTv = async (subTab) => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="livetv"]').click();
    await content().locator('[data-tab="livetv"]').first().waitFor();
    await content().getByRole('tab', { name: subTab }).click();
  };
  const closeSettings = async () => {
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay').waitFor({ state: 'detached' });
  };

  test('the logo cache: figures from the desktop, pruning on a new limit, "Unlimited" and "Clear Logo Cache"', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openGuideCategory();
    await until('the logos reaching the cache', async () => (await cachedFiles()) === CHANNELS.length, 30_000);
    const stats = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('get_logo_cache_stats', { enabled: true, maxBytes: 262144000, ttlDays: 30 }));
    assert.equal(stats.total_files, CHANNELS.length);

    await openLiveTv('Logo Settings');
    const figures = content().getByRole('status', { name: 'Cache usage' });
    await figures.getByText(`${CHANNELS.length} Cached Logos`).waitFor();
    const sizeText = `${stats.total_bytes} B / 250 MB`;
    assert.equal(await figures.locator('.livetv-cache-size').textContent(), sizeText);
    assert.equal(await figures.getByRole('meter').count(), 1);
    await content().locator('.livetv-cache-stats').scrollIntoViewIfNeeded();
    await shot('logo-cache');

    const limit = content().getByRole('combobox', { name: 'Max cache size' });
    const lifetime = content().getByRole('combobox', { name: 'Cache expiration' });
    await limit.selectOption({ label: '500 MB' });
    await lifetime.selectOption({ label: '7 Days' });
    await limit.selectOption({ label: '250 MB' });
    await until('the third prune', async () => (await calls('prune_logo_cache')).length === 3);
    assert.deepEqual((await calls('prune_logo_cache')).at(-1), { maxBytes: 250 * MIB, ttlDays: 7 });
    await until('the stored choice', async () => (await stored()).logoCacheMaxMb === 250 && (await stored()).logoCacheTtlDays === 7);

    await limit.selectOption({ label: 'Unlimited' });
    await until('the usage bar leaving', async () => (await figures.getByRole('meter').count()) === 0);
    assert.equal(await figures.locator('.livetv-cache-size').textContent(), `${stats.total_bytes} B`);
    assert.deepEqual((await calls('prune_logo_cache')).at(-1), { maxBytes: 0, ttlDays: 7 });

    await content().getByRole('button', { name: 'Clear Logo Cache' }).click();
    await figures.getByText('0 Cached Logos').waitFor();
    assert.equal(await figures.locator('.livetv-cache-size').textContent(), '0 B');
    assert.equal(await cachedFiles(), 0);
    await shot('logo-cache-cleared');
    assert.deepEqual(pageErrors, []);
  });

  test('"Reset Logo Background Detection" forgets the verdicts and the preview tiles are measured again', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openLiveTv('Logo Settings');
    // The dark and light samples are drawn on their fixed backgrounds; the third follows the detection.
    const previewUrls = await content().locator('[data-preview="default"] img').evaluateAll((images) => images.map((image) => image.getAttribute('src')));
    assert.equal(previewUrls.length, 1);
    const verdicts = () => page.evaluate(() => JSON.parse(localStorage.getItem('zelmo.logo-luminance.v1') ?? 'null'));
    // The verdicts are written at most every 2 s.
    await until('the preview verdicts', async () => {
      const now = await verdicts();
      return previewUrls.every((url) => now?.[url] !== undefined);
    }, 15_000);
    await content().getByRole('button', { name: 'Reset Logo Background Detection' }).click();
    assert.equal(await verdicts(), null);
    await until('the preview measured again', async () => {
      const now = await verdicts();
      return previewUrls.every((url) => now?.[url] !== undefined);
    }, 15_000);
    // The dark label of the default tile sits on a light tile.
    await content().locator('[data-preview="default"] .guide-channel-logo.logo-on-light').waitFor();
    await content().locator('.livetv-logo-tiles').scrollIntoViewIfNeeded();
    await shot('logo-preview');
    await closeSettings();
  });

  test('"Alphabetical (A-Z)" reorders the open guide at once and is kept for the next start', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openGuideCategory();
    assert.deepEqual(await names(), CHANNELS);
    await openLiveTv('Sort & Channels');
    await content().getByRole('combobox', { name: 'Sort order' }).first().selectOption({ label: 'Alphabetical (A-Z)' });
    await shot('sort-order');
    // The default-category picker lists the source's categories by name.
    await content().getByRole('button', { name: 'Last Opened Category' }).click();
    const picker = page.getByRole('dialog', { name: 'Default category' });
    await picker.getByRole('button', { name: /Lena TV/ }).click();
    await picker.getByRole('button', { name: /^News/ }).waitFor();
    await shot('default-category');
    await picker.getByRole('button', { name: /^News/ }).click();
    await content().getByRole('button', { name: 'News' }).waitFor();
    await until('the stored default category', async () => typeof (await stored()).defaultCategory === 'string' && (await stored()).defaultCategory !== '__last__');
    await closeSettings();
    assert.deepEqual(await names(), [...CHANNELS].sort());
    await until('the stored order', async () => (await stored()).channelSortOrder === 'alphabetical');
    await reloadPage();
    await openGuideCategory();
    assert.deepEqual(await names(), [...CHANNELS].sort());
  });

  test('the widget page previews the chosen scale', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openLiveTv('Widgets & Scales');
    await content().getByRole('button', { name: '150%' }).first().click();
    await until('the stored scale', async () => (await stored()).widgetScale === 1.5);
    await shot('widgets');
    await content().getByRole('button', { name: 'Reset to Defaults' }).first().click();
    await until('the stored defaults', async () => (await stored()).widgetScale === 1 && (await stored()).widgetBgOpacity === 0.55);
    await closeSettings();
  });

  test('with "Show full channel path" the three-column header shows the source and category', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openLiveTv('EPG Grid');
    await content().getByRole('switch', { name: '3-Column View' }).check();
    await content().getByRole('switch', { name: 'Show full channel path' }).check();
    await shot('epg-grid');
    await closeSettings();
    await openGuideCategory();
    await page.locator('.guide-grid.three-column .guide-channel-cell[data-index="0"]').click();
    const path = page.locator('.three-column-pane .live-header-path');
    await path.waitFor({ timeout: 20_000 });
    assert.equal(await path.textContent(), 'Lena TV / News / Alpha One');
    assert.equal(await page.locator('.three-column-pane .live-header-channel').count(), 0);
    await shot('three-column-path');
    assert.deepEqual(pageErrors, []);
  });
});
