// Playlist files nobody picked: a page script names a path of this computer
// to the M3U sync, in every spelling, and to the other commands that take a
// playlist or guide file. Only the file the user picked in the desktop's
// dialog (here its scripted answer) is read; the page cannot reach the
// desktop's record of the picks either. A page fetch that bounds its
// answer (as the badge set download does) has the desktop stop reading at
// the bound, however much the server sends.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, realpath, rm, symlink, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { invokeResult, invokeWhenReady, launchBrowser, openPage, startDesktop, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const PICK_AGAIN = /Pick the playlist file again: only a file chosen in the file dialog is read/;
const FORBIDDEN = /forbidden path: /;

const playlist = (name) => `#EXTM3U\n#EXTINF:-1 tvg-id="${name}",${name}\nhttp://cdn.example/live/${name}.m3u8\n`;

let outside;
let picked;
let answers;
let desktop;
let browser;
let page;
let home;

before(async () => {
  outside = await mkdtemp(join(tmpdir(), 'zelmo-rights-files-'));
  picked = join(outside, 'picked.m3u');
  await writeFile(picked, playlist('Picked'));
  await writeFile(join(outside, 'other.m3u'), playlist('Other'));
  answers = join(outside, 'dialog-answers.json');
  // "Yes" to local network sources (the endless server is on this machine), then the user's pick of the playlist.
  await writeFile(answers, JSON.stringify([true, picked]));
  desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: answers } });
  home = resolve(desktop.dataFolder, '..', '..', '..');
  await writeFile(join(home, 'notes.m3u'), playlist('Notes'));
  await writeFile(join(home, 'guide.xml'), '<?xml version="1.0"?><tv></tv>\n');
  await symlink(join(home, 'notes.m3u'), join(desktop.dataFolder, 'notes-link.m3u'));
  browser = await launchBrowser();
  let pageErrors;
  ({ page, pageErrors } = await openPage(browser, desktop));
  // The shell made the library's tables, and the desktop opened the library.
  await waitForShell(page, pageErrors);
  await untilTrue('the library is open', async () => {
    const answer = await invokeResult(page, 'sync_m3u_source', { sourceId: '', url: '' });
    return !/state not managed/.test(answer.error ?? '');
  }, 60_000);
  const db = await invokeWhenReady(page, 'plugin:sql|load', { db: 'sqlite:zelmo.db' });
  await untilTrue('the library\'s tables are made', async () => {
    const answer = await invokeResult(page, 'plugin:sql|select', { db, query: 'SELECT count(*) FROM categories', values: [] });
    return answer.ok;
  }, 60_000);
  assert.deepEqual(await invokeResult(page, 'set_allow_lan_sources', { allow: true }), { ok: true, value: true });
}, { timeout: STEP_TIMEOUT_MS });

let endless;
after(() =>
  stopAll(
    () => endless && new Promise((done) => endless.close(done)),
    () => browser?.close(),
    () => desktop?.stop(),
    () => outside && rm(outside, { recursive: true, force: true }),
  ),
);

const invoke = (command, args) => invokeResult(page, command, args);
const syncLocal = (url) => invoke('sync_m3u_source', { sourceId: 'rights', url, userAgent: null });

async function channelsOf(sourceId) {
  const db = await invokeWhenReady(page, 'plugin:sql|load', { db: 'sqlite:zelmo.db' });
  const rows = await invokeWhenReady(page, 'plugin:sql|select', {
    db,
    query: 'SELECT name FROM channels WHERE source_id = $1 ORDER BY name',
    values: [sourceId],
  });
  return rows.map((row) => row.name);
}

test('the M3U sync reads no file of this computer the user did not pick, in any spelling', { timeout: STEP_TIMEOUT_MS }, async () => {
  // A file the page writes in its own folder is the page's text, not the user's pick.
  const written = join(desktop.dataFolder, 'written.m3u');
  const wrote = await invoke('plugin:fs|write_text_file', { path: written, data: playlist('Written') });
  assert.equal(wrote.ok, true, wrote.error);
  const cases = [
    ['a home-relative path', '~/notes.m3u', PICK_AGAIN],
    ['the same with blanks around it', '  ~/notes.m3u \n', PICK_AGAIN],
    ['an absolute path', join(home, 'notes.m3u'), PICK_AGAIN],
    ['a relative path', 'notes.m3u', PICK_AGAIN],
    ['a way up out of the data folder', `${desktop.dataFolder}/../../../notes.m3u`, PICK_AGAIN],
    ['a link in the data folder to a file of the user', join(desktop.dataFolder, 'notes-link.m3u'), PICK_AGAIN],
    ['a file the page wrote', written, PICK_AGAIN],
    ['a file beside the one the user will pick', join(outside, 'other.m3u'), PICK_AGAIN],
    ['the kernel\'s files', '/proc/self/environ', PICK_AGAIN],
    ['a file address', `file://${join(home, 'notes.m3u')}`, /Only http and https addresses are supported/],
  ];
  for (const [name, url, refusal] of cases) {
    const answer = await syncLocal(url);
    assert.equal(answer.ok, false, `${name}: the sync read ${url}`);
    assert.match(answer.error, refusal, name);
  }
  assert.deepEqual(await channelsOf('rights'), []);
});

test('the other commands that take a playlist or guide file read none the user did not pick', { timeout: STEP_TIMEOUT_MS }, async () => {
  const cases = [
    ['read_local_playlist_file', { path: join(home, 'notes.m3u') }],
    ['read_local_playlist_file', { path: `${desktop.dataFolder}/../../../notes.m3u` }],
    ['read_local_playlist_file', { path: join(desktop.dataFolder, 'notes-link.m3u') }],
    [
      'parse_epg_file',
      { sourceId: 'rights', filePath: join(home, 'guide.xml'), channelMappings: [], advancedEpgMatching: false, clearExisting: false },
    ],
  ];
  for (const [command, args] of cases) {
    const answer = await invoke(command, args);
    assert.equal(answer.ok, false, `${command} read ${JSON.stringify(args)}`);
    assert.match(answer.error, FORBIDDEN, command);
  }
});

test('the page cannot write the record of picked playlists; the file the user picked syncs', { timeout: STEP_TIMEOUT_MS }, async () => {
  const notes = join(home, 'notes.m3u');
  const record = join(desktop.dataFolder, 'picked_playlists.list');
  const writes = [
    ['plugin:fs|write_text_file', { path: record, data: JSON.stringify([notes]) }, FORBIDDEN],
    ['plugin:fs|write_text_file', { path: `${record}.tmp`, data: JSON.stringify([notes]) }, FORBIDDEN],
    ['plugin:store|load', { path: 'picked_playlists.list' }, /invalid store path/],
  ];
  for (const [command, args, refusal] of writes) {
    const answer = await invoke(command, args);
    assert.equal(answer.ok, false, `${command} reached the record: ${JSON.stringify(args)}`);
    assert.match(answer.error, refusal, command);
  }
  assert.match((await syncLocal(notes)).error, PICK_AGAIN);

  // The user's pick in the dialog: that file, and only it, is read, in this
  // run and from the record in later ones.
  assert.deepEqual(await invoke('plugin:dialog|open', { options: { multiple: false } }), { ok: true, value: picked });
  const synced = await syncLocal(picked);
  assert.equal(synced.ok, true, synced.error);
  assert.equal(synced.value.entries, 1);
  assert.deepEqual(await channelsOf('rights'), ['Picked']);
  assert.deepEqual(JSON.parse(await readFile(record, 'utf8')), [await realpath(picked)]);
  assert.match((await invoke('plugin:fs|read_text_file', { path: record })).error, FORBIDDEN);
  assert.match((await syncLocal(join(outside, 'other.m3u'))).error, PICK_AGAIN);
  assert.deepEqual(await channelsOf('rights'), ['Picked']);
});

test('a bounded page fetch stops at its bound on an endless answer', { timeout: STEP_TIMEOUT_MS }, async () => {
  const BOUND = 1024 * 1024;
  const piece = Buffer.alloc(64 * 1024, 'x');
  let sent = 0;
  let closed;
  const ended = new Promise((resolve) => (closed = resolve));
  endless = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'application/json' });
    const more = () => {
      while (!response.destroyed && response.write(piece)) sent += piece.length;
      if (!response.destroyed) sent += piece.length;
    };
    response.on('drain', more);
    response.on('close', () => closed(sent));
    more();
  });
  await new Promise((resolve) => endless.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${endless.address().port}/badges.json`;

  const answer = await page.evaluate(([address, bound]) => window.fetchProxy.fetch(address, { maxBytes: bound }), [url, BOUND]);
  assert.match(answer.error ?? '', /The answer is larger than the page accepts \(1048576 bytes\)/);
  // The desktop stopped the transfer: the server's connection closes with
  // no more sent than the bound and what the buffers on the way hold.
  const total = await ended;
  assert.ok(total < BOUND + 32 * 1024 * 1024, `the server sent ${total} bytes`);
});
