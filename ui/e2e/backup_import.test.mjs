// A backup exported by one run of the desktop and imported by a second run
// with a fresh home: after the reload the source and its favourites are in
// the Live TV page, as stub rows until the next sync fills them in. Both save
// and open dialogs are answered by the scripted dialog. Screenshot at
// 1600x1000 in test-results/backup_import/.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'backup_import');
const BUNDLE =
  "export { exportBackupToFile, importBackupFromFile } from './src/settings/backup/index.ts';\nexport { db } from './src/data/database.ts';\n";
// Nothing listens there: the restored source stays as the backup left it.
const SOURCE = { id: 'bk', name: 'Backed Up', type: 'xtream', url: 'http://127.0.0.1:9', username: 'me', password: 'pw', enabled: true };
const FAVORITES = [
  { stream_id: 'bk_1', source_id: 'bk', name: 'News Today', is_favorite: true, fav_order: 1, category_ids: [] },
  { stream_id: 'bk_2', source_id: 'bk', name: 'Sport Arena', is_favorite: true, fav_order: 0, category_ids: [] },
];

describe('a backup carried to a fresh install', () => {
  let browser;
  let scratch;
  const desktops = [];
  const pageErrors = [];

  before(async () => {
    await mkdir(shots, { recursive: true });
    scratch = await mkdtemp(join(tmpdir(), 'zelmo-e2e-backup-import-'));
    await writeFile(join(scratch, 'answers.json'), JSON.stringify([join(scratch, 'carried.json')]));
    browser = await launchBrowser();
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(() => browser?.close(), ...desktops.map((d) => () => d.stop()), () => scratch && rm(scratch, { recursive: true, force: true })),
  );

  async function run() {
    const desktop = await startDesktop({
      prepareHome: settingsFile({ allowLanSources: true }),
      env: { ZELMO_TEST_DIALOG_ANSWERS: join(scratch, 'answers.json') },
    });
    desktops.push(desktop);
    const page = await openPageWithScript(browser, desktop, await pageBundle(BUNDLE, 'backup'), {
      viewport: { width: 1600, height: 1000 },
      pageErrors,
    });
    await openLibrary(page, 'backup');
    return { desktop, page };
  }

  test('the second run shows the first run\'s source and favourites', { timeout: STEP_TIMEOUT_MS }, async () => {
    const first = await run();
    const exported = await first.page.evaluate(
      async ([source, favorites]) => {
        await window.storage.saveSource(source);
        await window.backup.db.channels.bulkAdd(favorites);
        return window.backup.exportBackupToFile();
      },
      [SOURCE, FAVORITES],
    );
    assert.equal(exported.success, true, JSON.stringify(exported));
    await first.page.context().close();
    await first.desktop.stop();

    const second = await run();
    const imported = await second.page.evaluate(() => window.backup.importBackupFromFile());
    assert.equal(imported.success, true, JSON.stringify(imported));
    assert.deepEqual(await second.page.evaluate(async () => (await window.storage.getSources()).data.map((s) => s.name)), ['Backed Up']);

    await second.page.reload({ waitUntil: 'load' });
    await waitForShell(second.page, pageErrors);
    await second.page.locator('.nav-button[data-view="guide"]').click();
    const sidebar = second.page.locator('.category-sidebar');
    const favorites = sidebar.locator('.sidebar-fixed-entry', { hasText: 'Favorites' });
    await favorites.getByText('2').waitFor();
    await favorites.click();
    // The stubs, in their favourite order, until a sync fills them in.
    const names = second.page.locator('.guide-grid .guide-channel-cell');
    await names.filter({ hasText: 'News Today' }).waitFor();
    const shown = (await names.allInnerTexts()).join('|');
    assert.ok(shown.indexOf('Sport Arena') >= 0 && shown.indexOf('Sport Arena') < shown.indexOf('News Today'), shown);
    // Exported without a passphrase, the source came back without its password: its sync says so.
    await second.page.getByText(/Backed Up.*requires username and password/).first().waitFor();
    await second.page.screenshot({ path: join(shots, 'live-tv-after-import.png') });
    assert.deepEqual(pageErrors, []);
  });
});
