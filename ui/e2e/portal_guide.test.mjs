// The guide of a Stalker portal source in the real desktop (test bridge),
// the program and the page in Europe/Berlin: the fake provider on 127.0.0.1
// plays the portal, its full guide (get_epg_info) and its short guides
// (get_short_epg) scripted. A sync started from the source's row stores the
// portal's guide, read in UTC, the zone the client announces; the Live TV page
// asks short guides for the rows in view, and keeps them back while a channel
// is being started. Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to
// test-results/portal_guide.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const ZONE = 'Europe/Berlin';
process.env.TZ = ZONE;

const STEP_TIMEOUT_MS = 120_000;
const HOUR_MS = 3_600_000;
const MAC = '00:1A:79:00:00:01';
const CHANNELS = 60;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'portal_guide');

// "YYYY-MM-DD hh:mm:ss" in UTC, as a portal writes for a client in UTC.
const portalText = (ms) => new Date(ms).toISOString().slice(0, 19).replace('T', ' ');
const channelId = (i) => String(501 + i);

function portalScript(url, hourStart) {
  const entry = (name, start, end) => ({
    name,
    descr: `${name}, from the portal.`,
    time: portalText(start),
    time_to: portalText(end),
    // The texts win over timestamps that disagree with them.
    start_timestamp: Math.floor(start / 1000) + 600,
    stop_timestamp: Math.floor(end / 1000) + 600,
  });
  const summer = Date.parse('2026-07-01T20:00:00Z');
  return {
    stalker: {
      macs: [MAC],
      actions: {
        'itv.get_genres': { json: { js: [{ id: '*', title: 'All' }, { id: '10', title: 'News' }] } },
        'itv.get_all_channels': {
          json: {
            js: {
              data: Array.from({ length: CHANNELS }, (_, i) => ({
                id: channelId(i),
                name: `Portal ${String(i + 1).padStart(2, '0')}`,
                cmd: `ffmpeg ${url}/stream/${channelId(i)}`,
                tv_genre_id: '10',
              })),
            },
          },
        },
        'itv.get_epg_info': {
          json: {
            js: {
              data: {
                [channelId(0)]: [entry('Portal news', hourStart, hourStart + HOUR_MS), entry('Summer gala', summer, summer + HOUR_MS)],
              },
            },
          },
        },
        'itv.get_short_epg': { json: { js: [entry('Short guide show', hourStart + HOUR_MS, hourStart + 2 * HOUR_MS)] } },
        // A channel takes a while to start, so that the start can be watched.
        'itv.create_link': { json: { js: { cmd: `ffmpeg ${url}/stream/started` } }, delayMs: 1500 },
      },
    },
  };
}

describe('the guide of a portal source', () => {
  const pageErrors = [];
  const hourStart = Math.floor(Date.now() / HOUR_MS) * HOUR_MS;
  let provider, desktop, browser, page;

  before(
    async () => {
      provider = await startFakeProvider({});
      await provider.setScript(portalScript(provider.url, hourStart));
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true }), env: { TZ: ZONE } });
      browser = await launchBrowser();
      const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1600, height: 1000 }, timezoneId: ZONE });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await page.addScriptTag({ content: await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoLibrary') });
      await openLibrary(page, 'zelmoLibrary');
      await page.evaluate(
        (source) => window.storage.saveSource(source),
        // The portal's own guide is loaded on every sync: the source's "Auto-load EPG" is on.
        { id: 'p1', name: 'Portal', type: 'stalker', url: `${provider.url}/c/`, mac: MAC, enabled: true, auto_load_epg: true },
      );
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const rows = (sql, params = []) => page.evaluate(([q, p]) => window.zelmoLibrary.db.query(q, p), [sql, params]);
  const shortGuideAsks = async () =>
    (await provider.targets()).filter((t) => t.includes('action=get_short_epg')).map((t) => new URL(t, provider.url).searchParams.get('ch_id'));

  test('a sync from the source row stores the portal guide in UTC and the guide shows it in local time', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    const tab = page.locator('.settings-content .sources-editor');
    const item = tab.locator('.source-item', { has: page.locator('.source-name', { hasText: /^Portal$/ }) });
    await item.getByRole('button', { name: /^Sync channels and EPG for this source: Portal$/ }).click();
    await item.locator('.source-sync-progress').waitFor({ timeout: 5_000 }).catch(() => undefined);
    await item.locator('.source-sync-progress').waitFor({ state: 'detached', timeout: 60_000 });

    const stored = await rows("SELECT id, title, start, \"end\" FROM programs WHERE source_id = 'p1' ORDER BY start");
    assert.deepEqual(stored.map((r) => [r.title, r.start, r.end]), [
      ['Summer gala', '2026-07-01T20:00:00.000Z', '2026-07-01T21:00:00.000Z'],
      ['Portal news', new Date(hourStart).toISOString(), new Date(hourStart + HOUR_MS).toISOString()],
    ]);
    assert.equal(stored[1].id, `p1_501_${hourStart / 1000}`);
    // 20:00 UTC is 22:00 in Berlin in summer, on the page's clock.
    assert.equal(await page.evaluate((start) => `${new Date(start).getHours()}:${String(new Date(start).getMinutes()).padStart(2, '0')}`, stored[0].start), '22:00');

    await page.keyboard.press('Escape');
    await page.locator('.settings-content').waitFor({ state: 'detached' });
    await page.locator('.nav-button[data-view="guide"]').click();
    const block = page.locator('.guide-grid .guide-channel-row:has(.guide-channel-cell[data-index="0"]) .program-block', { hasText: 'Portal news' });
    await block.waitFor({ timeout: 20_000 });
    const local = (ms) => new Intl.DateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit', hour12: true, timeZone: ZONE }).format(ms);
    const utc = (ms) => new Intl.DateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit', hour12: true, timeZone: 'UTC' }).format(ms);
    const tooltip = await block.getAttribute('title');
    assert.ok(tooltip.includes(local(hourStart)), `${tooltip} does not show ${local(hourStart)}`);
    assert.ok(!tooltip.includes(utc(hourStart)), `${tooltip} shows the UTC time ${utc(hourStart)}`);
    await page.screenshot({ path: join(shots, 'portal-guide.png') });
    assert.deepEqual(pageErrors, []);
  });

  test('the Live TV page asks short guides for the rows in view, and none while a channel is starting', { timeout: STEP_TIMEOUT_MS }, async () => {
    const grid = page.locator('.guide-grid');
    // The full pass dropped the stamps: the rows on screen are asked for at once.
    await page.waitForFunction(() => document.querySelector('.guide-channel-cell[data-index="0"]') !== null);
    let asked = [];
    for (const deadline = Date.now() + 20_000; !asked.includes(channelId(0)) && Date.now() < deadline; ) {
      asked = await shortGuideAsks();
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(asked.includes(channelId(0)), 'the first row got no short guide');
    assert.ok(!asked.includes(channelId(CHANNELS - 1)), 'a row far below the view got a short guide');
    await grid.locator('.guide-channel-row:has(.guide-channel-cell[data-index="1"]) .program-block', { hasText: 'Short guide show' }).waitFor({ timeout: 20_000 });
    await page.screenshot({ path: join(shots, 'portal-short-guide.png') });
    const beforeStart = (await shortGuideAsks()).length;

    // A channel starts (the portal takes 1.5 s to hand out its link); meanwhile the rows further down come into view.
    await grid.locator('.guide-channel-cell[data-index="0"]').click();
    await page.waitForFunction(() => typeof window.lastPlaybackTime === 'number');
    await page.evaluate(() => {
      const scroller = document.querySelector('.guide-lanes-scroll');
      scroller.scrollTop = scroller.scrollHeight;
    });
    await grid.locator(`.guide-channel-cell[data-index="${CHANNELS - 1}"]`).waitFor();
    // Well inside the 5 s after the start: nothing new was asked.
    await page.waitForFunction(() => Date.now() > window.lastPlaybackTime + 4_000);
    assert.equal((await shortGuideAsks()).length, beforeStart, 'a short guide was asked while a channel was starting');
    const targets = await provider.targets();
    assert.ok(targets.some((t) => t.includes('action=create_link')), 'the channel start never reached the portal');

    // Then the rows now in view are asked for.
    for (const deadline = Date.now() + 20_000; !asked.includes(channelId(CHANNELS - 1)) && Date.now() < deadline; ) {
      asked = await shortGuideAsks();
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(asked.includes(channelId(CHANNELS - 1)), 'the last row got no short guide after the start');
    const playedAt = await page.evaluate(() => window.lastPlaybackTime);
    assert.ok(Date.now() >= playedAt + 5_000);
    await page.screenshot({ path: join(shots, 'portal-short-guide-after-start.png') });
  });
});
