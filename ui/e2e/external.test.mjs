// External players and the yt-dlp update through the real program: the
// commands are registered with the external-player state of the set-up, a
// fake player on PATH is started, replaced and ended, and the update installs
// the user copy from a fake release site (ZELMO_TEST_ENDPOINTS) after its
// digest matched. Nothing is opened in a real browser: only a refused link
// is handed to open_external_url.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { invokeResult as invoke, launchBrowser, openPage, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

const PROGRAM = "#!/bin/sh\nprintf '2031.01.02\\n'\n";

async function startFakeReleaseSite() {
  const fake = { targets: [] };
  const sums = `${createHash('sha256').update(PROGRAM).digest('hex')}  yt-dlp\n`;
  const routes = {
    '/repos/yt-dlp/yt-dlp/releases/latest': JSON.stringify({ tag_name: '2031.01.02' }),
    '/yt-dlp/yt-dlp/releases/latest/download/yt-dlp': PROGRAM,
    '/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS': sums,
  };
  const server = createServer((request, response) => {
    fake.targets.push(request.url);
    const body = routes[request.url];
    response.writeHead(body === undefined ? 404 : 200);
    response.end(body ?? 'missing');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  });
  fake.url = `http://127.0.0.1:${server.address().port}`;
  return fake;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function recordedStarts(file, count) {
  for (let i = 0; i < 200; i += 1) {
    const lines = existsSync(file) ? (await readFile(file, 'utf8')).split('\n').filter(Boolean) : [];
    if (lines.length >= count) return lines;
    await sleep(25);
  }
  return existsSync(file) ? (await readFile(file, 'utf8')).split('\n').filter(Boolean) : [];
}

const alive = (pid) => existsSync(`/proc/${pid}`);

test('external players start, are replaced and ended; yt-dlp updates its user copy', { timeout: STEP_TIMEOUT_MS }, async () => {
  const fake = await startFakeReleaseSite();
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-external-'));
  cleanups.push(() => rm(folder, { recursive: true, force: true }));
  const record = join(folder, 'starts.txt');
  const player = join(folder, 'fake-player');
  await writeFile(player, `#!/bin/sh\nprintf '%s %s\\n' "$$" "$*" >> '${record}'\nexec sleep 30\n`);
  await chmod(player, 0o755);
  const endpoints = join(folder, 'endpoints.json');
  await writeFile(endpoints, JSON.stringify({ ytdlp_api: fake.url, ytdlp_download: fake.url }));

  const desktop = await startDesktop({
    env: { ZELMO_TEST_ENDPOINTS: endpoints, PATH: `${folder}:${process.env.PATH}` },
    // The user chose the fake player, a bare name that PATH finds.
    prepareHome: settingsFile({ allowLanSources: true, externalPlayerPath: 'fake-player' }),
  });
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page } = await openPage(browser, desktop);
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);

  // Players: the chosen bare name found on PATH, the URL one argument.
  assert.deepEqual(await invoke(page, 'kill_external_player', {}), { ok: true, value: null });
  for (const url of ['http://127.0.0.1:9/one', 'http://127.0.0.1:9/two']) {
    assert.deepEqual(await invoke(page, 'spawn_external_player_reuse', { playerPath: 'fake-player', url }), {
      ok: true,
      value: null,
    });
  }
  const starts = await recordedStarts(record, 2);
  assert.equal(starts.length, 2);
  const [first, second] = starts.map((line) => line.split(' ')[0]);
  assert.deepEqual(starts.map((line) => line.split(' ')[1]), ['http://127.0.0.1:9/one', 'http://127.0.0.1:9/two']);
  assert.equal(alive(first), false, 'the first player was ended by the second start');
  assert.equal(alive(second), true);
  assert.deepEqual(await invoke(page, 'kill_external_player', {}), { ok: true, value: null });
  for (let i = 0; i < 100 && alive(second); i += 1) await sleep(20);
  assert.equal(alive(second), false);

  assert.deepEqual(await invoke(page, 'spawn_external_player', { playerPath: 'fake-player', url: '--script=x.lua' }), {
    ok: false,
    error: 'Refused stream URL',
  });
  assert.deepEqual(await invoke(page, 'open_external_url', { url: 'file:///etc/passwd' }), {
    ok: false,
    error: "Refused to open URL with scheme 'file'",
  });

  // The update installs the user copy, which the information then reports.
  const updated = await invoke(page, 'update_ytdlp', {});
  const userCopy = join(desktop.dataFolder, 'bin', 'yt-dlp');
  assert.deepEqual(updated, {
    ok: true,
    value: { status: 'updated', path: userCopy, version: '2031.01.02', latestVersion: '2031.01.02', message: null },
  });
  assert.deepEqual(await invoke(page, 'ytdlp_info', {}), {
    ok: true,
    value: { found: true, path: userCopy, version: '2031.01.02' },
  });
  const again = await invoke(page, 'update_ytdlp', {});
  assert.equal(again.value?.status, 'upToDate', JSON.stringify(again));
  assert.equal(fake.targets.filter((t) => t.endsWith('/download/yt-dlp')).length, 1);
});
