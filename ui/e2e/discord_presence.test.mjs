// Discord rich presence against the real desktop program: a fake Discord
// client listens on the Unix socket discord-ipc-0 in the run's private
// runtime folder and records every frame. The user turns the presence on in
// Settings > Discord Rich Presence, plays a synced channel from the Live TV
// guide, and the channel's name reaches the fake client in a SET_ACTIVITY.
// The test run names an application id of its own (ZELMO_TEST_DISCORD_APP_ID).
// A screenshot of the tab at 1600x1000 is kept for looking at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { clickGuideChannel, openLibrary, launchBrowser, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const APP_ID = '1111111111111111111';
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'discord_presence');

// 16x16 pixels at 25 frames a second, every byte printable (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

/** A Discord client: answers the handshake and keeps each frame's opcode and JSON payload. */
async function startFakeDiscord(path) {
  const frames = [];
  const server = createServer((socket) => {
    let buffered = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      while (buffered.length >= 8) {
        const op = buffered.readUInt32LE(0);
        const length = buffered.readUInt32LE(4);
        if (buffered.length < 8 + length) break;
        const payload = JSON.parse(buffered.subarray(8, 8 + length).toString('utf8'));
        buffered = buffered.subarray(8 + length);
        frames.push({ op, payload });
        if (op === 0) {
          const ready = Buffer.from(JSON.stringify({ cmd: 'DISPATCH', evt: 'READY', data: { v: 1 } }));
          const header = Buffer.alloc(8);
          header.writeUInt32LE(1, 0);
          header.writeUInt32LE(ready.length, 4);
          socket.write(Buffer.concat([header, ready]));
        }
      }
    });
    socket.on('error', () => undefined);
  });
  await new Promise((r) => server.listen(path, r));
  return { frames, stop: () => new Promise((r) => server.close(r)) };
}

describe('Discord rich presence', () => {
  let provider;
  let discord;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      provider = await startFakeProvider({});
      await provider.setScript({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [{ num: 1, name: 'Harbour News', stream_type: 'live', stream_id: 100, category_id: '1' }] },
            },
          },
        },
        paths: { '/live/lena/live/100.ts': video, '/live/lena/live/100.m3u8': video },
      });
      const settings = settingsFile({ allowLanSources: true, categoriesHidden: false });
      desktop = await startDesktop({
        env: { ZELMO_TEST_DISCORD_APP_ID: APP_ID },
        prepareHome: async (dataFolder) => {
          await settings(dataFolder);
          // The run's XDG_RUNTIME_DIR (harness.mjs: <home>/runtime, 0700).
          discord = await startFakeDiscord(resolve(dataFolder, '..', '..', '..', 'runtime', 'discord-ipc-0'));
        },
      });
      browser = await launchBrowser();
      const bundle = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoPresence');
      page = await openPageWithScript(browser, desktop, bundle, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoPresence');
      const source = { id: 'dp', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true };
      const result = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoPresence.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await new Promise((r) => setTimeout(r, 100));
        }
      }, source);
      assert.deepEqual(result, { success: true });
      await page.reload({ waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => discord?.stop()));

  const activities = () => discord.frames.filter((frame) => frame.op === 1).map((frame) => frame.payload.args.activity);
  const content = () => page.locator('.settings-content');

  test('off at the start: nothing reaches Discord', { timeout: STEP_TIMEOUT_MS }, async () => {
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual(discord.frames, []);
  });

  test('turned on in the Discord tab, a played channel’s name reaches Discord', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="discord"]').click();
    await content().locator('[data-tab="discord"]').waitFor({ timeout: 10_000 });
    const show = content().getByRole('switch', { name: 'Show on Discord' });
    await show.waitFor({ timeout: 10_000 });
    // A pointer click: the panel hands focus to its sidebar entry a moment after the tab opens, which a key press
    // racing it would follow.
    await show.click();
    await content().getByText('Discord Rich Presence is Active').waitFor({ timeout: 10_000 });
    await content().getByRole('switch', { name: 'Show elapsed time' }).waitFor();
    await page.screenshot({ path: join(shots, 'discord-tab.png') });

    // The settings view first: the presence says so, once the desktop has connected.
    const until = Date.now() + 20_000;
    while (!discord.frames.some((frame) => frame.op === 0) && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(discord.frames[0], { op: 0, payload: { v: 1, client_id: APP_ID } });

    await page.keyboard.press('Escape');
    await clickGuideChannel(page, { source: 'Lena TV', category: 'News', channel: 'Harbour News' });

    const deadline = Date.now() + 30_000;
    while (activities().at(-1)?.details !== 'Harbour News' && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    const last = activities().at(-1);
    assert.equal(last?.details, 'Harbour News', JSON.stringify(activities()));
    assert.equal(last.state, 'Live TV');
    assert.equal(last.type, 3);
    assert.equal(last.status_display_type, 2);
    assert.deepEqual(pageErrors, []);
  });
});
