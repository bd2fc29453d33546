// A spoilt settings file and a damaged library at the start, walked in the
// window: the settings file that cannot be read is kept beside it under a name
// of its own before anything is written, the window says so once and offers
// its folder, and the program runs on defaults. A library file that cannot be
// opened is left as it is until the user chooses a new library, which moves it
// aside and restarts on an empty one.
//
// Screenshots go to ZELMO_E2E_SHOTS, else to test-results/settings_unreadable.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { browserForFile, invokeResult, openPage, startDesktop, untilTrue, waitForShell } from './harness.mjs';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'settings_unreadable');

const shared = browserForFile();

async function start(prepareHome) {
  const desktop = await startDesktop({ prepareHome });
  shared.desktops.push(desktop);
  const opened = await openPage(shared.browser, desktop);
  await opened.page.setViewportSize({ width: 1400, height: 900 });
  await waitForShell(opened.page, opened.pageErrors);
  return { desktop, ...opened };
}

const keptNames = async (folder, prefix) => (await readdir(folder)).filter((name) => name.startsWith(prefix));

describe('a settings file that cannot be read', () => {
  // The user's sources and settings, with the file cut short in the middle of them.
  const whole = JSON.stringify({
    settings: { theme: 'dark', uiScale: 110 },
    sources: [{ id: 's1', name: 'My provider', type: 'xtream', url: 'http://127.0.0.1:9', username: 'me', password: 'pw' }],
  });
  const spoilt = whole.slice(0, Math.floor(whole.length * 0.6));

  test('is kept beside it, told once with its folder, and the program starts on defaults', async () => {
    const { desktop, page, context } = await start((folder) => writeFile(join(folder, '.settings.dat'), spoilt));
    const dialog = page.getByRole('alertdialog', { name: 'Settings file' });
    await dialog.waitFor({ timeout: 30_000 });
    const [kept] = await keptNames(desktop.dataFolder, '.settings.dat.unreadable-');
    assert.ok(kept, 'a kept copy beside the settings file');
    assert.equal(await readFile(join(desktop.dataFolder, kept), 'utf8'), spoilt);
    assert.equal(
      (await dialog.locator('.modal-message').textContent()).trim(),
      `Your settings file could not be read; it was kept as ${kept}. Vantrel started with default settings.`,
    );
    await mkdir(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'settings-unreadable.png') });

    // The folder button asks the desktop to show the kept file.
    await dialog.getByRole('button', { name: 'Open folder', exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'OK', exact: true }).click();
    await dialog.waitFor({ state: 'hidden' });

    // Once: a reload of the page does not tell it again, and the kept file stays as it was.
    await page.reload();
    await waitForShell(page);
    assert.deepEqual(await invokeResult(page, 'settings_file_notice', {}), { ok: true, value: null });
    await untilTrue('a settings file written on defaults', async () => {
      const text = await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8').catch(() => '');
      return text.includes('"settings"') && !text.includes('My provider');
    }, 30_000);
    assert.deepEqual(await keptNames(desktop.dataFolder, '.settings.dat.unreadable-'), [kept]);
    assert.equal(await readFile(join(desktop.dataFolder, kept), 'utf8'), spoilt);
    await context.close();
  });
});

describe('a library file that cannot be opened', () => {
  test('is left as it is, told, and moved aside only for a new library', async () => {
    const garbage = Buffer.alloc(64 * 1024, 0x5a);
    const { desktop, page, context } = await start((folder) => writeFile(join(folder, 'zelmo.db'), garbage));
    const dialog = page.getByRole('alertdialog', { name: 'Library' });
    await dialog.waitFor({ timeout: 60_000 });
    const message = (await dialog.locator('.modal-message').textContent()).trim();
    assert.match(message, /^Your library \(zelmo\.db\) could not be opened: file is not a database\. The file was kept as it is\./);
    assert.ok(Buffer.from(await readFile(join(desktop.dataFolder, 'zelmo.db'))).equals(garbage), 'the library file untouched');
    await mkdir(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'library-unreadable.png') });
    await dialog.getByRole('button', { name: 'Quit', exact: true }).waitFor();

    await dialog.getByRole('button', { name: 'Start with a new library', exact: true }).click();
    const next = await desktop.bridgeUrlAfter(1, 60_000);
    const [kept] = await keptNames(desktop.dataFolder, 'zelmo.db.unreadable-');
    assert.ok(kept, 'the damaged library kept beside the new one');
    assert.ok(Buffer.from(await readFile(join(desktop.dataFolder, kept))).equals(garbage));
    await page.goto(next);
    await waitForShell(page);
    const notice = await untilTrue('the restarted program answering', async () => {
      const answer = await invokeResult(page, 'library_notice', {});
      return answer.ok ? answer : null;
    }, 60_000);
    assert.equal(notice.value, null);
    assert.equal(await page.getByRole('alertdialog', { name: 'Library' }).count(), 0);
    await context.close();
  });
});
