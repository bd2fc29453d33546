// The controller's focus ring over the real program (test bridge) with a
// synced account: the fake provider on 127.0.0.1 serves 10,000 live channels
// with a guide for the first 300 and a list of 400 movies. The engine is
// driven through the page as the controllers will drive it, and its ring is
// photographed in the guide and on a poster.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openEveryTitle, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, xmltvGuide } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const HOUR_MS = 3_600_000;
const SLOT_MS = 30 * 60_000;
const CHANNELS = 10_000;
const GUIDED = 300;
const MOVIES = 400;
const NOT_MANAGED = /^state not managed/;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'spatial');

const name = (i) => `Channel ${String(i + 1).padStart(5, '0')}`;
const epgId = (i) => `ch${i}.test`;

function guide(from) {
  const channels = Array.from({ length: GUIDED }, (_, i) => [epgId(i), name(i)]);
  const programmes = channels.flatMap(([id], i) =>
    Array.from({ length: 48 }, (_, p) => [id, from + p * SLOT_MS, from + (p + 1) * SLOT_MS, `Show ${p} on ${i + 1}`]),
  );
  return xmltvGuide(channels, programmes);
}

describe('the focus ring over a synced account', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const hourStart = Math.floor(Date.now() / HOUR_MS) * HOUR_MS;
      provider = await startFakeProvider({
        xtream: {
          remy: {
            password: 'ring',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Everything', parent_id: 0 }] },
              get_live_streams: {
                json: Array.from({ length: CHANNELS }, (_, i) => ({
                  num: i + 1,
                  name: name(i),
                  stream_type: 'live',
                  stream_id: 1000 + i,
                  category_id: '1',
                  epg_channel_id: epgId(i),
                })),
              },
              get_vod_categories: { json: [{ category_id: '10', category_name: 'Films', parent_id: 0 }] },
              get_vod_streams: {
                json: Array.from({ length: MOVIES }, (_, i) => ({
                  stream_id: 50_000 + i,
                  name: `Film ${String(i + 1).padStart(3, '0')}`,
                  category_id: '10',
                  container_extension: 'mp4',
                  added: String(1_700_000_000 + i),
                })),
              },
            },
            xmltv: guide(hourStart - 12 * HOUR_MS),
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true, navHiddenTabs: [] }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        [
          "export * as sources from './src/sources/syncEngine.ts';",
          "export { db } from './src/data/database.ts';",
          "export * as spatial from './src/spatial/index.ts';",
        ].join('\n'),
        'zelmoRing',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoRing');
      await mkdir(shots, { recursive: true });

      const source = { id: 'ring', name: 'Ring', type: 'xtream', url: provider.url, username: 'remy', password: 'ring', enabled: true };
      const live = await saveAndSyncSource(page, 'zelmoRing', source);
      assert.deepEqual(live, { success: true });
      for (let attempt = 0; ; attempt++) {
        const answer = await page.evaluate(
          (s) =>
            window.__SHELL_INTERNALS__
              .invoke('sync_xtream_vod_movies', { sourceId: s.id, baseUrl: s.url, username: s.username, password: s.password, userAgent: null })
              .then(() => null, (error) => String(error)),
          source,
        );
        if (answer === null) break;
        if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`the movie sync failed: ${answer}`);
        await new Promise((r) => setTimeout(r, 100));
      }
      // What the engine asks the lists for is kept for the test to read.
      await page.evaluate(() => {
        window.scrollRequests = [];
        window.addEventListener('zelmo:spatial-scroll-to-index', (event) => window.scrollRequests.push(event.detail));
      });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const activeIndex = () => page.evaluate(() => document.activeElement?.dataset?.index ?? null);

  test('down from the last drawn channel scrolls the channel list and focuses the next channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-grid .guide-channel-cell[data-index="0"]').waitFor({ timeout: 30_000 });
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 30_000 });
    // The ring stands on the last drawn channel and moves down before the list has drawn more rows.
    const { from, scrolledBefore } = await page.evaluate(() => {
      const cells = [...document.querySelectorAll('.guide-grid .guide-channel-cell[data-index]')];
      const last = cells.reduce((a, b) => (Number(b.dataset.index) > Number(a.dataset.index) ? b : a));
      const scroller = document.querySelector('.guide-lanes-scroll');
      window.zelmoRing.spatial.focusElement(last);
      const index = Number(last.dataset.index);
      const drawnNext = document.querySelector(`.guide-channel-cell[data-index="${index + 1}"]`) !== null;
      if (drawnNext) throw new Error(`channel ${index + 1} is drawn already`);
      const scrolled = scroller.scrollTop;
      window.zelmoRing.spatial.spatialNavigate('down');
      return { from: index, scrolledBefore: scrolled };
    });
    await page.waitForFunction((next) => document.activeElement?.dataset?.index === String(next), from + 1, { timeout: 10_000 });
    assert.deepEqual(await page.evaluate(() => window.scrollRequests), [{ surface: 'channel-list', index: from + 1 }]);
    const cell = page.locator(`.guide-channel-cell[data-index="${from + 1}"]`);
    assert.equal(await cell.evaluate((element) => element.classList.contains('tv-focused')), true);
    assert.equal(await cell.locator('.guide-channel-name').textContent(), name(from + 1));
    assert.ok((await page.evaluate(() => document.querySelector('.guide-lanes-scroll').scrollTop)) > scrolledBefore, 'the list did not scroll');
    assert.equal(await page.locator('.tv-focused').count(), 1);
  });

  test('right from a channel lands on its programme on air', { timeout: STEP_TIMEOUT_MS }, async () => {
    const from = Number(await activeIndex());
    const row = page.locator(`.guide-channel-row:has(.guide-channel-cell[data-index="${from}"])`);
    await row.locator('.program-block.current').waitFor({ timeout: 20_000 });
    assert.equal(await page.evaluate(() => window.zelmoRing.spatial.spatialNavigate('right')), true);
    const landed = await page.evaluate(() => ({
      current: document.activeElement.matches('.program-block.current.tv-focused'),
      row: document.activeElement.closest('.guide-channel-row')?.querySelector('.guide-channel-cell')?.dataset.index,
      title: document.activeElement.querySelector('.program-block-title-text')?.textContent,
    }));
    assert.deepEqual({ current: landed.current, row: landed.row }, { current: true, row: String(from) }, JSON.stringify(landed));
    assert.match(landed.title, new RegExp(`^Show \\d+ on ${from + 1}$`));
    await page.screenshot({ path: join(shots, 'guide-ring.png') });
    // The mouse takes the ring away (the shell's engine hears it); the next key brings it back in the same lane.
    await page.mouse.move(0, 0);
    await page.mouse.move(40, 40);
    assert.equal(await page.evaluate(() => document.body.classList.contains('tv-nav-active')), false);
    await page.evaluate(() => window.zelmoRing.spatial.spatialNavigate('left'));
    assert.equal(await page.evaluate(() => document.body.classList.contains('tv-nav-active')), true);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.guide-channel-row')?.querySelector('.guide-channel-cell')?.dataset.index), String(from));
    assert.deepEqual(pageErrors, []);
  });

  test('in Movies, down from the last drawn row reaches the card of the next row', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openEveryTitle(page, 'movie');
    const screen = page.locator('.view-panel-movies');
    await screen.getByText(`${MOVIES} items`).waitFor({ timeout: 30_000 });
    await screen.locator('.media-card[data-index="0"]').waitFor();
    const { from, target } = await page.evaluate(() => {
      window.scrollRequests.length = 0;
      const cards = [...document.querySelectorAll('.view-panel-movies .media-card[data-index]')];
      const lastTop = Math.max(...cards.map((card) => card.getBoundingClientRect().top));
      const lastRow = cards.filter((card) => Math.abs(card.getBoundingClientRect().top - lastTop) <= 10);
      const columns = cards.filter((card) => Math.abs(card.getBoundingClientRect().top - cards[0].getBoundingClientRect().top) <= 10).length;
      const start = lastRow[0];
      window.zelmoRing.spatial.focusElement(start);
      const index = Number(start.dataset.index);
      if (document.querySelector(`.media-card[data-index="${index + columns}"]`) !== null) throw new Error('the next row is drawn already');
      window.zelmoRing.spatial.spatialNavigate('down');
      return { from: index, target: index + columns };
    });
    await page.waitForFunction((index) => document.activeElement?.dataset?.index === String(index), target, { timeout: 30_000 });
    assert.ok(target > from);
    assert.deepEqual(await page.evaluate(() => window.scrollRequests), [{ surface: 'vod-grid', index: target }]);
    const card = screen.locator(`.media-card[data-index="${target}"]`);
    assert.equal(await card.evaluate((element) => element.classList.contains('tv-focused')), true);
    assert.equal(await card.locator('.media-card-title').textContent(), `Film ${String(target + 1).padStart(3, '0')}`);
    // The card stands wholly in the grid's view.
    const [box, view] = await Promise.all([card.boundingBox(), screen.locator('.vod-browse-scroll').boundingBox()]);
    assert.ok(box.y >= view.y && box.y + box.height <= view.y + view.height, `the card (${box.y}..${box.y + box.height}) is outside ${view.y}..${view.y + view.height}`);
    await page.screenshot({ path: join(shots, 'poster-ring.png') });
    assert.deepEqual(pageErrors, []);
  });

  test('select opens the poster\'s page with the ring on it, back closes it, and the grid gives the card back', { timeout: STEP_TIMEOUT_MS }, async () => {
    const screen = page.locator('.view-panel-movies');
    const target = await activeIndex();
    const title = await screen.locator(`.media-card[data-index="${target}"] .media-card-title`).textContent();
    assert.equal(await page.evaluate(() => window.zelmoRing.spatial.spatialNavigate('select')), true);
    const detail = screen.locator('.vod-detail');
    await detail.getByRole('heading', { name: title }).waitFor({ timeout: 20_000 });
    await page.waitForFunction(() => document.activeElement?.closest('.vod-detail') !== null && document.activeElement.classList.contains('tv-focused'));
    // The page holds the ring as a dialog does: no key leads back to the grid behind it.
    for (const key of ['down', 'left', 'up', 'up', 'right']) {
      await page.evaluate((k) => window.zelmoRing.spatial.spatialNavigate(k), key);
      assert.equal(await page.evaluate(() => document.activeElement?.closest('.vod-detail') !== null), true, `after ${key}`);
    }
    await page.screenshot({ path: join(shots, 'detail-ring.png') });
    assert.equal(await page.evaluate(() => window.zelmoRing.spatial.spatialNavigate('back')), true);
    await detail.waitFor({ state: 'detached' });
    await page.waitForFunction(() => window.zelmoRing.spatial.restoreRegionFocus());
    assert.equal(await activeIndex(), target);
    assert.deepEqual(pageErrors, []);
  });
});
