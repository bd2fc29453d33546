// Downloads through the real program, from a server on 127.0.0.1 into the
// test home's download folder (no setting: $HOME/Downloads): the page asks
// for names, the desktop answers the files it writes. A file or a link
// already in the folder is never written over or through, names are
// cleaned, and only what a download wrote may be deleted again.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { invokeResult as invoke, launchBrowser, openPage, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const BODY = 'media bytes from the fake server\n';
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startMediaServer() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': Buffer.byteLength(BODY) });
    response.end(BODY);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  });
  return `http://127.0.0.1:${server.address().port}`;
}

async function textOnceWritten(file) {
  for (let i = 0; i < 400; i += 1) {
    if (existsSync(file)) {
      const text = await readFile(file, 'utf8');
      if (text === BODY) return text;
    }
    await sleep(25);
  }
  return existsSync(file) ? readFile(file, 'utf8') : undefined;
}

test('downloads land in the download folder under names the desktop chose', { timeout: STEP_TIMEOUT_MS }, async () => {
  const base = await startMediaServer();
  let home;
  const desktop = await startDesktop({
    prepareHome: async (dataFolder) => {
      await settingsFile({ allowLanSources: true })(dataFolder);
      home = join(dataFolder, '..', '..', '..');
      const downloads = join(home, 'Downloads');
      await mkdir(downloads);
      await writeFile(join(downloads, 'Film.mp4'), "the user's film\n");
      await writeFile(join(home, '.bashrc'), "the user's own\n");
      await symlink(join(home, '.bashrc'), join(downloads, 'Clip.mp4'));
    },
  });
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page } = await openPage(browser, desktop);
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
  const downloads = join(home, 'Downloads');

  const cases = [
    ['Film.mp4', 'Film (2).mp4'],
    [join(downloads, 'Clip.mp4'), 'Clip (2).mp4'],
    ['.bashrc', '_bashrc.mp4'],
    ['Series/.config/autostart/Show.desktop', 'Series/_config/autostart/Show.desktop.mp4'],
  ];
  let number = 0;
  for (const [asked, written] of cases) {
    number += 1;
    const request = { id: `e2e-${number}`, title: 'Film', url: `${base}/film-${number}`, save_path: asked };
    const answer = await invoke(page, 'download_media', { request });
    assert.deepEqual(answer, { ok: true, value: join(downloads, written) }, asked);
    assert.equal(await textOnceWritten(join(downloads, written)), BODY, asked);
  }
  assert.equal(await readFile(join(downloads, 'Film.mp4'), 'utf8'), "the user's film\n");
  assert.equal(await readFile(join(home, '.bashrc'), 'utf8'), "the user's own\n");
  assert.equal(existsSync(join(home, '.config', 'autostart')), false);

  // Only a file a download wrote is deleted.
  assert.deepEqual(await invoke(page, 'delete_download_file', { path: join(downloads, 'Film (2).mp4') }), {
    ok: true,
    value: null,
  });
  assert.equal(existsSync(join(downloads, 'Film (2).mp4')), false);
  const usersOwn = join(downloads, 'Film.mp4');
  assert.deepEqual(await invoke(page, 'delete_download_file', { path: usersOwn }), {
    ok: false,
    error: `Refused to delete ${usersOwn}: not a download file`,
  });
  assert.equal(existsSync(usersOwn), true);
});
