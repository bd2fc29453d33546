// The Live TV guide of a synced account in the real desktop (test bridge): the
// fake provider on 127.0.0.1 serves 10,000 live channels and a guide for some
// of them; the interface's sync engine stores both, and the guide shows the
// channels as virtualised lanes with their programmes on the time axis, the
// now line, hour navigation and programmes read for the rows on screen.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const HOUR_MS = 3_600_000;
const SLOT_MS = 30 * 60_000;
const CHANNELS = 10_000;
// Channels with a guide: the first 40 but the ninth, and 40 from the middle of the list.
const GUIDED = [...Array.from({ length: 40 }, (_, i) => i).filter((i) => i !== 8), ...Array.from({ length: 40 }, (_, i) => 5000 + i)];
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'guide');

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
const epgId = (i) => `ch${i}.test`;
// Channel numbers in list order; names in the same order.
const name = (i) => `Channel ${String(i + 1).padStart(5, '0')}`;

// 48 half-hour programmes a day for each guided channel, from 12 hours before the current hour.
function guide(from) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  for (const i of GUIDED) lines.push(`  <channel id="${epgId(i)}"><display-name>${name(i)}</display-name></channel>`);
  for (const i of GUIDED) {
    for (let p = 0; p < 48; p++) {
      const start = from + p * SLOT_MS;
      lines.push(
        `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(start + SLOT_MS)}" channel="${epgId(i)}">`,
        `    <title>Show ${p} on ${i + 1}</title>`,
        `    <desc>Episode ${p} of the show on ${name(i)}.</desc>`,
        '  </programme>',
      );
    }
  }
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

const streams = Array.from({ length: CHANNELS }, (_, i) => ({
  num: i + 1,
  name: name(i),
  stream_type: 'live',
  stream_id: 1000 + i,
  category_id: '1',
  epg_channel_id: epgId(i),
}));

describe('the guide of a synced account', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];
  // The page's clock stands still ten minutes into the current hour, so that the hour and the programme on air
  // stay the same however long the run takes and whenever it starts.
  const hourStart = Math.floor(Date.now() / HOUR_MS) * HOUR_MS;
  const now = hourStart + 10 * 60_000;
  // The programme on air: the guide starts 12 hours before the hour, in half-hour slots.
  const slot = Math.floor((now - (hourStart - 12 * HOUR_MS)) / SLOT_MS);

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          dana: {
            password: 'guide',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Everything', parent_id: 0 }] },
              get_live_streams: { json: streams },
            },
            xmltv: guide(hourStart - 12 * HOUR_MS),
          },
        },
      });
      // The category sidebar is not part of this screen yet; it is kept closed.
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
        'zelmoGuide',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors, fixedTime: now });
      await openLibrary(page, 'zelmoGuide');
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const grid = () => page.locator('.guide-grid');
  const firstMarker = () => grid().locator('.guide-hour-marker').first().textContent();
  const lanesInDocument = () => page.locator('.guide-grid .virtual-list__row').count();

  test('with no source the guide shows it is loading, then that there are no channels and where to add them', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The page's reads of the channels table wait until the test lets them go, so the loading state holds still.
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke;
      let release;
      const held = new Promise((resolve) => (release = resolve));
      internals.invoke = (command, args) => command === 'plugin:sql|select' && /\bFROM channels\b/.test(args?.query ?? '')
        ? held.then(() => invoke.call(internals, command, args))
        : invoke.call(internals, command, args);
      window.releaseChannelReads = () => {
        internals.invoke = invoke;
        release();
      };
    });
    await page.locator('.nav-button[data-view="guide"]').click();
    const body = page.locator('.guide-panel-body');
    await body.getByRole('status').filter({ hasText: 'Loading channels…' }).waitFor();
    assert.equal(await body.locator('.guide-spinner').count(), 1);
    assert.equal(await body.getByText('No channels').count(), 0);
    await page.screenshot({ path: join(shots, 'guide-loading.png') });

    await page.evaluate(() => window.releaseChannelReads());
    await body.locator('.guide-empty-title', { hasText: 'No channels' }).waitFor();
    assert.equal(await body.getByRole('status').count(), 0);
    await body.getByText('Add a playlist in Settings → Sources and its channels show here.').waitFor();
    assert.equal(await page.locator('.program-details').textContent(), 'Select a channel');
    await page.screenshot({ path: join(shots, 'guide-empty.png') });
    // The empty state's button opens the sources.
    await body.getByRole('button', { name: 'Open Sources' }).click();
    await page.locator('.sources-editor').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.sources-editor').waitFor({ state: 'detached' });
    // Back to full-screen playback until the sync is done.
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-page').waitFor({ state: 'detached' });
  });

  test('10,000 synced channels show as lanes on the time axis, only those on screen in the document', { timeout: STEP_TIMEOUT_MS }, async () => {
    const source = { id: 'gd', name: 'Guide', type: 'xtream', url: provider.url, username: 'dana', password: 'guide', enabled: true };
    const result = await page.evaluate(async (s) => {
      await window.storage.saveSource(s);
      const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
      for (let attempt = 0; ; attempt++) {
        const answer = await window.zelmoGuide.sources.syncSource(stored);
        if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
        await new Promise((r) => setTimeout(r, 100));
      }
    }, source);
    assert.deepEqual(result, { success: true });
    const [{ n }] = await page.evaluate(() => window.zelmoGuide.db.query('SELECT count(*) AS n FROM channels'));
    assert.equal(n, CHANNELS);

    await page.locator('.nav-button[data-view="guide"]').click();
    const first = grid().locator('.guide-channel-cell[data-index="0"]');
    await first.waitFor();
    assert.equal(await first.locator('.guide-channel-name').textContent(), name(0));

    // The programme on air on the first channel, in the lane, marked current.
    const running = grid().locator(`.guide-channel-row:has(.guide-channel-cell[data-index="0"]) .program-block.current`);
    await running.waitFor({ timeout: 20_000 });
    assert.equal(await running.locator('.program-block-title-text').textContent(), `Show ${slot} on 1`);
    // A channel without a guide fills its lane with the placeholder.
    assert.match(await grid().locator('.guide-channel-row:has(.guide-channel-cell[data-index="8"]) .guide-lane').textContent(), /No EPG data/);

    // The now line in the header and across the lanes, at the same place.
    const [header, lanes] = await Promise.all(
      ['.guide-now-line-header', '.guide-now-line-lanes'].map((selector) => grid().locator(selector).boundingBox()),
    );
    assert.ok(header && lanes, 'the now line is missing');
    assert.ok(Math.abs(header.x - lanes.x) < 1.5, `the now lines stand apart: ${header.x} and ${lanes.x}`);

    // 10,000 rows tall, but only the rows on screen and five either side in the document.
    const { inner, rows, viewport, rowHeight } = await page.evaluate(() => {
      const scroller = document.querySelector('.guide-lanes-scroll');
      const row = document.querySelector('.guide-grid .virtual-list__row');
      return {
        inner: document.querySelector('.guide-grid .virtual-list__inner').getBoundingClientRect().height,
        rows: document.querySelectorAll('.guide-grid .virtual-list__row').length,
        viewport: scroller.clientHeight,
        rowHeight: row.getBoundingClientRect().height,
      };
    });
    assert.ok(inner > CHANNELS * (rowHeight - 1), `the list is ${inner} px tall for ${CHANNELS} rows of ${rowHeight} px`);
    assert.ok(rows <= Math.ceil(viewport / rowHeight) + 1 + 10, `${rows} rows in the document for ${viewport} px of ${rowHeight} px rows`);
    await page.screenshot({ path: join(shots, 'guide-now.png') });
  });

  test('hour navigation moves the time axis and the now line goes with the clock', { timeout: STEP_TIMEOUT_MS }, async () => {
    const atNow = await firstMarker();
    const nowButton = grid().locator('.guide-nav-now');
    assert.equal(await nowButton.isDisabled(), true);
    await grid().locator('.guide-nav-next').click();
    await page.waitForFunction((before) => document.querySelector('.guide-hour-marker')?.textContent !== before, atNow);
    assert.equal(await grid().locator('.guide-now-line').count(), 0);
    assert.equal(await nowButton.isDisabled(), false);
    await page.screenshot({ path: join(shots, 'guide-next-hour.png') });

    // The arrow keys step too; Now returns to the clock.
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((before) => document.querySelector('.guide-hour-marker')?.textContent === before, atNow);
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((before) => document.querySelector('.guide-hour-marker')?.textContent !== before, atNow);
    await nowButton.click();
    await page.waitForFunction((before) => document.querySelector('.guide-hour-marker')?.textContent === before, atNow);
    assert.equal(await grid().locator('.guide-now-line').count(), 2);
  });

  test('programmes are read for the rows scrolled to, and the cells are reached by keyboard', { timeout: STEP_TIMEOUT_MS }, async () => {
    const far = grid().locator('.guide-channel-cell[data-index="5005"]');
    assert.equal(await far.count(), 0);
    await page.evaluate(() => {
      const scroller = document.querySelector('.guide-lanes-scroll');
      const row = document.querySelector('.guide-grid .virtual-list__row').getBoundingClientRect().height;
      scroller.scrollTop = 5000 * row;
    });
    await far.waitFor();
    const block = grid().locator('.guide-channel-row:has(.guide-channel-cell[data-index="5005"]) .program-block.current');
    await block.waitFor({ timeout: 20_000 });
    assert.match(await block.textContent(), /^Show \d+ on 5006$/);
    // The first rows have left the document.
    assert.equal(await grid().locator('.guide-channel-cell[data-index="0"]').count(), 0);
    assert.ok((await lanesInDocument()) < 60);

    // Down and up move the focus between the channel cells.
    await far.focus();
    await page.keyboard.press('ArrowDown');
    // The focus moves in the next animation frame, once the row is scrolled to.
    await page.waitForFunction(() => document.activeElement?.dataset?.index === '5006');
    await page.keyboard.press('PageDown');
    await page.waitForFunction(() => document.activeElement?.dataset?.index === '5016');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.activeElement?.dataset?.index === '5015');
    await page.screenshot({ path: join(shots, 'guide-scrolled.png') });

    // Right enters the lane on the programme on air; Right, Down and Left move among the blocks; the focused one is
    // the grid's only stop in the Tab order.
    const focusedBlock = () => page.evaluate(() => {
      const element = document.activeElement;
      return element?.classList.contains('program-block')
        ? { title: element.querySelector('.program-block-title-text')?.textContent, current: element.classList.contains('current') }
        : null;
    });
    const tabStops = () => page.$$eval('.guide-grid :is(.guide-channel-cell, .program-block)[tabindex="0"]', (elements) => elements.length);
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.activeElement?.classList.contains('program-block'));
    assert.deepEqual(await focusedBlock(), { title: `Show ${slot} on 5016`, current: true });
    assert.equal(await tabStops(), 1);
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((want) => document.activeElement?.textContent === want, `Show ${slot + 1} on 5016`);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction((want) => document.activeElement?.textContent === want, `Show ${slot + 1} on 5017`);
    assert.equal(await tabStops(), 1);
    await page.screenshot({ path: join(shots, 'guide-block-focused.png') });
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((want) => document.activeElement?.textContent === want, `Show ${slot} on 5017`);
    // Enter plays the channel as a click on the block does; Escape goes back to the channel cell.
    await page.keyboard.press('Enter');
    await grid().locator('.guide-channel-row.currently-playing .guide-channel-cell[data-index="5016"]').waitFor();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.dataset?.index === '5016');
    assert.deepEqual(pageErrors, []);
  });

  test('the programmes of a channel across days open in a dialog, searchable, closed by Escape', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => { document.querySelector('.guide-lanes-scroll').scrollTop = 0; });
    const first = grid().locator('.guide-channel-cell[data-index="0"]');
    await first.waitFor();
    await first.click();
    const open = page.locator('.program-details-view-all');
    await open.waitFor();
    await open.focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: name(0) });
    await dialog.waitFor();
    // 48 programmes from 12 hours before the current hour, over one or two local days.
    await dialog.locator('.all-programs-counts').waitFor();
    assert.match(await dialog.locator('.all-programs-counts').textContent(), /\d+ days? • 48 programs/);
    const running = dialog.locator('.all-programs-card.current');
    await running.waitFor();
    assert.match(await running.textContent(), new RegExp(`Show ${slot} on 1Running`));
    // The focus stays inside while the dialog is open.
    for (let i = 0; i < 6; i++) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]'))), true);
    await page.screenshot({ path: join(shots, 'guide-all-programs.png') });

    // All days, then a word only the descriptions hold.
    await dialog.locator('.all-programs-chip').first().click();
    await dialog.locator('.all-programs-search').fill('Episode 47 ');
    await page.waitForFunction(() => document.querySelectorAll('.all-programs-card').length === 1);
    assert.match(await dialog.locator('.all-programs-card').textContent(), /Show 47 on 1/);
    await dialog.locator('.all-programs-search').fill('nothing like this');
    await dialog.getByText('No matching programs found').waitFor();
    await page.screenshot({ path: join(shots, 'guide-all-programs-no-match.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(pageErrors, []);
  });

  test('the three-column view lists compact rows beside the live header and the schedule', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(async () => {
      await window.storage.updateSettings({ epgThreeColumn: true });
      const mirror = JSON.parse(localStorage.getItem('app-settings') ?? '{}');
      localStorage.setItem('app-settings', JSON.stringify({ ...mirror, epgThreeColumn: true }));
    });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    if (!(await page.locator('.guide-page').count())) await page.locator('.nav-button[data-view="guide"]').click();
    const strip = page.locator('.guide-grid.three-column');
    await strip.waitFor();
    assert.equal(await page.locator('.three-column-pane').textContent(), 'Select a channel');
    const firstTitle = strip.locator('.guide-channel-cell[data-index="0"] .guide-compact-title');
    await page.waitForFunction((want) => document.querySelector('.guide-channel-cell[data-index="0"] .guide-compact-title')?.textContent === want, `Show ${slot} on 1`, { timeout: 20_000 });
    assert.equal(await strip.locator('.guide-channel-cell[data-index="8"] .guide-compact-title').textContent(), 'No program information');
    assert.equal(await strip.locator('.guide-time-header').count(), 0);
    await firstTitle.click();
    const header = page.locator('.three-column-pane .live-header-title');
    await page.waitForFunction((want) => document.querySelector('.three-column-pane .live-header-title')?.textContent === want, `Show ${slot} on 1`, { timeout: 20_000 });
    assert.equal(await header.textContent(), `Show ${slot} on 1`);
    await page.locator('.schedule-row.current').waitFor();
    assert.match(await page.locator('.schedule-row.current').textContent(), new RegExp(`Show ${slot} on 1Running`));
    assert.ok((await page.locator('.schedule-day').count()) >= 1);
    await page.screenshot({ path: join(shots, 'guide-three-column.png') });
    assert.deepEqual(pageErrors, []);
  });
});
