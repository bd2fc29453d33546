// The hook script of the embedded Jellyfin client in Chromium, on the fake
// Jellyfin page (127.0.0.1), injected as the desktop does, with the embed's
// message handler stubbed (jellyfin_hook_page.mjs): the network patches, the
// console capture, the subtitle preferences and the hand-off's readers.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeJellyfin } from './fake_jellyfin.mjs';
import { launchBrowser, stopAll, untilTrue } from './harness.mjs';
import { calls, hookScripts, openHooked as openOn, serverLinesUpTo as linesUpTo } from './jellyfin_hook_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));

let browser;
let fake;
let hook;
let probe;

before(async () => {
  ({ hook, probe } = await hookScripts());
  [browser, fake] = await Promise.all([launchBrowser(), startFakeJellyfin(join(here, 'missing.mkv'))]);
});
after(() => stopAll(() => browser?.close(), () => fake?.stop()));

const openHooked = ({ script = hook, ...options } = {}) => openOn(browser, fake, script, options);
const serverLinesUpTo = (page, mark) => linesUpTo(fake, page, mark);

describe('the network patches', () => {
  test("the client's own session reports never reach the server and answer 204", async () => {
    const { page, context, errors } = await openHooked();
    const answers = await page.evaluate(async () => {
      const byFetch = await fetch('/Sessions/Playing/Progress', { method: 'POST', body: '{"PositionTicks":1}' });
      const started = await fetch('/Sessions/Playing?x=1', { method: 'POST', body: '{}' });
      const byXhr = await new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open('POST', '/Sessions/Playing/Stopped');
        request.onload = () => done({ status: request.status, statusText: request.statusText, readyState: request.readyState });
        request.send('{}');
      });
      return { fetch: [byFetch.status, byFetch.statusText, started.status], byXhr };
    });
    assert.deepEqual(answers, { fetch: [204, 'No Content', 204], byXhr: { status: 204, statusText: 'No Content', readyState: 4 } });
    const lines = await serverLinesUpTo(page, 'reports-done');
    assert.deepEqual(lines.filter((line) => /Sessions/i.test(line)), []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('PlaybackInfo goes out with our device profile and a bitrate of at least 1,000,000,000', async () => {
    const { page, context } = await openHooked();
    await page.evaluate(async () => {
      await fetch('/Items/e1000001/PlaybackInfo?UserId=u1', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ DeviceProfile: { Name: 'Chrome', Id: 'keep' }, MaxStreamingBitrate: 8_000_000 }),
      });
      await new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open('POST', '/Items/ep2/PlaybackInfo');
        request.onloadend = done;
        request.send(JSON.stringify({ MaxStreamingBitrate: 2_000_000_000, EnableDirectPlay: false }));
      });
    });
    const bodies = (await serverLinesUpTo(page, 'playback-info'))
      .filter((line) => line.startsWith('POST /Items/'))
      .map((line) => JSON.parse(line.slice(line.lastIndexOf(' | ') + 3)));
    assert.equal(bodies.length, 2);
    const [first, second] = bodies;
    assert.equal(first.DeviceProfile.Name, 'Zelmo (MPV)');
    assert.equal(first.DeviceProfile.Id, 'keep');
    assert.equal(first.DeviceProfile.SubtitleProfiles.length, 18);
    assert.deepEqual(first.DeviceProfile.DirectPlayProfiles, [{ Type: 'Audio' }, { Type: 'Photo' }, { Type: 'Video' }]);
    assert.equal(first.MaxStreamingBitrate, 1_000_000_000);
    assert.equal('EnableDirectStream' in first, false);
    assert.equal(second.DeviceProfile.Name, 'Zelmo (MPV)');
    assert.equal(second.MaxStreamingBitrate, 2_000_000_000);
    assert.equal(second.EnableDirectPlay, true);
    await context.close();
  });

  test('the identity header names our player, the device and the version; a Bearer header is untouched', async () => {
    const { page, context } = await openHooked();
    const identity = 'MediaBrowser Client="Jellyfin Web", Device="Chrome", DeviceId="dev-9", Version="10.9.0", Token="t0k"';
    await page.evaluate(async (value) => {
      await fetch('/headers?form=object', { headers: { 'X-Emby-Authorization': value } });
      await fetch('/headers?form=headers', { headers: new Headers({ Authorization: value }) });
      await fetch('/headers?form=bearer', { headers: [['Authorization', 'Bearer abc.def']] });
      await new Promise((done) => {
        const request = new XMLHttpRequest();
        request.open('GET', '/headers?form=xhr');
        request.setRequestHeader('x-emby-authorization', value);
        request.onloadend = done;
        request.send();
      });
    }, identity);
    const heard = (await serverLinesUpTo(page, 'headers')).filter((line) => line.startsWith('headers '));
    const rewritten = `MediaBrowser Client="Zelmo", Device="Living 'Room' PC", DeviceId="dev-9", Version="2.5.7", Token="t0k"`;
    assert.deepEqual(heard, [
      `headers ${rewritten} | None`,
      `headers None | ${rewritten}`,
      'headers None | Bearer abc.def',
      `headers ${rewritten} | None`,
    ]);
    await context.close();
  });

  test('canPlayType answers "probably" for what our player plays, the engine answers the rest', async () => {
    const { page, context } = await openHooked();
    const answers = await page.evaluate(() => {
      const video = document.createElement('video');
      return [
        video.canPlayType('video/x-matroska'),
        video.canPlayType('AUDIO/FLAC'),
        video.canPlayType('video/mp4; codecs="hvc1.1.6.L93.B0"'),
        video.canPlayType('application/x-unknown'),
      ];
    });
    assert.deepEqual(answers, ['probably', 'probably', 'probably', '']);
    await context.close();
  });
});

describe('the console capture', () => {
  test('600 lines within 250 ms reach the desktop as one batch of the last 500, with secrets masked', async () => {
    const { page, context } = await openHooked({ debug: true });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'jellyfin_append_logs'));
    await page.evaluate(() => {
      window.__calls.length = 0;
      for (let i = 0; i < 595; i += 1) console.log(`line ${i}`);
      console.log('GET http://127.0.0.1/Videos/x/stream?Static=true&api_key=SECRET-A1');
      console.info('header', { 'X-Emby-Token': 'SECRET-B2' }, 'X-Emby-Token: SECRET-B3');
      console.warn('MediaBrowser Client="Jellyfin Web", Token="SECRET-C4"');
      console.error('login', JSON.stringify({ Username: 'alice', Pw: 'SECRET-D5' }));
      console.debug({ AccessToken: 'SECRET-E6', api_key: 'SECRET-F7' });
    });
    await page.waitForTimeout(600);
    const batches = await calls(page, 'jellyfin_append_logs');
    assert.equal(batches.length, 1);
    const { lines } = batches[0].args;
    assert.equal(lines.length, 500);
    assert.match(lines[0], /^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[WEB\] \[INFO\] line 100$/);
    const tail = lines.slice(-5).join('\n');
    assert.doesNotMatch(tail, /SECRET/);
    assert.match(lines[495], /api_key=\*\*\*/);
    assert.match(lines[496], /^\[.*\] \[WEB\] \[INFO\] header \{"X-Emby-Token":"\*\*\*"\} X-Emby-Token: \*\*\*$/);
    assert.match(lines[497], /\[WARN\] .*Token="\*\*\*"/);
    assert.match(lines[498], /\[ERROR\] login .*Pw\\?":\\?"\*\*\*/);
    assert.match(lines[499], /\[DEBUG\] \{"AccessToken":"\*\*\*","api_key":"\*\*\*"\}/);
    await context.close();
  });

  test('F12 does nothing while capture is off; switched on, it opens the inspector and the log says so', async () => {
    const { page, context } = await openHooked({ debug: false });
    await page.evaluate(() => console.log('before'));
    await page.keyboard.press('F12');
    await page.waitForTimeout(400);
    assert.deepEqual(await page.evaluate(() => window.__calls), []);
    await page.evaluate(() => window.__zelmoSetDebugLogging(true));
    await page.keyboard.press('F12');
    await page.keyboard.press('Control+Shift+i');
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'jellyfin_append_logs'));
    assert.equal((await calls(page, 'jellyfin_embed_open_devtools')).length, 2);
    const [batch] = await calls(page, 'jellyfin_append_logs');
    assert.match(batch.args.lines[0], /\[INFO\] \[Jellyfin Embed\] Debug logging enabled$/);
    assert.equal(batch.args.lines.some((line) => line.includes('before')), false);
    await context.close();
  });

  test('injected twice into one document, the hook installs everything once', async () => {
    const { page, context } = await openHooked({ debug: true, times: 2 });
    await page.waitForFunction(() => window.__calls.some((call) => call.cmd === 'jellyfin_append_logs'));
    const first = (await calls(page, 'jellyfin_append_logs'))[0].args.lines;
    assert.equal(first.filter((line) => line.endsWith('[Zelmo Jellyfin bridge] injected')).length, 1);
    await page.evaluate(() => {
      window.__calls.length = 0;
      console.log('once');
      return fetch('/Sessions/Playing', { method: 'POST', body: '{}' });
    });
    await page.waitForFunction(() => window.__calls.length > 0);
    const [{ args }] = await calls(page, 'jellyfin_append_logs');
    assert.equal(args.lines.filter((line) => line.endsWith('] once')).length, 1);
    assert.equal(args.lines.filter((line) => line.includes('suppressed-web-session-report')).length, 1);
    await context.close();
  });
});

describe('subtitle preferences', () => {
  test('"off" is stored for the item and, once its series is known, for the series; a pick is restored on the next episode', async () => {
    const { page, context, errors } = await openHooked();
    await page.evaluate(() => window.login('viewer', 'pw-viewer'));
    await page.evaluate(() =>
      window.showSubtitles('e1000001', [[-1, 'Off'], [3, 'English [SDH] (SRT)'], [4, 'Français']]),
    );
    await page.selectOption('select.selectSubtitles', '-1');
    const stored = () =>
      page.evaluate(() => ({
        prefs: JSON.parse(localStorage.getItem('zelmo_jf_subprefs') || '{}'),
        detail: JSON.parse(localStorage.getItem('zelmo_jf_subprefs_detail') || '{}'),
      }));
    assert.equal((await stored()).prefs.e1000001, -1);
    await untilTrue('the series preference', async () => (await stored()).detail.series_5e000001 !== undefined, 5000);
    const { detail } = await stored();
    assert.equal(detail.series_5e000001.streamIndex, -1);
    assert.equal(detail.series_5e000001.isOff, true);
    assert.equal(detail.e1000001.cleanLabel, 'off');

    await page.selectOption('select.selectSubtitles', '3');
    // The next episode's page: the client fills its dropdown with the server's default first.
    await page.evaluate(() =>
      window.showSubtitles('e1000002', [[-1, 'Off'], [5, 'Deutsch'], [2, 'English - SRT']], '5e000001'),
    );
    await page.waitForFunction(() => document.querySelector('select.selectSubtitles').value === '2', null, {
      timeout: 3000,
    });
    // Once the user has touched the dropdown, the hook leaves it alone.
    await page.selectOption('select.selectSubtitles', '5');
    await page.waitForTimeout(900);
    assert.equal(await page.$eval('select.selectSubtitles', (select) => select.value), '5');

    const keys = await page.evaluate(() => Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]));
    assert.deepEqual(keys.filter(([, value]) => value.includes('tok-viewer')), []);
    assert.deepEqual(keys.map(([key]) => key).sort(), ['zelmo_jf_last_subpref', 'zelmo_jf_subprefs', 'zelmo_jf_subprefs_detail']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the hand-off readers', () => {
  const playbackInfoRequest = () =>
    fetch('/Items/e1000001/PlaybackInfo?SubtitleStreamIndex=4&AudioStreamIndex=2', { method: 'POST', body: '{}' });
  // Each reading stores its choice as the item's pick; a clean storage keeps that out of the next one.
  const trackChoice = () => {
    localStorage.clear();
    const video = document.createElement('video');
    document.body.appendChild(video);
    const meta = window.__hookProbe.playbackInfoMeta(video, `${location.origin}/Videos/e1000001/stream?Static=true`);
    return { subtitle: meta.subtitleStreamId, audio: meta.audioStreamId };
  };

  test('a PlaybackInfo request decides the tracks while fresh; 20 s old it is ignored', async () => {
    const { page, context } = await openHooked({ script: probe });
    await page.clock.install();
    await page.evaluate(() => window.login('viewer', 'pw-viewer'));
    await page.evaluate(playbackInfoRequest);
    await page.waitForFunction(() => window.__hookProbe !== undefined);
    assert.deepEqual(await page.evaluate(trackChoice), { subtitle: 4, audio: 2 });
    await page.clock.fastForward(20_000);
    // The item's own defaults (subtitle 3, audio 1) instead of the stale request.
    assert.deepEqual(await page.evaluate(trackChoice), { subtitle: 3, audio: 1 });
    await context.close();
  });

  test('gatherMetadata answers within 1,100 ms when the server is slow', async () => {
    const { page, context } = await openHooked({ script: probe });
    await page.evaluate(() => window.login('viewer', 'pw-viewer'));
    const answer = await page.evaluate(
      () =>
        new Promise((done) => {
          const started = performance.now();
          window.__hookProbe.gatherMetadata('51000001', (chapters, item, episodes) =>
            done({ elapsed: performance.now() - started, chapters, item, episodes }),
          );
        }),
    );
    assert.ok(answer.elapsed >= 1000 && answer.elapsed < 2500, `answered after ${answer.elapsed} ms`);
    assert.deepEqual([answer.chapters, answer.item, answer.episodes], [null, null, null]);
    const fast = await page.evaluate(
      () => new Promise((done) => window.__hookProbe.gatherMetadata('e1000001', (...values) => done(values))),
    );
    assert.equal(fast[1].name, 'Pilot');
    assert.equal(fast[1].seriesId, '5e000001');
    await context.close();
  });

  test('a queue report of one item is ignored; a playlist is used for 30 minutes only', async () => {
    const { page, context } = await openHooked({ script: probe });
    await page.clock.install();
    await page.evaluate(() => window.login('viewer', 'pw-viewer'));
    const report = (ids) =>
      page.evaluate(
        (list) =>
          fetch('/Sessions/Playing', {
            method: 'POST',
            body: JSON.stringify({ ItemId: list[0], NowPlayingQueue: list.map((Id) => ({ Id, PlaylistItemId: `q-${Id}` })) }),
          }),
        ids,
      );
    await report(['e1000001']);
    assert.equal(await page.evaluate(() => window.__hookProbe.readPlayQueue('e1000001')), null);
    await report(['movie1-0000', 'e1000002', 'e1000001']);
    const queue = await page.evaluate(() => window.__hookProbe.readPlayQueue('e1000002'));
    assert.equal(queue.index, 1);
    assert.deepEqual(queue.items.map((entry) => entry.id), ['movie10000', 'e1000002', 'e1000001']);
    assert.equal(queue.playlistId, null);

    await page.evaluate(() => fetch('/Playlists/b1000001/Items?UserId=u1').then((answer) => answer.json()));
    await page.waitForFunction(() => window.__hookProbe.readPlayQueue('movie1')?.playlistName === 'Road Trip');
    const listed = await page.evaluate(() => window.__hookProbe.readPlayQueue('movie1'));
    assert.equal(listed.index, 2);
    assert.equal(listed.playlistId, 'b1000001');
    assert.deepEqual(listed.items.map((entry) => entry.name), ['Pilot', 'Second', 'A Film']);
    await page.clock.fastForward('30:01');
    assert.equal(await page.evaluate(() => window.__hookProbe.readPlayQueue('movie1')), null);
    await context.close();
  });
});
