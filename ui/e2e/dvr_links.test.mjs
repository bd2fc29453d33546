// The page and the desktop's DVR together, with nothing started by the test
// itself: the page's shell starts the scheduler, answers the recorder's
// question about a portal channel through its portal client (the fake
// provider's portal hands out the loopback live HLS), and tells the desktop
// which channel plays, which the conflict check then counts.
import assert from 'node:assert/strict';
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import {
  invokeWhenReady,
  launchBrowser,
  openLibrary,
  openPageWithScript,
  pageBundle,
  settingsFile,
  startDesktop,
  stopAll,
} from './harness.mjs';
import { startLiveHls } from './dvr_streams.mjs';

const STEP_TIMEOUT_MS = 120_000;
const MAC = '00:1A:79:00:00:01';
// The library and the interface's DVR functions, as the screens use them.
const LIBRARY = "export { db } from './src/data/database.ts';\nexport * as dvr from './src/dvr/dvrOperations.ts';\n";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('the DVR driven by the page', () => {
  let browser;
  let live;
  let provider;
  let desktop;
  let page;
  // The address the portal hands out for its channel: the live stream, marked so that it is told apart.
  let portalAddress;

  before(
    async () => {
      [browser, live, provider] = await Promise.all([launchBrowser(), startLiveHls(), startFakeProvider({})]);
      portalAddress = `${live.url}?from=portal`;
      await provider.setScript({
        stalker: {
          macs: [MAC],
          actions: {
            'itv.create_link': { json: { js: { cmd: `ffmpeg ${portalAddress}` } } },
            // What a sync of the portal would find is the channel the test stores.
            'itv.get_genres': { json: { js: [{ id: '5', title: 'News' }] } },
            'itv.get_all_channels': {
              json: { js: { data: [{ id: '7', name: 'Portal Seven', cmd: `ffmpeg ${provider.url}/ch/7`, tv_genre_id: '5' }] } },
            },
          },
        },
      });
      // The provider and the stream are on this machine: sources the user must allow.
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      page = await openPageWithScript(browser, desktop, await pageBundle(LIBRARY, 'library'));
      await openLibrary(page, 'library');
      await page.evaluate(
        async ({ portal, mac, channelCmd, liveUrl }) => {
          await window.storage.saveSource({ id: 'portal', name: 'Portal', type: 'stalker', url: portal, mac, enabled: true });
          const { db } = window.library;
          await db.channels.put({ stream_id: 'portal_7', source_id: 'portal', name: 'Portal Seven', direct_url: `stalker_ch:${channelCmd}` });
          await db.channels.put({ stream_id: 'one_1', source_id: 'one', name: 'Only One', direct_url: liveUrl });
          await db.sourcesMeta.put({ source_id: 'one', max_connections: '1' });
        },
        { portal: provider.url, mac: MAC, channelCmd: `ffmpeg ${provider.url}/ch/7`, liveUrl: live.url },
      );
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => live?.stop(),
      () => provider?.stop(),
    ),
  );

  const rows = (query) => page.evaluate((q) => window.library.db.query(q), query);

  const invoke = (command, args) => invokeWhenReady(page, command, args);

  function schedule(fields) {
    const now = Math.floor(Date.now() / 1000);
    return invoke('schedule_recording', {
      request: {
        program_title: 'Evening News',
        scheduled_start: now,
        scheduled_end: now + 60,
        start_padding_sec: 0,
        end_padding_sec: 0,
        ...fields,
      },
    });
  }

  // What the DVR said, for a failure to show.
  async function logTail() {
    const folder = join(desktop.dataFolder, 'logs');
    let text = desktop.stderr();
    for (const name of await readdir(folder).catch(() => [])) text += await readFile(join(folder, name), 'utf8').catch(() => '');
    return text.split('\n').filter((line) => /DVR/.test(line) && !/FFmpeg #/.test(line)).slice(-25).join('\n');
  }

  // Milliseconds from `since` until the recorder has made the schedule's recording row.
  async function msUntilRecordingRow(scheduleId, since, limitMs) {
    for (;;) {
      const [row] = await rows(`SELECT id FROM dvr_recordings WHERE schedule_id = ${Number(scheduleId)}`);
      if (row !== undefined) return Date.now() - since;
      if (Date.now() - since > limitMs) assert.fail(`no recording of schedule ${scheduleId} after ${limitMs} ms\n${await logTail()}`);
      await sleep(100);
    }
  }

  async function stopRecording(scheduleId) {
    await invoke('cancel_recording', { id: scheduleId });
  }

  test('a schedule 20 s ahead is started by the scheduler the page itself started', { timeout: STEP_TIMEOUT_MS }, async () => {
    const now = Math.floor(Date.now() / 1000);
    const id = await schedule({
      source_id: 'hls', channel_id: 'hls-live', channel_name: 'Loopback Live',
      scheduled_start: now + 20, scheduled_end: now + 80, stream_url: live.url,
    });
    const deadline = Date.now() + 75_000;
    let status;
    while (Date.now() < deadline) {
      [{ status }] = await rows(`SELECT status FROM dvr_schedules WHERE id = ${Number(id)}`);
      if (status === 'recording') break;
      await sleep(250);
    }
    assert.equal(status, 'recording', await logTail());
    await stopRecording(id);
  });

  test('a portal schedule due now records the address the page got from the portal, at once', { timeout: STEP_TIMEOUT_MS }, async () => {
    const since = Date.now();
    // Scheduled as the guide does, through the interface's function (the stored default paddings apply).
    const now = Math.floor(since / 1000);
    const id = await page.evaluate(
      (request) => window.library.dvr.scheduleRecording(request),
      { source_id: 'portal', channel_id: 'portal_7', channel_name: 'Portal Seven', program_title: 'Evening News', scheduled_start: now, scheduled_end: now + 60 },
    );
    const took = await msUntilRecordingRow(id, since, 30_000);
    const [stored] = await rows(`SELECT stream_url FROM dvr_schedules WHERE id = ${Number(id)}`);
    assert.equal(stored.stream_url, portalAddress);
    // The page's answer ends the recorder's wait; without one it would wait its full 10 s.
    assert.ok(took < 5_000, `the recording began ${took} ms after the schedule\n${await logTail()}`);
    // And what it records is the portal's stream.
    const deadline = Date.now() + 30_000;
    let size = 0;
    while (size === 0 && Date.now() < deadline) {
      const [row] = await rows(`SELECT file_path FROM dvr_recordings WHERE schedule_id = ${Number(id)}`);
      size = await stat(row.file_path).then((s) => s.size, () => 0);
      if (size === 0) await sleep(250);
    }
    assert.ok(size > 0, `nothing was recorded from the portal's address\n${await logTail()}`);
    await stopRecording(id);
  });

  test('an HLS schedule that is no portal link starts without waiting for the page', { timeout: STEP_TIMEOUT_MS }, async () => {
    const since = Date.now();
    const id = await schedule({ source_id: 'hls', channel_id: 'hls-live', channel_name: 'Loopback Live', stream_url: live.url });
    const took = await msUntilRecordingRow(id, since, 30_000);
    assert.ok(took < 3_000, `the recording began ${took} ms after the schedule\n${await logTail()}`);
    await stopRecording(id);
  });

  test('while a channel of a one-connection source plays, a recording of that source conflicts with watching it', { timeout: STEP_TIMEOUT_MS }, async () => {
    const now = Math.floor(Date.now() / 1000);
    const check = () => invoke('check_schedule_conflicts', { sourceId: 'one', channelId: 'one_1', start: now, end: now + 600 });
    assert.deepEqual(await check(), { has_conflict: false, conflicts: [], message: null });

    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: 'one_1' } })));
    const deadline = Date.now() + 30_000;
    let answer = await check();
    while (answer.message === null && Date.now() < deadline) {
      await sleep(250);
      answer = await check();
    }
    assert.deepEqual(answer, { has_conflict: true, conflicts: [], message: 'you are currently watching this source' });
  });
});
