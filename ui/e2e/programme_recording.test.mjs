// Recording from a guide programme's menu in the real desktop (test bridge):
// an Xtream account of the fake provider (one connection, as its login
// says) with a catch-up channel and a guide. A future programme is scheduled
// daily with two minutes of start padding; an overlapping one on the other
// channel meets the desktop's conflict question; a past one is downloaded
// from the provider's archive; and the menu opens from a search-result
// card, a row of the three-column schedule and a card's "More options" in
// "View All Programs". Screenshots at 1600x1000 in
// test-results/programme_recording/.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import {
  launchBrowser,
  openLibrary,
  openPageWithScript,
  pageBundle,
  reloadWithSettings,
  saveAndSyncSource,
  settingsFile,
  startDesktop,
  stopAll,
  waitForShell,
  xmltvGuide,
} from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const HOUR_MS = 3_600_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'programme_recording');

// The programmes to come begin two hours after the current hour did: their
// schedules, start padding and all, stay an hour off at any minute the test
// runs, so the recorder (which starts what is due within a minute) never
// starts one, whose failed start on this provider would take it out of the
// conflict count.
const LATER = 2 * HOUR_MS;
const guide = (hour) =>
  xmltvGuide(
    [['harbour.test', 'Harbour One'], ['bay.test', 'Bay Two']],
    [
      ['harbour.test', hour - 2 * HOUR_MS, hour - HOUR_MS, 'Old Regatta'],
      ['harbour.test', hour - HOUR_MS, hour + LATER, 'Harbour Lights'],
      ['harbour.test', hour + LATER, hour + LATER + HOUR_MS, 'Evening Show'],
      ['bay.test', hour - HOUR_MS, hour + LATER, 'Morning Tide'],
      ['bay.test', hour + LATER, hour + LATER + HOUR_MS, 'Bay Late'],
    ],
  );

describe('recording from the programme menu', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let script;
  let hour;
  const pageErrors = [];

  before(
    async () => {
      hour = Math.floor(Date.now() / HOUR_MS) * HOUR_MS;
      provider = await startFakeProvider({
        xtream: {
          rc: {
            password: 'pw',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Coast', parent_id: 0 }] },
              get_live_streams: {
                json: [
                  { num: 1, name: 'Harbour One', stream_type: 'live', stream_id: 301, category_id: '1', epg_channel_id: 'harbour.test', tv_archive: 1, tv_archive_duration: 3 },
                  { num: 2, name: 'Bay Two', stream_type: 'live', stream_id: 302, category_id: '1', epg_channel_id: 'bay.test' },
                ],
              },
            },
            xmltv: guide(hour),
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoRec');
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoRec');
      await mkdir(shots, { recursive: true });
      const source = { id: 'rc', name: 'Coast TV', type: 'xtream', url: provider.url, username: 'rc', password: 'pw', enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoRec', source), { success: true });
      await page.reload({ waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await page.addScriptTag({ content: script });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const sidebar = () => page.locator('.category-sidebar');
  const block = (title) => page.locator('.guide-grid .program-block', { hasText: title });
  const menu = () => page.getByRole('menu');
  const schedules = () => page.evaluate(() => window.zelmoRec.db.query('SELECT * FROM dvr_schedules ORDER BY id'));

  // The Coast category of the synced source, in the grid or the three-column view.
  async function openCoast() {
    if ((await page.locator('.guide-panel').count()) === 0) await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = sidebar().locator('.sidebar-source', { hasText: 'Coast TV' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar().locator('.sidebar-category', { hasText: /^Coast\d+$/ }).click();
    await page.locator('.guide-grid .guide-channel-cell', { hasText: 'Harbour One' }).waitFor({ timeout: 30_000 });
  }

  async function scheduleFrom(title, fill) {
    await block(title).click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Schedule Recording' }).click();
    const dialog = page.getByRole('dialog', { name: 'Schedule Recording' });
    await dialog.waitFor();
    await fill?.(dialog);
    await dialog.getByRole('button', { name: /Schedule$/ }).click();
    return dialog;
  }

  test('a future programme is scheduled daily with two minutes of start padding', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCoast();
    await block('Evening Show').click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Schedule Recording' }).waitFor();
    // A programme that has not begun offers no download from the archive.
    assert.equal(await menu().getByRole('menuitem', { name: 'Download Catchup' }).count(), 0);
    await page.screenshot({ path: join(shots, 'programme-menu.png') });
    await page.keyboard.press('Escape');
    await menu().waitFor({ state: 'detached' });

    await scheduleFrom('Evening Show', async (dialog) => {
      await dialog.getByLabel('Recurrence').selectOption('daily');
      await dialog.getByRole('group', { name: 'Start padding' }).getByRole('button', { name: '2m' }).click();
      await dialog.getByText('-2m early').waitFor();
      await page.screenshot({ path: join(shots, 'schedule-options.png') });
    });
    const done = page.getByRole('dialog', { name: 'Recording scheduled' });
    await done.getByText('Evening Show has been scheduled').waitFor();
    await page.screenshot({ path: join(shots, 'recording-scheduled.png') });
    await done.getByRole('button', { name: 'OK' }).click();
    const [row] = await schedules();
    assert.equal(row.program_title, 'Evening Show');
    assert.equal(row.recurrence, 'daily');
    assert.equal(Number(row.start_padding_sec), 120);
    assert.equal(Number(row.scheduled_start), (hour + LATER) / 1000);
    assert.deepEqual(pageErrors, []);
  });

  test('an overlapping schedule on the one-connection source is asked about; Cancel stores nothing, "Ignore and Record" stores it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCoast();
    await scheduleFrom('Bay Late');
    let question = page.getByRole('alertdialog', { name: 'Scheduling conflict' });
    await question.getByText('1 overlapping recording(s) reaches/exceeds connection limit (1 max)').waitFor();
    await page.screenshot({ path: join(shots, 'scheduling-conflict.png') });
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    assert.equal((await schedules()).length, 1);

    await scheduleFrom('Bay Late');
    question = page.getByRole('alertdialog', { name: 'Scheduling conflict' });
    await question.getByRole('button', { name: 'Ignore and Record' }).click();
    await page.getByRole('dialog', { name: 'Recording scheduled' }).getByRole('button', { name: 'OK' }).click();
    const rows = await schedules();
    assert.deepEqual(rows.map((r) => r.program_title), ['Evening Show', 'Bay Late']);
    assert.equal(rows[1].recurrence, null);
    assert.deepEqual(pageErrors, []);
  });

  test('a past programme is downloaded from the provider’s archive', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCoast();
    // The guide starts at the current hour: two hours back shows the programme that has ended.
    const past = block('Old Regatta');
    for (let i = 0; i < 3 && (await past.count()) === 0; i++) {
      await page.getByRole('button', { name: /Previous hour/ }).click();
      await page.waitForTimeout(300);
    }
    await past.click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Download Catchup' }).click();
    const dialog = page.getByRole('dialog', { name: '📥 Download Catchup Program' });
    await dialog.getByLabel('Start padding (minutes)').fill('2');
    await dialog.getByLabel('End padding (minutes)').fill('5');
    await page.screenshot({ path: join(shots, 'catchup-download.png') });
    await dialog.getByRole('button', { name: 'Download' }).click();
    const started = page.getByRole('dialog', { name: 'Recording started' });
    await started.getByText('Started recording catch-up for Old Regatta').waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(shots, 'recording-started.png') });
    await started.getByRole('button', { name: 'OK' }).click();

    const row = (await schedules()).find((r) => r.program_title === 'Old Regatta');
    assert.equal(Number(row.scheduled_end) - Number(row.scheduled_start), 3600);
    assert.deepEqual([Number(row.start_padding_sec), Number(row.end_padding_sec)], [120, 300]);
    assert.match(row.stream_url, /\/timeshift\/rc\/pw\/67\/\d{4}-\d\d-\d\d:\d\d-\d\d\/301\.ts$/);
    // The desktop starts a schedule in the past at once: it asks the provider for the archive and keeps a recording row.
    const deadline = Date.now() + 60_000;
    for (;;) {
      const targets = await provider.targets();
      const recordings = await page.evaluate((id) => window.zelmoRec.db.query('SELECT * FROM dvr_recordings WHERE schedule_id = $1', [id]), row.id);
      if (targets.some((t) => t.includes('/timeshift/rc/pw/67/')) && recordings.length > 0) break;
      if (Date.now() > deadline) assert.fail(`no archive request or recording row: ${JSON.stringify(targets.slice(-5))}`);
      await new Promise((r) => setTimeout(r, 250));
    }
    assert.deepEqual(pageErrors, []);
  });

  test('the menu opens from a search-result card, a three-column row and "More options" in View All Programs', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCoast();
    const search = page.locator('#title-bar-search');
    await search.fill('evening');
    await page.getByRole('tab', { name: /Upcoming/ }).click();
    const card = page.locator('.search-result-card', { hasText: 'Evening Show' });
    await card.click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Schedule Recording' }).waitFor();
    assert.equal(await menu().locator('.sidebar-context-menu-header').textContent(), 'Evening Show');
    await page.screenshot({ path: join(shots, 'menu-search-card.png') });
    await page.keyboard.press('Escape');
    await menu().waitFor({ state: 'detached' });
    await search.fill('');

    await reloadWithSettings(page, { epgThreeColumn: true }, pageErrors);
    await openCoast();
    await page.locator('.guide-grid.three-column .guide-channel-cell', { hasText: 'Harbour One' }).click();
    const row = page.locator('.three-column-pane .schedule-row', { hasText: 'Evening Show' });
    await row.click({ button: 'right' });
    await menu().getByRole('menuitem', { name: 'Schedule Recording' }).waitFor();
    await page.screenshot({ path: join(shots, 'menu-three-column.png') });
    await page.keyboard.press('Escape');
    await menu().waitFor({ state: 'detached' });

    await page.locator('.three-column-pane .program-details-view-all').click();
    const all = page.getByRole('dialog', { name: 'Harbour One' });
    // Every day: the evening programme may fall on the next one.
    await all.getByRole('button', { name: /^All/ }).click();
    const more = all.locator('.all-programs-card', { hasText: 'Evening Show' }).getByRole('button', { name: 'More options' });
    await more.click();
    const inside = all.getByRole('menu');
    await inside.getByRole('menuitem', { name: 'Schedule Recording' }).waitFor();
    const [button, placed] = [await more.boundingBox(), await inside.boundingBox()];
    assert.ok(Math.abs(placed.y - (button.y + button.height + 4)) <= 1, `menu at ${placed.y}, button bottom ${button.y + button.height}`);
    await page.screenshot({ path: join(shots, 'menu-view-all.png') });
    // Escape closes the menu only; the list stays open under it.
    await page.keyboard.press('Escape');
    await inside.waitFor({ state: 'detached' });
    await page.waitForTimeout(300);
    assert.equal(await all.isVisible(), true);
    assert.deepEqual(pageErrors, []);
  });
});
