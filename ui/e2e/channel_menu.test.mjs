// The guide channel's menu in the real desktop (test bridge): an Xtream
// account of the fake provider (one connection, as its login says) and an
// M3U list whose channel plays from a loopback stream server (MPEG-TS made
// by ffmpeg). A right-click near the bottom-right corner opens the menu
// inside the window; from it a channel is scheduled daily (and a clashing
// one meets the conflict question), quick-recorded, added to a custom group
// and a new failover group, copied, probed once however often it is asked,
// renamed, hidden and opened in the EPG editor. Screenshots at 1600x1000 in
// test-results/channel_menu/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'channel_menu');
const VIEW = { width: 1600, height: 1000 };

describe('the guide channel menu', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let media;
  let streams;
  let streamRequests = 0;
  const pageErrors = [];

  before(
    async () => {
      media = await mkdtemp(join(tmpdir(), 'zelmo-channel-menu-'));
      const clip = join(media, 'hd.ts');
      await promisify(execFile)('/usr/bin/ffmpeg', [
        '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=1280x720:rate=25:duration=30',
        '-f', 'lavfi', '-i', 'sine=frequency=440:duration=30', '-c:v', 'mpeg2video', '-b:v', '600k', '-c:a', 'mp2',
        '-f', 'mpegts', '-y', clip,
      ]);
      streams = createServer((request, response) => {
        streamRequests += 1;
        response.writeHead(200, { 'content-type': 'video/mp2t' });
        createReadStream(clip).pipe(response);
      });
      await new Promise((ready) => streams.listen(0, '127.0.0.1', ready));
      provider = await startFakeProvider({
        paths: { '/probe.m3u': `#EXTM3U\n#EXTINF:-1 group-title="Probe",Probe One\nhttp://127.0.0.1:${streams.address().port}/hd/1.ts\n` },
        xtream: {
          cm: {
            password: 'pw',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Coast', parent_id: 0 }] },
              get_live_streams: {
                json: [
                  { num: 1, name: 'Harbour One', stream_type: 'live', stream_id: 301, category_id: '1' },
                  { num: 2, name: 'Bay Two', stream_type: 'live', stream_id: 302, category_id: '1' },
                  { num: 3, name: 'Cliff Three', stream_type: 'live', stream_id: 303, category_id: '1' },
                ],
              },
            },
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\nexport { createCustomGroup } from './src/live/collections/customGroups.ts';\n",
        'zelmoMenu',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: VIEW, pageErrors });
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(desktop.url).origin });
      await openLibrary(page, 'zelmoMenu');
      await mkdir(shots, { recursive: true });
      const coast = { id: 'cm', name: 'Coast TV', type: 'xtream', url: provider.url, username: 'cm', password: 'pw', enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoMenu', coast), { success: true });
      const list = { id: 'pl', name: 'Probe list', type: 'm3u', url: `${provider.url}/probe.m3u`, enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoMenu', list), { success: true });
      await page.evaluate(() => window.zelmoMenu.createCustomGroup('Sports'));
      await page.reload({ waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await page.addScriptTag({ content: script });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => new Promise((done) => (streams ? streams.close(done) : done())),
      () => (media ? rm(media, { recursive: true, force: true }) : undefined),
    ),
  );

  const sidebar = () => page.locator('.category-sidebar');
  const cell = (name) => page.locator('.guide-grid .guide-channel-cell', { hasText: name });
  const menu = () => page.locator('.channel-context-menu');
  const query = (sql, params = []) => page.evaluate(([s, p]) => window.zelmoMenu.db.query(s, p), [sql, params]);

  async function openCategory(source, category, channel) {
    if ((await page.locator('.guide-panel').count()) === 0) await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = sidebar().locator('.sidebar-source', { hasText: source });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar().locator('.sidebar-category', { hasText: new RegExp(`^${category}\\d+$`) }).click();
    await cell(channel).first().waitFor({ timeout: 30_000 });
  }

  // A right-click as the page hears it, at a point of the window over the cell's row.
  async function openMenu(name, at, target = cell(name).first()) {
    if (at === undefined) await target.click({ button: 'right' });
    else {
      await target.evaluate((element, point) => {
        element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: point.x, clientY: point.y, button: 2 }));
      }, at);
    }
    await menu().waitFor();
  }

  async function assertPlacedAbove(at) {
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.channel-context-menu')).visibility === 'visible');
    const box = await menu().boundingBox();
    assert.ok(box.y + box.height <= at.y && box.y > VIEW.height / 3, `the menu opens upwards from the pointer: ${JSON.stringify(box)}`);
    assert.ok(box.x + box.width <= VIEW.width - 10 && box.x + box.width >= VIEW.width - 12, `10 px from the right edge: ${JSON.stringify(box)}`);
    assert.ok(box.y + box.height <= VIEW.height - 10, 'at least 10 px from the bottom edge');
  }

  async function acknowledge(title, text) {
    const dialog = page.getByRole('dialog', { name: title });
    await dialog.getByText(text).waitFor();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
    await menu().waitFor({ state: 'detached' });
  }

  test('a right-click near the bottom-right corner opens the menu above the pointer, inside the window', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCategory('Coast TV', 'Coast', 'Harbour One');
    const at = { x: VIEW.width - 5, y: VIEW.height - 5 };
    await openMenu('Harbour One', at);
    await assertPlacedAbove(at);
    const items = await menu().getByRole('menuitem').allTextContents();
    assert.ok(!items.some((text) => /Viewer/.test(text)), 'no multiview items');
    assert.ok(items.some((text) => text.includes('Play in pop-out')));
    assert.ok(items.some((text) => text.includes('Send to external player')));
    await page.screenshot({ path: join(shots, 'channel-menu.png') });
    await page.keyboard.press('Escape');
    await menu().waitFor({ state: 'detached' });
  });

  test('a search-result row opens the same menu, placed the same way', { timeout: STEP_TIMEOUT_MS }, async () => {
    const search = page.locator('.title-bar-search-input');
    await search.fill('Bay');
    await page.locator('.guide-panel-title', { hasText: 'Search Results' }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 1);
    const row = cell('Bay Two').first();
    const at = { x: VIEW.width - 5, y: VIEW.height - 5 };
    await openMenu('Bay Two', at, row);
    await assertPlacedAbove(at);
    await page.screenshot({ path: join(shots, 'search-row-menu.png') });
    await page.keyboard.press('Escape');
    await menu().waitFor({ state: 'detached' });
    await page.locator('.title-bar-search-clear').click();
    await page.locator('.guide-panel-title', { hasText: 'Search Results' }).waitFor({ state: 'detached' });
    await cell('Harbour One').first().waitFor({ timeout: 30_000 });
  });

  test('"Record…" for tonight 20:00-21:00 daily stores the schedule with the default paddings; a clash asks first', { timeout: STEP_TIMEOUT_MS }, async () => {
    // Tonight, or tomorrow night once tonight's hour has passed.
    const today = await page.evaluate(() => {
      const d = new Date();
      if (d.getHours() >= 20) d.setDate(d.getDate() + 1);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    const schedule = async (name) => {
      await openMenu(name);
      await menu().getByRole('menuitem', { name: /Record…/ }).click();
      await menu().getByText('Schedule recording').waitFor();
      await menu().getByLabel('Start').first().fill(today);
      await menu().locator('input[type="time"]').nth(0).fill('20:00');
      await menu().getByLabel('End').first().fill(today);
      await menu().locator('input[type="time"]').nth(1).fill('21:00');
      await menu().getByLabel('Recurrence').selectOption('daily');
    };
    await schedule('Harbour One');
    await page.screenshot({ path: join(shots, 'schedule-mode.png') });
    await menu().getByRole('button', { name: 'Schedule' }).click();
    await acknowledge('Recording scheduled', 'Harbour One scheduled for 60 minutes');
    const [row] = await query("SELECT * FROM dvr_schedules WHERE channel_name = 'Harbour One'");
    assert.equal(row.recurrence, 'daily');
    assert.equal(Number(row.start_padding_sec), 60);
    assert.equal(Number(row.end_padding_sec), 300);

    await schedule('Bay Two');
    await menu().getByRole('button', { name: 'Schedule' }).click();
    const question = page.getByRole('alertdialog', { name: 'Scheduling conflict' });
    await question.waitFor();
    await page.screenshot({ path: join(shots, 'scheduling-conflict.png') });
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    assert.equal((await query("SELECT id FROM dvr_schedules WHERE channel_name = 'Bay Two'")).length, 0);
  });

  test('"Quick Record" for 15 minutes starts now', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMenu('Cliff Three');
    await menu().getByRole('menuitem', { name: /Quick Record/ }).click();
    await menu().getByRole('button', { name: '15 min' }).click();
    await page.screenshot({ path: join(shots, 'quick-record.png') });
    await menu().getByRole('button', { name: 'Record 15 min' }).click();
    await acknowledge('Recording scheduled', 'Cliff Three scheduled for 15 minutes');
    const [row] = await query("SELECT * FROM dvr_schedules WHERE channel_name = 'Cliff Three'");
    assert.equal(Number(row.scheduled_end) - Number(row.scheduled_start), 900);
    assert.ok(Math.abs(Number(row.scheduled_start) - Date.now() / 1000) < 120);
  });

  test('a channel joins a custom group and a new failover group', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMenu('Harbour One');
    await menu().getByRole('menuitem', { name: /Add to group/ }).click();
    await menu().getByRole('menuitem', { name: 'Sports' }).waitFor();
    await page.screenshot({ path: join(shots, 'group-mode.png') });
    await menu().getByRole('menuitem', { name: 'Sports' }).click();
    await acknowledge('Added to group', 'Harbour One added to "Sports"');
    const members = await query("SELECT m.stream_id FROM custom_group_channels m JOIN custom_groups g ON g.group_id = m.group_id WHERE g.name = 'Sports'");
    assert.deepEqual(members.map((m) => m.stream_id), ['cm_301']);

    await openMenu('Harbour One');
    await menu().getByRole('menuitem', { name: /Add to failover group/ }).click();
    await menu().getByText('No failover groups yet').waitFor();
    await menu().getByRole('menuitem', { name: /Create new failover group/ }).click();
    await menu().getByLabel('Group name').fill('News');
    await page.screenshot({ path: join(shots, 'failover-mode.png') });
    await menu().getByLabel('Group name').press('Enter');
    await acknowledge('Created & Added', 'Failover group "News" created and Harbour One added');
    const listed = await query("SELECT m.stream_id FROM failover_group_members m JOIN failover_groups g ON g.group_id = m.group_id WHERE g.name = 'News'");
    assert.deepEqual(listed.map((m) => m.stream_id), ['cm_301']);
  });

  test('"Copy stream URL" puts the account\'s link on the clipboard', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMenu('Bay Two');
    await menu().getByRole('menuitem', { name: /Copy stream URL/ }).click();
    await acknowledge('Copied', 'Stream URL copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${provider.url}/live/cm/pw/302.ts`);
  });

  test('"Edit EPG" opens the EPG editor on the channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMenu('Bay Two');
    await menu().getByRole('menuitem', { name: /Edit EPG/ }).click();
    const editor = page.locator('.epg-editor');
    await editor.waitFor();
    await editor.getByText('Bay Two').first().waitFor();
    await page.screenshot({ path: join(shots, 'edit-epg.png') });
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached' });
  });

  test('"Rename channel" shows the alias; "Hide channel" takes the channel off the list', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openMenu('Cliff Three');
    await menu().getByRole('menuitem', { name: /Rename channel/ }).click();
    const prompt = page.getByRole('alertdialog', { name: 'Rename channel' });
    await prompt.getByPlaceholder('Channel name').fill('Cliff Watch');
    await prompt.getByRole('button', { name: 'Rename' }).click();
    await acknowledge('Channel renamed', 'Cliff Three is now displayed as "Cliff Watch"');
    await cell('Cliff Watch').first().waitFor();
    const [stored] = await query("SELECT alias FROM channels WHERE stream_id = 'cm_303'");
    assert.equal(stored.alias, 'Cliff Watch');

    await openMenu('Cliff Watch');
    await menu().getByRole('menuitem', { name: /Hide channel/ }).click();
    await acknowledge('Channel hidden', 'Cliff Watch has been hidden');
    await cell('Cliff Watch').waitFor({ state: 'detached' });
  });

  test('two quick probes back to back make one probe; the alive result becomes badges', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCategory('Probe list', 'Probe', 'Probe One');
    const before = streamRequests;
    await openMenu('Probe One');
    await menu().getByRole('menuitem', { name: /Quick Probe/ }).click();
    await openMenu('Probe One');
    await menu().getByRole('menuitem', { name: /Quick Probe/ }).click();
    await page.getByText('Probe already running for Probe One').waitFor();
    await page.getByText(/^Probed Probe One: /).waitFor({ timeout: 60_000 });
    await cell('Probe One').first().locator('[class^="metadata-badge"]').first().waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(shots, 'quick-probe.png') });
    const onePair = streamRequests - before;
    assert.ok(onePair > 0);
    // A probe alone asks the server as often as the two clicks did together.
    await page.locator('.toast').first().waitFor();
    const single = streamRequests;
    await openMenu('Probe One');
    await menu().getByRole('menuitem', { name: /Quick Probe/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('.toast-message').length > 0 && [...document.querySelectorAll('.toast-message')].filter((t) => /^Probed Probe One: /m.test(t.textContent)).length > 0);
    await waitForCount(() => streamRequests - single >= onePair);
    assert.equal(streamRequests - single, onePair);
    assert.deepEqual(pageErrors, []);
  });
});

async function waitForCount(check) {
  for (let i = 0; i < 600 && !check(); i++) await new Promise((r) => setTimeout(r, 50));
}
