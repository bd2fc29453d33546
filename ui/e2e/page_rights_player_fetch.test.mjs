// What a page script may make the desktop's players fetch: every link it
// hands to the main player, the pop-out, an external player, a multiview
// slot, a Cast receiver and a subtitle track is judged by the address rules
// of the desktop's own requests, under every spelling of this machine, and a
// subtitle file is read only when the user picked it. The peers are servers
// of this test on 127.0.0.1, and every link names this machine: should a
// rule fail, nothing would be sent anywhere else. Other addresses (link-local,
// cloud metadata, the home network) are judged as functions over a table in
// tests/net/player_fetch_test.cpp.
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, rm, symlink, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll, untilTrue } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const REFUSED_LOCAL = /Connection refused by policy: .* is a local address/;
const REFUSED_OWN_PORT = /Connection refused by policy: port \d+ of .* is the desktop's own service/;
const REFUSED_SUBTITLE_FILE = /Refusing subtitle: not a subtitle file picked in the dialog/;
const CAST_WEB_ONLY = /Local files cannot be cast/;
const SRT = '1\r\n00:00:01,000 --> 00:00:04,000\r\nHello\r\n';

// Every spelling of this machine a URL reader accepts.
const SPELLINGS = ['127.0.0.1', '2130706433', '0x7f000001', '0177.0.0.1', '127.1', '[::ffff:127.0.0.1]', 'localhost'];

// Each way a page hands a link to something that fetches it; `url` is the link.
const COMMANDS = [
  ['mpv_load', (url) => ({ url })],
  ['popout_open', (url) => ({ url, alwaysOnTop: false, customParams: '' })],
  ['popout_load', (url) => ({ url })],
  ['spawn_external_player', (url) => ({ playerPath: 'mpv', url })],
  ['spawn_external_player_reuse', (url) => ({ playerPath: 'mpv', url })],
  ['spawn_external_player_with_args', (url) => ({ playerPath: 'mpv', args: [url] })],
  ['multiview_canvas_start', (url) => ({ slotId: 3, url, width: 64, height: 64, channel: { __channel: 'rights-fetch' } })],
  ['cast_load_media', (url) => ({ url, title: 'T', subtitle: 'Live TV', mimeType: 'video/mp2t' })],
  ['mpv_add_subtitle', (url) => ({ filePath: url })],
];

// A server on 127.0.0.1 that counts what reaches it; `/moved/...` is sent on to `redirectTo()`.
async function startPeer(redirectTo = () => null) {
  const peer = { connections: 0, requests: [] };
  peer.server = createServer((request, response) => {
    peer.requests.push(request.url);
    const target = redirectTo();
    if (target !== null && request.url.startsWith('/moved/')) {
      response.writeHead(302, { Location: target });
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/plain' });
    response.end(SRT);
  });
  peer.server.on('connection', () => {
    peer.connections += 1;
  });
  await new Promise((resolve) => peer.server.listen(0, '127.0.0.1', resolve));
  peer.port = peer.server.address().port;
  return peer;
}

function stopPeer(peer) {
  if (!peer) return undefined;
  peer.server.closeAllConnections();
  return new Promise((resolve) => peer.server.close(resolve));
}

describe('the players fetch only what the address rules allow', { timeout: 6 * STEP_TIMEOUT_MS }, () => {
  let desktop;
  let browser;
  let page;
  let peer;
  let folder;
  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a), [cmd, args]);
  const outcome = (cmd, args) =>
    invoke(cmd, args).then(
      (value) => ({ value }),
      (error) => ({ error: String(error?.message ?? error) }),
    );
  const bridgePort = () => new URL(desktop.url).port;
  const expectRefused = async (cmd, args, refusal) => {
    const answer = await outcome(cmd, args);
    assert.ok('error' in answer, `${cmd} ${JSON.stringify(args)} was not refused`);
    assert.match(answer.error, refusal, `${cmd} ${JSON.stringify(args)}`);
  };
  // Local network sources as the user turns them on: the desktop asks (a
  // scripted "yes"); off again needs no question.
  const setLocalSources = async (allowed) => assert.equal(await invoke('set_allow_lan_sources', { allow: allowed }), allowed);

  before(async () => {
    folder = await mkdtemp(join(tmpdir(), 'zelmo-player-fetch-'));
    const answers = join(folder, 'dialog-answers.json');
    await writeFile(answers, JSON.stringify([true, true]));
    desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: answers } });
    browser = await launchBrowser();
    ({ page } = await openPage(browser, desktop));
    await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
    peer = await startPeer(() => `http://127.0.0.1:${bridgePort()}/subtitles/a.srt`);
  }, { timeout: STEP_TIMEOUT_MS });

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => stopPeer(peer),
      () => folder && rm(folder, { recursive: true, force: true }),
    ),
  );

  test('with local sources off, no command reaches this machine under any spelling', { timeout: STEP_TIMEOUT_MS }, async () => {
    for (const [cmd, args] of COMMANDS) {
      for (const host of SPELLINGS) await expectRefused(cmd, args(`http://${host}:${peer.port}/live/1.ts`), REFUSED_LOCAL);
      // The subtitle copy's own form is judged before the desktop fetches it.
      await expectRefused(cmd, args(`http://0x7f.1:${peer.port}/subtitles/a.srt?api_key=k`), REFUSED_LOCAL);
      // Another scheme a player takes; a Cast receiver takes http and https alone.
      await expectRefused(cmd, args(`rtsp://127.0.0.1:${peer.port}/live`), cmd === 'cast_load_media' ? CAST_WEB_ONLY : REFUSED_LOCAL);
    }
    assert.equal(peer.connections, 0, 'the peer was reached');
  });

  test("with local sources on, the desktop's own ports stay out, also through a redirect", { timeout: STEP_TIMEOUT_MS }, async () => {
    await setLocalSources(true);
    try {
      for (const [cmd, args] of COMMANDS) {
        for (const host of SPELLINGS) await expectRefused(cmd, args(`http://${host}:${bridgePort()}/`), REFUSED_OWN_PORT);
      }
      // A subtitle link on an allowed server that sends the desktop's copy on to the bridge: refused, and not handed
      // to the player to follow by itself.
      const before = peer.requests.length;
      await expectRefused('mpv_add_subtitle', { filePath: `http://127.0.0.1:${peer.port}/moved/subtitles/a.srt` }, REFUSED_OWN_PORT);
      assert.deepEqual(peer.requests.slice(before), ['/moved/subtitles/a.srt']);
      // A user agent is one header line.
      await expectRefused(
        'mpv_load',
        { url: `http://127.0.0.1:${peer.port}/live/agent.ts`, userAgent: 'Box/1\r\nX-Injected: 1' },
        /refused user agent: it holds a line break/,
      );
      assert.ok(!peer.requests.includes('/live/agent.ts'), 'the load with a forged agent was fetched');
      // Nor through the properties a player sends as headers, under other names and commands.
      for (const [cmd, args] of [
        ['mpv_set_property', { name: 'user-agent', value: 'Box/1\nX-Injected: 1' }],
        ['mpv_set_properties', { properties: [['options/referrer', 'http://a/\r\nX-Injected: 1']] }],
        ['popout_set_property', { property: 'file-local-options/user-agent', value: 'a\r\nb' }],
        ['multiview_canvas_set_property', { slotId: 3, property: 'http-header-fields', value: ['Accept: */*', 'X: a\r\nY: b'] }],
      ])
        await expectRefused(cmd, args, /refused .+: it holds a line break|cannot be set from the page/);
      // The same commands still reach a server of this machine that is not the desktop's own.
      const loaded = await outcome('mpv_load', { url: `http://127.0.0.1:${peer.port}/live/allowed.ts` });
      assert.ok(!('error' in loaded), `the allowed load failed: ${loaded.error}`);
      await untilTrue('the player fetches the allowed link', () => peer.requests.includes('/live/allowed.ts'), 60_000);
      await invoke('mpv_stop', {}).catch(() => undefined);
    } finally {
      await setLocalSources(false);
    }
  });

  test('cast_connect reaches no host and port the page names', { timeout: STEP_TIMEOUT_MS }, async () => {
    const connections = peer.connections;
    for (const ip of ['127.0.0.1', '2130706433', '::ffff:127.0.0.1', 'localhost']) {
      await expectRefused('cast_connect', { ip, port: peer.port, name: 'Den' }, /is not a Cast receiver that discovery found/);
      await expectRefused('cast_connect', { ip, port: Number(bridgePort()), name: 'Den' }, /is not a Cast receiver that discovery found/);
    }
    assert.equal(peer.connections, connections, 'the peer was reached');
  });

  test('a subtitle file is read only when picked in the dialog or kept in the subtitle cache', { timeout: STEP_TIMEOUT_MS }, async () => {
    // A file of the user's that nobody picked, reached by its path, through a link in the cache, and by a path that
    // climbs out of the cache.
    const notes = join(folder, 'notes.srt');
    await writeFile(notes, SRT);
    const cache = join(desktop.dataFolder, 'subtitles');
    await mkdir(cache, { recursive: true });
    await symlink(notes, join(cache, 'linked.srt'));
    await writeFile(join(desktop.dataFolder, 'notes.srt'), SRT);
    for (const path of [notes, join(cache, 'linked.srt'), `${cache}/../notes.srt`, `${cache}/../subtitles/linked.srt`, 'notes.srt'])
      await expectRefused('mpv_add_subtitle', { filePath: path }, REFUSED_SUBTITLE_FILE);
    // A file the interface keeps in its cache is the player's to read.
    const cached = join(cache, 'subtitle-00000000000002.srt');
    await writeFile(cached, SRT);
    const answer = await outcome('mpv_add_subtitle', { filePath: cached });
    assert.ok(!('error' in answer) || !REFUSED_SUBTITLE_FILE.test(answer.error), `the cached file was refused: ${answer.error}`);
  });
});
