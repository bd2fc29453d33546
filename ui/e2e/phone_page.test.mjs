// The phone's companion page in a phone-sized Chromium against the real
// desktop: the pairing screen without a token or with a wrong one, the
// remote's D-pad repeat and volume, the guide whose hostile channel name stays
// text, and a card's play button making the embedded mpv (no picture, no
// sound) load that channel. The remote's server binds every interface, so the
// program, Chromium and the fake provider run inside a network namespace of
// their own with only a loopback: the file starts itself again there.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { desktopWithNewsList, freePort, insideOwnNetns } from './netns.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import {
  invokeResult, invokeWhenReady,
  stopAll, untilTrue,
} from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uiDir = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'));
// Screenshots (390x844) go to ZELMO_E2E_SHOTS, else to test-results/phone-page.
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'phone-page');
const HOSTILE = '<img src=x onerror=window.__pwned=1>';
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

if (insideOwnNetns(import.meta.url, 'the companion page, inside a network namespace of its own', 6 * STEP_TIMEOUT_MS)) {
  describe('the companion page on a phone', () => {
    let provider;
    let desktop;
    let browser;
    let page;
    let base;
    let token;
    const channels = new Map();

    // A phone: its own context, every request (the socket's among them) and every message it sends logged.
    async function openPhone(query, { clock = false } = {}) {
      const context = await browser.newContext({ ...PHONE, whatsNewSeen: false });
      const phone = await context.newPage();
      const requests = [];
      const sockets = [];
      phone.on('request', (request) => requests.push(new URL(request.url()).pathname));
      phone.on('websocket', (socket) => {
        sockets.push(socket.url());
        requests.push(new URL(socket.url()).pathname);
      });
      await phone.addInitScript(() => {
        window.__sent = [];
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (data) {
          window.__sent.push({ at: Date.now(), message: JSON.parse(data) });
          return send.call(this, data);
        };
        window.__heard = [];
        const Native = WebSocket;
        window.WebSocket = class extends Native {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', (event) => window.__heard.push(JSON.parse(event.data).type));
          }
        };
      });
      // A held clock: the page's timers move only when the test moves them.
      if (clock) {
        await phone.clock.install({ time: new Date('2026-05-01T12:00:00Z') });
        await phone.clock.pauseAt(new Date('2026-05-01T12:00:01Z'));
      }
      await phone.goto(`${base}/remote${query}`, { waitUntil: 'load' });
      return { context, phone, requests, sockets };
    }
    const sent = (phone, action) => phone.evaluate((a) => window.__sent.filter((s) => s.message.action === a), action);
    const broadcast = (message) => invokeWhenReady(page, 'remote_ws_broadcast', { payload: JSON.stringify(message) });

    before(async () => {
      provider = await startFakeProvider({});
      let found;
      ({ desktop, browser, page, channels: found } = await desktopWithNewsList(provider, ['Alpha News', 'Bravo News', HOSTILE]));
      for (const [name, id] of found) channels.set(name, id);
      await mkdir(shots, { recursive: true });
      await invokeWhenReady(page, 'web_serve_start', { port: await freePort() });
      const status = await invokeWhenReady(page, 'web_serve_status');
      base = `http://127.0.0.1:${status.port}`;
      token = status.token;
    }, { timeout: STEP_TIMEOUT_MS });

    after(() => stopAll(() => page && invokeResult(page, 'web_serve_stop', {}), () => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

    test('the served page is the built one, byte for byte', async () => {
      const served = Buffer.from(await (await fetch(`${base}/remote`)).arrayBuffer());
      assert.ok(served.equals(await readFile(join(uiDir, 'dist', 'remote', 'index.html'))));
    });

    test('without a token the pairing screen shows and no socket opens; a wrong token is not tried again', { timeout: STEP_TIMEOUT_MS }, async () => {
      const bare = await openPhone('');
      await bare.phone.getByText('Pair with ZELMO').waitFor();
      await sleep(2_000);
      assert.deepEqual(bare.sockets, []);
      await bare.phone.screenshot({ path: join(shots, 'pairing.png') });
      await bare.context.close();
      const wrong = await openPhone('?token=0000');
      await wrong.phone.getByText('Pair with ZELMO').waitFor();
      await sleep(3_500);
      assert.equal(wrong.sockets.length, 1);
      await wrong.context.close();
    });

    test('the remote: D-pad repeat, volume shown within its limit', { timeout: STEP_TIMEOUT_MS }, async () => {
      const { context, phone, requests } = await openPhone(`?token=${token}`, { clock: true });
      await phone.waitForFunction(() => window.__heard.includes('initialState'));
      const right = phone.locator('[data-nav="right"]');
      const box = await right.boundingBox();
      await phone.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await phone.mouse.down();
      await phone.clock.runFor(1_000);
      await phone.mouse.up();
      await phone.clock.runFor(1_000);
      const navs = (await sent(phone, 'nav')).filter((s) => s.message.key === 'right');
      const start = navs[0].at;
      assert.deepEqual(navs.map((s) => s.at - start), [0, 350, 555, 745, 920]);
      await broadcast({ type: 'volume', volume: 250, muted: false });
      await phone.getByText('200%').waitFor();
      await phone.screenshot({ path: join(shots, 'remote.png') });
      await phone.locator('.settings-button').click();
      await phone.getByRole('button', { name: 'OLED', exact: true }).click();
      assert.equal((await sent(phone, 'setRemoteConfig')).at(-1).message.config.skin, 'oled');
      assert.equal(await phone.evaluate(() => document.body.dataset.skin), 'oled');
      await phone.screenshot({ path: join(shots, 'settings.png') });
      await phone.getByRole('button', { name: 'Modern', exact: true }).click();
      assert.deepEqual([...new Set(requests)], ['/remote', '/api/remote']);
      await context.close();
    });

    test('search, text entry, stale guide answers, slot picking and a server restart', { timeout: STEP_TIMEOUT_MS }, async () => {
      const { context, phone, sockets } = await openPhone(`?token=${token}`, { clock: true });
      // The greeting of a new phone ends with the guide and the sports; the box is typed into after it.
      await phone.waitForFunction(() => ['initialState', 'guideData', 'sportsData'].every((type) => window.__heard.includes(type)));
      const box = phone.getByRole('searchbox', { name: 'Search on TV' });
      await box.pressSequentially('bb');
      await phone.clock.runFor(349);
      assert.deepEqual(await sent(phone, 'searchQuery'), []);
      await phone.clock.runFor(1);
      assert.deepEqual((await sent(phone, 'searchQuery')).map((s) => s.message), [{ action: 'searchQuery', query: 'bb', commit: false }]);
      // The interface may answer with its own text meanwhile; the phone's box follows it.
      await phone.clock.runFor(1_000);
      await box.press('c');
      await box.press('Enter');
      const typed = await box.inputValue();
      await phone.clock.runFor(1_000);
      assert.deepEqual((await sent(phone, 'searchQuery')).slice(1).map((s) => s.message), [{ action: 'searchQuery', query: typed, commit: true }]);

      await broadcast({ type: 'requestText', fieldId: 'field-1', value: 'ab', label: 'Recording name' });
      await phone.getByText('Recording name').waitFor();
      await phone.getByRole('textbox', { name: 'Text' }).fill('abc');
      await phone.locator('.sheet').getByRole('button', { name: 'OK', exact: true }).click();
      assert.deepEqual((await sent(phone, 'textInput')).at(-1).message, { action: 'textInput', fieldId: 'field-1', text: 'abc', commit: true });
      await phone.locator('.sheet-back').last().waitFor({ state: 'hidden' });

      // The interface's own answer to opening a tab comes first.
      const heardCount = (type) => phone.evaluate((t) => window.__heard.filter((h) => h === t).length, type);
      const openAndHear = async (tab, type) => {
        const before = await heardCount(type);
        await phone.getByRole('button', { name: tab, exact: true }).click();
        await phone.waitForFunction(([t, n]) => window.__heard.filter((h) => h === t).length > n, [type, before]);
      };
      await openAndHear('Live Guide', 'guideData');
      const channel = (id, name) => ({ stream_id: id, name, logo: '', current_program: null, next_program: null });
      await broadcast({ type: 'guideData', categoryId: '123', search: '', channels: [channel('s1', 'Stale One')] });
      await broadcast({ type: 'guideData', categoryId: '__favorites__', search: '', channels: [channel('f1', 'Fresh One')] });
      await phone.getByText('Fresh One').waitFor();
      assert.equal(await phone.getByText('Stale One').count(), 0);

      const slots = [2, 3, 4].map((id, index) => ({ index: index + 1, slot_id: id, channel_name: null, channel_url: null, is_active: false }));
      await broadcast({ type: 'multiview', multiview: { layout: '2x2', engine: 'hls', slots } });
      await phone.getByRole('button', { name: 'Multiview', exact: true }).click();
      await phone.locator('[data-layout="quad"].active').waitFor();
      await phone.locator('[data-slot="3"]').click();
      await phone.getByText('Sending to Slot 3 — tap a channel in the Guide or Sports').waitFor();
      await openAndHear('Sports', 'sportsData');
      const bravo = channels.get('Bravo News');
      const team = (name, links) => ({ name, full_name: name, logo: '', score: 1, links });
      await broadcast({ type: 'sportsData', events: [{
        id: 'g1', league: { id: 'l', name: 'League' }, status: 'scheduled', status_text: 'Half', period: '', time_elapsed: '',
        away_team: team('Away FC', []), home_team: team('Home FC', [{ stream_id: bravo, channel_name: 'Bravo News', priority: 1 }]),
        available_streams: [{ stream_id: bravo, channel_name: 'Bravo News', logo: '' }],
      }] });
      await phone.getByRole('button', { name: 'Matched Broadcast Streams (1)' }).click();
      await phone.getByRole('button', { name: '→ Slot 3' }).waitFor();
      await phone.getByRole('button', { name: 'Bravo News' }).click();
      assert.deepEqual((await sent(phone, 'assignMultiview')).at(-1).message, { action: 'assignMultiview', slotIndex: 3, channelId: bravo });
      await phone.getByText('Added to Slot 3').waitFor();
      await phone.screenshot({ path: join(shots, 'sports-picked.png') });

      const port = new URL(base).port;
      const before = sockets.length;
      await invokeWhenReady(page, 'web_serve_stop', {});
      await phone.getByText('Reconnecting...').waitFor();
      await invokeWhenReady(page, 'web_serve_start', { port: Number(port) });
      await phone.clock.runFor(1_499);
      assert.equal(sockets.length, before);
      await phone.clock.runFor(1);
      await untilTrue('the phone tries again', () => sockets.length === before + 1);
      await phone.getByText('Connected').waitFor();
      await context.close();
    });

    test('a guide card plays its channel on the desktop; a hostile name stays text', { timeout: STEP_TIMEOUT_MS }, async () => {
      const { context, phone, requests } = await openPhone(`?token=${token}`);
      await phone.getByText('Connected').waitFor();
      await phone.getByRole('button', { name: 'Live Guide', exact: true }).click();
      await phone.getByText('E2E list').click();
      await phone.getByText('News', { exact: true }).click();
      await phone.locator('.channel-card', { hasText: HOSTILE }).waitFor();
      assert.equal(await phone.evaluate(() => window.__pwned), undefined);
      await phone.screenshot({ path: join(shots, 'guide.png') });
      await phone.locator('.channel-card', { hasText: 'Bravo News' }).click();
      const play = await sent(phone, 'playChannel');
      assert.equal(play.at(-1).message.channelId, channels.get('Bravo News'));
      let path = null;
      await untilTrue('the player loads Bravo News', async () => {
        path = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' })).catch(() => null);
        return path === `${provider.url}/live/1.ts`;
      }, 20_000);
      await phone.getByText('Bravo News').first().waitFor();
      await phone.getByRole('button', { name: 'Sports', exact: true }).click();
      await phone.screenshot({ path: join(shots, 'sports.png') });
      await phone.getByRole('button', { name: 'Multiview', exact: true }).click();
      await phone.screenshot({ path: join(shots, 'multiview.png') });
      await phone.reload();
      await phone.getByText('Connected').waitFor();
      await phone.getByRole('button', { name: 'Live Guide', exact: true }).click();
      await phone.getByText('News', { exact: true }).waitFor();
      assert.deepEqual([...new Set(requests)], ['/remote', '/api/remote']);
      await context.close();
    });
  });
}
