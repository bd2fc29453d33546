// A phone on the remote's WebSocket, against the real desktop over its test
// bridge: pairing with the token the desktop reports brings the interface's
// state, guide and sports; a play request makes the embedded mpv (no picture,
// no sound) load the channel, and the phone hears what plays. The remote's
// server binds every interface, so the whole walk (the program, Chromium, the
// fake provider and the phone) runs inside a network namespace of its own
// with only a loopback: the file starts itself again there.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { desktopWithNewsList, freePort, insideOwnNetns } from './netns.mjs';
import WebSocket from 'ws';
import { startFakeProvider } from './fake_provider.mjs';
import {
  invokeResult, invokeWhenReady,
  stopAll,
} from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to test-results/phone-remote.
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'phone-remote');

if (insideOwnNetns(import.meta.url, 'the phone remote, inside a network namespace of its own', 4 * STEP_TIMEOUT_MS)) {
  describe('a phone on the remote', () => {
    let provider;
    let desktop;
    let browser;
    let page;
    let phone;
    const heard = [];
    const channels = new Map();

    const invokeReady = (command, args) => invokeWhenReady(page, command, args);
    async function heardOf(type, matches = () => true, timeout = 20_000) {
      const until = Date.now() + timeout;
      for (;;) {
        const found = heard.find((m) => m.type === type && matches(m));
        if (found) return found;
        if (Date.now() > until) assert.fail(`the phone never heard ${type}; it heard ${JSON.stringify(heard.map((m) => m.type))}`);
        await sleep(50);
      }
    }

    before(async () => {
      provider = await startFakeProvider({});
      let found;
      ({ desktop, browser, page, channels: found } = await desktopWithNewsList(provider, ['Alpha News', 'Bravo News']));
      for (const [name, id] of found) channels.set(name, id);
      await mkdir(shots, { recursive: true });
    }, { timeout: STEP_TIMEOUT_MS });

    after(() => stopAll(() => phone?.terminate(), () => page && invokeResult(page, 'web_serve_stop', {}), () => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

    test('pairing with the reported token brings the state, the guide and the sports', { timeout: STEP_TIMEOUT_MS }, async () => {
      const port = await freePort();
      await invokeReady('web_serve_start', { port });
      const status = await invokeReady('web_serve_status');
      assert.equal(status.running, true);
      assert.match(status.token, /^[0-9a-f]{32}$/);
      phone = new WebSocket(`ws://127.0.0.1:${status.port}/api/remote?token=${status.token}`);
      phone.on('message', (data, binary) => {
        if (!binary) heard.push(JSON.parse(String(data)));
      });
      await new Promise((resolve, reject) => {
        phone.once('open', resolve);
        phone.once('error', reject);
      });
      const initial = await heardOf('initialState');
      assert.equal(initial.nowPlaying, null);
      assert.deepEqual(initial.categoryTree.virtuals.map((v) => v.id), ['__favorites__', '__recent__']);
      assert.deepEqual(initial.categoryTree.source_groups.map((g) => g.source_name), ['E2E list']);
      assert.equal(initial.phoneRemoteConfig.skin, 'modern');
      const guide = await heardOf('guideData');
      assert.deepEqual([guide.categoryId, guide.search, guide.channels], ['__favorites__', '', []]);
      await heardOf('sportsData');
      const types = heard.map((m) => m.type);
      assert.ok(types.indexOf('initialState') < types.indexOf('guideData') && types.indexOf('guideData') < types.indexOf('sportsData'), types.join());
    });

    test('a play request makes the player load the channel, and the phone hears what plays', { timeout: STEP_TIMEOUT_MS }, async () => {
      const streamId = channels.get('Bravo News');
      phone.send(JSON.stringify({ action: 'getGuide', categoryId: '__favorites__', search: 'bravo' }));
      const found = await heardOf('guideData', (m) => m.search === 'bravo');
      assert.deepEqual(found.channels.map((c) => c.stream_id), [streamId]);
      phone.send(JSON.stringify({ action: 'playChannel', channelId: streamId }));
      let path = null;
      for (let i = 0; i < 200 && path !== `${provider.url}/live/1.ts`; i++) {
        path = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' })).catch(() => null);
        await sleep(100);
      }
      assert.equal(path, `${provider.url}/live/1.ts`);
      const playing = await heardOf('nowPlaying', (m) => m.nowPlaying?.stream_id === streamId);
      assert.equal(playing.nowPlaying.name, 'Bravo News');
      await page.screenshot({ path: join(shots, 'playing.png') });
    });
  });
}
