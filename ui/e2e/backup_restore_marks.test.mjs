// The user's marks on channels carried by a backup into a fresh install and
// through the syncs that follow: an M3U source with favourites, hidden
// channels and an alias is exported by one run of the desktop and imported by
// a second run with a fresh home; the second run's syncs of the same provider
// keep every mark on the provider's own rows, and a favourite whose channel
// the provider stopped listing waits until it is listed again. Save and open
// dialogs are answered by the scripted dialog. Screenshot at 1600x1000 in
// ZELMO_E2E_SHOTS, else test-results/backup_restore_marks.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'backup_restore_marks');
const BUNDLE = [
  "export { exportBackupToFile, importBackupFromFile } from './src/settings/backup/index.ts';",
  "export * as sources from './src/sources/syncEngine.ts';",
  "export { db } from './src/data/database.ts';",
  '',
].join('\n');

// Channels with and without a guide id, in two groups.
const CHANNELS = [
  { name: 'News One', group: 'News', tvg: 'news.one' },
  { name: 'News Two', group: 'News', tvg: '' },
  { name: 'Sport One', group: 'Sport', tvg: 'sport.one' },
  { name: 'Sport Two', group: 'Sport', tvg: '' },
  { name: 'Film One', group: 'Films', tvg: 'film.one' },
  { name: 'Film Two', group: 'Films', tvg: '' },
];
const MARKS = { favorites: ['News One', 'Sport Two', 'Film Two'], hidden: ['News Two', 'Film One'], alias: ['Sport One', 'Arena'] };

function playlist(port, leaveOut = []) {
  const lines = ['#EXTM3U'];
  CHANNELS.forEach((channel, at) => {
    if (leaveOut.includes(channel.name)) return;
    const tvg = channel.tvg ? ` tvg-id="${channel.tvg}"` : '';
    lines.push(`#EXTINF:-1${tvg} group-title="${channel.group}",${channel.name}`, `http://127.0.0.1:${port}/live/${at + 1}.ts`);
  });
  return `${lines.join('\n')}\n`;
}

describe('marks carried by a backup through the syncs of a fresh install', () => {
  let browser;
  let scratch;
  let provider;
  const desktops = [];
  const pageErrors = [];

  before(async () => {
    await mkdir(shots, { recursive: true });
    scratch = await mkdtemp(join(tmpdir(), 'zelmo-e2e-restore-marks-'));
    await writeFile(join(scratch, 'answers.json'), JSON.stringify([join(scratch, 'carried.json')]));
    provider = await startFakeProvider({});
    browser = await launchBrowser();
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(
      () => browser?.close(),
      ...desktops.map((d) => () => d.stop()),
      () => provider?.stop(),
      () => scratch && rm(scratch, { recursive: true, force: true }),
    ),
  );

  const port = () => Number(new URL(provider.url).port);
  const serve = (leaveOut) => provider.setScript({ paths: { '/marks.m3u': playlist(port(), leaveOut) } });
  const source = () => ({ id: 'mk', name: 'Marked', type: 'm3u', url: `${provider.url}/marks.m3u`, enabled: true });

  async function run() {
    const desktop = await startDesktop({
      prepareHome: settingsFile({ allowLanSources: true }),
      env: { ZELMO_TEST_DIALOG_ANSWERS: join(scratch, 'answers.json') },
    });
    desktops.push(desktop);
    const page = await openPageWithScript(browser, desktop, await pageBundle(BUNDLE, 'marks'), {
      viewport: { width: 1600, height: 1000 },
      pageErrors,
    });
    await openLibrary(page, 'marks');
    return { desktop, page };
  }

  const sync = (page) =>
    page.evaluate(async () => {
      const stored = (await window.storage.getSources()).data.find((s) => s.id === 'mk');
      for (let attempt = 0; ; attempt++) {
        const answer = await window.marks.sources.syncSource(stored);
        if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
        await new Promise((r) => setTimeout(r, 100));
      }
    });

  // Every channel's key and marks, by name.
  const marksOf = (page) =>
    page.evaluate(async () => {
      const rows = await window.marks.db.query(
        "SELECT stream_id, name, is_favorite, fav_order, enabled, alias FROM channels WHERE source_id = 'mk' ORDER BY name",
      );
      return Object.fromEntries(
        rows.map((row) => [
          row.name,
          { id: row.stream_id, favorite: row.is_favorite === 1 || row.is_favorite === true, order: row.fav_order ?? null, hidden: row.enabled === 0 || row.enabled === false, alias: row.alias ?? null },
        ]),
      );
    });

  test('every favourite, hidden channel and alias is on the provider\'s rows after the sync', { timeout: STEP_TIMEOUT_MS }, async () => {
    await serve([]);
    const first = await run();
    await first.page.evaluate((s) => window.storage.saveSource(s), source());
    assert.deepEqual(await sync(first.page), { success: true });
    await first.page.evaluate(async (marks) => {
      const rows = await window.marks.db.query("SELECT stream_id, name FROM channels WHERE source_id = 'mk'");
      const id = (name) => rows.find((row) => row.name === name).stream_id;
      let order = 0;
      for (const name of marks.favorites) await window.marks.db.channels.update(id(name), { is_favorite: true, fav_order: order++ });
      for (const name of marks.hidden) await window.marks.db.channels.update(id(name), { enabled: false });
      await window.marks.db.channels.update(id(marks.alias[0]), { alias: marks.alias[1] });
    }, MARKS);
    const before = await marksOf(first.page);
    assert.equal(Object.keys(before).length, CHANNELS.length);
    assert.deepEqual(MARKS.favorites.filter((name) => before[name].favorite), MARKS.favorites);
    const exported = await first.page.evaluate(() => window.marks.exportBackupToFile());
    assert.equal(exported.success, true, JSON.stringify(exported));
    await first.page.context().close();
    await first.desktop.stop();

    const second = await run();
    const imported = await second.page.evaluate(() => window.marks.importBackupFromFile());
    assert.equal(imported.success, true, JSON.stringify(imported));
    assert.deepEqual(await sync(second.page), { success: true });
    const after = await marksOf(second.page);
    // The same rows under the same keys, each with its marks, and no stub left over.
    assert.deepEqual(after, before);

    await second.page.reload({ waitUntil: 'load' });
    await waitForShell(second.page, pageErrors);
    await second.page.locator('.nav-button[data-view="guide"]').click();
    const favorites = second.page.locator('.category-sidebar .sidebar-fixed-entry', { hasText: 'Favorites' });
    await favorites.getByText('3').waitFor();
    await favorites.click();
    await second.page.locator('.guide-grid .guide-channel-cell', { hasText: 'Film Two' }).waitFor();
    await second.page.screenshot({ path: join(shots, 'favorites-after-restore-and-sync.png') });
    await second.page.context().close();
    await second.desktop.stop();
  });

  test('a favourite the provider stopped listing waits for its channel and comes back with it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await serve(['Sport Two']);
    const third = await run();
    const imported = await third.page.evaluate(() => window.marks.importBackupFromFile());
    assert.equal(imported.success, true, JSON.stringify(imported));
    assert.deepEqual(await sync(third.page), { success: true });
    const without = await marksOf(third.page);
    assert.equal(without['Sport Two'], undefined);
    assert.deepEqual(Object.keys(without).filter((name) => without[name].favorite).sort(), ['Film Two', 'News One']);

    await serve([]);
    assert.deepEqual(await sync(third.page), { success: true });
    const back = await marksOf(third.page);
    assert.equal(back['Sport Two']?.favorite, true, JSON.stringify(back));
    assert.deepEqual(Object.keys(back).filter((name) => back[name].favorite).sort(), ['Film Two', 'News One', 'Sport Two']);
    assert.deepEqual(Object.keys(back).filter((name) => back[name].hidden).sort(), ['Film One', 'News Two']);
    assert.equal(back['Sport One'].alias, 'Arena');
    assert.deepEqual(pageErrors, []);
  });
});
