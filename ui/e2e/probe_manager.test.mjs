// The probe manager in the real desktop (test bridge): an M3U list from the
// fake provider names channels on a loopback stream server (720p MPEG-TS made
// by ffmpeg, a missing one, a geoblocked one, a placeholder, and a port that
// nothing listens on). The sidebar's category menu opens the screen on that
// category; a scan fills the table, reruns the failing rows, disables the dead
// channels and re-enables an alive one; closing during a scan asks, and
// "Cancel Probe & Close" ends it with its summary and no media tool left
// running. Screenshots at 1600x1000 in test-results/probe_manager/.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { ffmpegChildren, launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const run = promisify(execFile);
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'probe_manager');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const ALIVE = ['Alpha HD', 'Bravo HD', 'Charlie HD'];
const DEAD = ['Gone Channel', 'Closed Port'];
const QUALITY = { 'Alpha HD': '720p', 'Bravo HD': '1080p', 'Charlie HD': 'SD' };

async function closedPort() {
  const server = createServer();
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

describe('the probe manager', () => {
  let media;
  let streams;
  let provider;
  let desktop;
  let browser;
  let page;
  // Paths the stream server leaves unanswered, so that a scan is surely still running.
  const held = new Set();

  before(
    async () => {
      media = await mkdtemp(join(tmpdir(), 'zelmo-probe-manager-'));
      // Three picture sizes, so that the scan measures three quality classes.
      const clips = { hd: '1280x720', fhd: '1920x1080', sd: '720x576' };
      // The clips are made side by side, and while the desktop starts: nothing
      // asks for a stream before the first scan, which waits for them below.
      const clipsMade = Promise.all(
        Object.entries(clips).map(([name, size]) =>
          run('/usr/bin/ffmpeg', [
            '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=size=${size}:rate=25:duration=12`,
            '-f', 'lavfi', '-i', 'sine=frequency=440:duration=12', '-c:v', 'mpeg2video', '-b:v', '600k', '-c:a', 'mp2',
            '-f', 'mpegts', '-y', join(media, `${name}.ts`),
          ]),
        ),
      );
      // Held as a value, so that a failure of the set-up below leaves no unhandled rejection behind.
      const clipsDone = clipsMade.then(() => undefined, (error) => error);
      streams = createServer((request, response) => {
        const path = request.url.split('?')[0];
        if (held.has(path)) return;
        const kind = path === '/placeholder.ts' ? 'hd' : path.split('/')[1];
        if (kind in clips) {
          response.writeHead(200, { 'content-type': 'video/mp2t' });
          createReadStream(join(media, `${kind}.ts`)).pipe(response);
        } else {
          response.writeHead(path === '/geo.ts' ? 451 : 404);
          response.end();
        }
      });
      await new Promise((ready) => streams.listen(0, '127.0.0.1', ready));
      const base = `http://127.0.0.1:${streams.address().port}`;
      const entry = (name, url) => [`#EXTINF:-1 tvg-id="${name}" group-title="Quality",${name}`, url];
      const list = [
        '#EXTM3U',
        ...entry('Alpha HD', `${base}/hd/alpha.ts`),
        ...entry('Bravo HD', `${base}/fhd/bravo.ts`),
        ...entry('Charlie HD', `${base}/sd/charlie.ts`),
        ...entry('Gone Channel', `${base}/gone.ts`),
        ...entry('Blocked Channel', `${base}/geo.ts`),
        ...entry('Filler Card', `${base}/placeholder.ts`),
        ...entry('Closed Port', `http://127.0.0.1:${await closedPort()}/live.ts`),
        '',
      ].join('\n');
      provider = await startFakeProvider({ paths: { '/list.m3u': list } });
      // The desktop's save dialog answers with files in the test's folder: the JSON report, then the CSV one.
      await writeFile(join(media, 'answers.json'), JSON.stringify([join(media, 'report.json'), join(media, 'report.csv')]));
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }),
        env: { ZELMO_TEST_DIALOG_ANSWERS: join(media, 'answers.json') },
      });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\nexport { listen } from './src/bridge/index.ts';\nexport { csvReport } from './src/channelProbe/probeReport.ts';\n",
        'zelmoProbeManager',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 } });
      await openLibrary(page, 'zelmoProbeManager');
      await mkdir(shots, { recursive: true });
      const source = { id: 'pm', name: 'Probe list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoProbeManager', source), { success: true });
      // The scans the page starts, and every summary the desktop sends.
      await page.evaluate(async () => {
        window.__starts = [];
        window.__finished = [];
        const shell = window.__SHELL_INTERNALS__;
        const invoke = shell.invoke.bind(shell);
        shell.invoke = (cmd, args, ...rest) => {
          if (cmd === 'start_channel_probe') window.__starts.push(args.channels.map((c) => c.name));
          return invoke(cmd, args, ...rest);
        };
        await window.zelmoProbeManager.listen('probe:finished', (event) => window.__finished.push(event.payload));
      });
      const clipError = await clipsDone;
      if (clipError !== undefined) throw clipError;
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => new Promise((done) => {
        if (!streams) return done();
        streams.close(done);
        streams.closeAllConnections();
      }),
      () => (media ? rm(media, { recursive: true, force: true }) : undefined),
    ),
  );

  const screen = () => page.getByRole('dialog', { name: 'Stream Probe' });
  const sidebar = () => page.locator('.category-sidebar');
  const cell = (name) => page.locator('.guide-grid .guide-channel-cell', { has: page.locator('.guide-channel-name', { hasText: name }) });
  const query = (sql, params = []) => page.evaluate(([s, p]) => window.zelmoProbeManager.db.query(s, p), [sql, params]);
  const enabledOf = async (names) => {
    const rows = await query('SELECT name, enabled FROM channels');
    return Object.fromEntries(rows.filter((r) => names.includes(r.name)).map((r) => [r.name, Number(r.enabled)]));
  };
  const row = (name) => screen().locator('.cpm-row', { has: page.locator('.cpm-name', { hasText: name }) });

  async function openFromSidebar() {
    if ((await page.locator('.guide-panel').count()) === 0) await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = sidebar().locator('.sidebar-source', { hasText: 'Probe list' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar().locator('.sidebar-category', { hasText: /^Quality/ }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: /Probe Category Streams/ }).click();
    await screen().waitFor();
  }

  async function scanToTheEnd(button) {
    const before = await page.evaluate(() => window.__finished.length);
    await screen().getByRole('button', { name: button, exact: true }).first().click();
    await screen().getByText('Probing Streams...').waitFor({ timeout: 10_000 }).catch(() => undefined);
    await page.waitForFunction((n) => window.__finished.length > n, before, { timeout: 120_000 });
    await screen().getByText('Probe Completed').waitFor({ timeout: 10_000 });
  }

  test('the sidebar opens the screen on the category, and a scan fills the table and the guide\'s badges', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openFromSidebar();
    await screen().locator('.cpm-count-badge', { hasText: /^7 Channels$/ }).waitFor({ timeout: 10_000 });
    await screen().getByText('Quality', { exact: true }).first().waitFor();
    await screen().getByText('FFmpeg Active').waitFor();
    await screen().getByRole('button', { name: 'Start Probe' }).click();
    await screen().getByText('Probing Streams...').waitFor({ timeout: 10_000 });
    await screen().locator('.cpm-row').first().waitFor({ timeout: 60_000 });
    await page.screenshot({ path: join(shots, 'probing.png') });
    await page.waitForFunction(() => window.__finished.length === 1, null, { timeout: 120_000 });
    await screen().getByText('Probe Completed').waitFor();
    assert.equal(await screen().locator('.cpm-row').count(), 7);
    for (const name of ALIVE) assert.equal(await row(name).getAttribute('data-status'), 'alive', name);
    for (const name of DEAD) assert.equal(await row(name).getAttribute('data-status'), 'dead', name);
    assert.equal(await row('Blocked Channel').getAttribute('data-status'), 'geoblocked');
    assert.equal(await row('Filler Card').getAttribute('data-status'), 'placeholder');
    await screen().getByText('3 alive (43%), 2 dead').waitFor();
    assert.match(await screen().locator('.cpm-score-value').textContent(), /^\d+\.\d\/10$/);
    for (const name of ALIVE) assert.equal(await row(name).locator('.cpm-quality').textContent(), QUALITY[name]);
    await page.screenshot({ path: join(shots, 'completed.png') });

    // The rerun tries the dead and the geoblocked rows only.
    await scanToTheEnd('Rerun Dead (2)');
    assert.deepEqual(await page.evaluate(() => window.__starts.map((names) => [...names].sort())), [
      ['Alpha HD', 'Blocked Channel', 'Bravo HD', 'Charlie HD', 'Closed Port', 'Filler Card', 'Gone Channel'],
      ['Blocked Channel', 'Closed Port', 'Gone Channel'],
    ]);
    assert.equal(await screen().locator('.cpm-row').count(), 7);
  });

  test('Tab reaches every control of the screen', { timeout: STEP_TIMEOUT_MS }, async () => {
    await screen().getByRole('button', { name: 'Start Probe' }).focus();
    const controls = await screen().evaluate((dialog) =>
      [...dialog.querySelectorAll('button, input, select')].filter((c) => !c.disabled && c.getClientRects().length > 0).length,
    );
    const reached = new Set();
    for (let i = 0; i < controls + 5; i++) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => {
        const active = document.activeElement;
        const dialog = active?.closest('[role="dialog"]');
        if (!dialog) return null;
        const all = [...dialog.querySelectorAll('button, input, select')];
        return all.indexOf(active);
      });
      if (id !== null && id >= 0) reached.add(id);
    }
    assert.equal(reached.size, controls, `reached ${reached.size} of ${controls} controls`);
  });

  test('the dead channels are disabled in the library and leave the guide', { timeout: STEP_TIMEOUT_MS }, async () => {
    await screen().getByRole('button', { name: 'Disable Dead Channels (2)' }).click();
    const question = page.getByRole('alertdialog', { name: 'Disable Dead Channels' });
    await question.getByText('Are you sure you want to disable 2 confirmed dead channels? They will be hidden from your TV Guide.').waitFor();
    await page.screenshot({ path: join(shots, 'disable-question.png') });
    await question.getByRole('button', { name: 'Disable 2 Channels' }).click();
    const done = page.getByRole('dialog', { name: 'Channels Disabled' });
    await done.getByText('Successfully disabled 2 dead channels.').waitFor();
    await done.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(await enabledOf([...ALIVE, ...DEAD, 'Blocked Channel']), {
      'Alpha HD': 1, 'Bravo HD': 1, 'Charlie HD': 1, 'Gone Channel': 0, 'Closed Port': 0, 'Blocked Channel': 1,
    });
    await screen().getByRole('button', { name: 'Done' }).click();
    await screen().waitFor({ state: 'detached' });
    await cell('Alpha HD').waitFor({ timeout: 30_000 });
    for (const name of ALIVE) {
      await cell(name).locator('.metadata-badge-quality', { hasText: QUALITY[name] }).waitFor({ timeout: 10_000 });
    }
    for (const name of DEAD) await cell(name).waitFor({ state: 'detached', timeout: 10_000 });
    assert.equal(await cell('Blocked Channel').locator('.metadata-badge').count(), 0);
    await page.screenshot({ path: join(shots, 'guide-after.png') });
  });

  test('in the dead and disabled scope only the verified alive channels are re-enabled', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(async () => {
      await window.zelmoProbeManager.db.execute("UPDATE channels SET enabled = 0 WHERE name = 'Charlie HD'");
    });
    await openFromSidebar();
    await screen().getByLabel('Target Channels').selectOption({ label: 'Dead / Disabled Channels Only' });
    await screen().locator('.cpm-count-badge', { hasText: /^3 Channels$/ }).waitFor({ timeout: 10_000 });
    await scanToTheEnd('Start Probe');
    await screen().getByRole('button', { name: 'Re-enable Alive Channels (1)' }).click();
    const question = page.getByRole('alertdialog', { name: 'Re-enable Alive Channels' });
    await question.getByRole('button', { name: 'Enable 1 Channels' }).click();
    const done = page.getByRole('dialog', { name: 'Channels Re-enabled' });
    await done.getByText('Successfully re-enabled 1 channels in your TV guide.').waitFor();
    await page.screenshot({ path: join(shots, 're-enabled.png') });
    await done.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(await enabledOf(['Charlie HD', ...DEAD]), { 'Charlie HD': 1, 'Gone Channel': 0, 'Closed Port': 0 });
  });

  test('the report is saved as JSON and CSV through the save dialog; an M3U without alive channels is refused', { timeout: STEP_TIMEOUT_MS }, async () => {
    const exportAs = async (choice) => {
      await screen().getByRole('button', { name: 'Export Report...' }).click();
      const chooser = page.getByRole('dialog', { name: 'Export Stream Health Report' });
      await chooser.getByText('Choose a format to save the stream diagnostics:').waitFor();
      await chooser.getByRole('button', { name: new RegExp(choice.replace(/[.()]/g, '\\$&')) }).click();
    };
    await exportAs('JSON Diagnostics (.json)');
    const savedJson = page.getByRole('dialog', { name: 'Report Exported' });
    await savedJson.getByText(`Saved JSON report to: ${join(media, 'report.json')}`).waitFor();
    await savedJson.getByRole('button', { name: 'Done' }).click();
    const report = JSON.parse(await readFile(join(media, 'report.json'), 'utf8'));
    assert.deepEqual(Object.keys(report), ['summary', 'health', 'channels']);
    assert.deepEqual(report.channels.map((c) => [c.name, c.status]).sort(), [['Charlie HD', 'alive'], ['Closed Port', 'dead'], ['Gone Channel', 'dead']]);

    await exportAs('CSV Spreadsheet (.csv)');
    const savedCsv = page.getByRole('dialog', { name: 'Report Exported' });
    await savedCsv.getByText(`Saved CSV report to: ${join(media, 'report.csv')}`).waitFor();
    await page.screenshot({ path: join(shots, 'report-exported.png') });
    await savedCsv.getByRole('button', { name: 'Done' }).click();
    const expected = await page.evaluate((channels) => window.zelmoProbeManager.csvReport(channels), report.channels);
    assert.equal(await readFile(join(media, 'report.csv'), 'utf8'), expected);

    // Only the two dead channels are left disabled: a scan of them finds nothing alive to list.
    await scanToTheEnd('Start Probe');
    await exportAs('M3U Playlist (.m3u)');
    const refused = page.getByRole('dialog', { name: 'No Alive Channels' });
    await refused.getByText('There are no confirmed alive channels to export into an M3U playlist.').waitFor();
    await refused.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual((await readdir(media)).filter((name) => name.endsWith('.m3u')), []);
  });

  test('in the failover scope the group is sorted best-measured first, as previewed', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(async () => {
      const { db } = window.zelmoProbeManager;
      const ids = Object.fromEntries((await db.query('SELECT name, stream_id FROM channels')).map((r) => [r.name, r.stream_id]));
      await db.execute("INSERT INTO failover_groups (group_id, name, created_at) VALUES ('news', 'News', 1)");
      let priority = 0;
      for (const name of ['Charlie HD', 'Alpha HD', 'Bravo HD']) {
        await db.execute('INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ($1, $2, $3)', ['news', ids[name], priority++]);
      }
    });
    await screen().getByLabel('Target Channels').selectOption({ label: 'Failover Channels' });
    await screen().locator('.cpm-count-badge', { hasText: /^3 Channels$/ }).waitFor({ timeout: 10_000 });
    await screen().getByRole('button', { name: 'Resolution', exact: true }).click();
    await screen().getByRole('button', { name: 'Sort Failover Groups by Quality' }).click();
    const question = page.getByRole('alertdialog', { name: 'Confirm Sort' });
    await question.getByText('New channel order').waitFor();
    const previewed = (await question.locator('li').allTextContents()).map((text) => text.split(' · ')[0]);
    assert.deepEqual(previewed, ['Bravo HD', 'Alpha HD', 'Charlie HD']);
    await page.screenshot({ path: join(shots, 'sort-preview.png') });
    await question.getByRole('button', { name: 'Sort Channels' }).click();
    await screen().getByRole('button', { name: '✓ Sorted by Quality' }).waitFor();
    const members = await query(
      'SELECT c.name FROM failover_group_members m JOIN channels c ON c.stream_id = m.stream_id ORDER BY m.priority',
    );
    assert.deepEqual(members.map((m) => m.name), previewed);
  });

  test('closing during a scan asks; "Cancel Probe & Close" ends it and leaves no ffmpeg running', { timeout: STEP_TIMEOUT_MS }, async () => {
    await screen().getByLabel('Target Channels').selectOption({ label: 'All Channels (Including Dead / Disabled)' });
    await screen().locator('.cpm-count-badge', { hasText: /^7 Channels$/ }).waitFor({ timeout: 10_000 });
    const before = await page.evaluate(() => window.__finished.length);
    held.add('/gone.ts');
    await screen().getByRole('button', { name: 'Start Probe' }).click();
    await screen().getByText('Probing Streams...').waitFor({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    const guard = page.getByRole('alertdialog', { name: 'Probe In Progress' });
    await guard.getByText('A channel probe is still running. What would you like to do?').waitFor();
    for (const name of ['Keep Scanning', 'Run in Background', 'Cancel Probe & Close']) await guard.getByRole('button', { name }).waitFor();
    await page.screenshot({ path: join(shots, 'close-guard.png') });
    await guard.getByRole('button', { name: 'Cancel Probe & Close' }).click();
    await screen().waitFor({ state: 'detached' });
    await page.waitForFunction((n) => window.__finished.length > n, before, { timeout: 60_000 });
    const summary = await page.evaluate(() => window.__finished.at(-1));
    assert.equal(summary.total, 7);
    let left = await ffmpegChildren(desktop.pid);
    for (let i = 0; i < 100 && left.length > 0; i++) {
      await sleep(100);
      left = await ffmpegChildren(desktop.pid);
    }
    assert.deepEqual(left, []);
  });
});
