// The desktop's bulk commands over the test bridge: they answer the shell's
// "state not managed" text while the desktop database is not open (here its
// start fails: a folder stands where the database file should be), and check
// their arguments once it is.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, openLibrary, openPage, pageBundle, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const cleanups = [];
// One browser for the file, a context of its own for each desktop: each test
// starts a desktop, and a browser's start would double that wait.
let browser;
before(async () => {
  browser = await launchBrowser();
  cleanups.push(() => browser.close());
}, { timeout: STEP_TIMEOUT_MS });
after(() => stopAll(...cleanups.reverse()));

async function openInterface(options) {
  const desktop = await startDesktop(options);
  cleanups.push(() => desktop.stop());
  const { page } = await openPage(browser, desktop);
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
  return page;
}

// Answers {ok, value} or {ok: false, error} for one command.
function call(page, cmd, args) {
  return page.evaluate(
    ([cmd, args]) =>
      window.__SHELL_INTERNALS__.invoke(cmd, args).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error }),
      ),
    [cmd, args],
  );
}

const notManaged =
  'state not managed for field `state` on command `bulk_upsert_channels`. You must call `.manage()` before using this command';

test('without the desktop database a bulk command answers the state-not-managed text', { timeout: STEP_TIMEOUT_MS }, async () => {
  const page = await openInterface({ prepareHome: (data) => mkdir(join(data, 'zelmo.db')) });
  const answer = await call(page, 'bulk_upsert_channels', { channels: [] });
  assert.deepEqual(answer, { ok: false, error: notManaged });
});

test('once the desktop database is open, a malformed channel answers the invalid-args text', { timeout: STEP_TIMEOUT_MS }, async () => {
  const page = await openInterface();
  const channel = { stream_id: 's1_1', source_id: 's1', name: null };
  let answer;
  for (let attempt = 0; attempt < 100; attempt++) {
    answer = await call(page, 'bulk_upsert_channels', { channels: [channel] });
    if (answer.ok || answer.error !== notManaged) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(answer, {
    ok: false,
    error: 'invalid args `channels` for command `bulk_upsert_channels`: invalid type: null, expected a string',
  });
});

test('a call of several megabytes is written, and its errors read as in a small call', { timeout: STEP_TIMEOUT_MS }, async () => {
  const page = await openInterface();
  const channels = Array.from({ length: 20000 }, (_, i) => ({
    stream_id: `big_${i}`,
    source_id: 'big',
    name: `Channel ${i} \u00e9`,
    category_ids: '["big_1"]',
    is_favorite: false,
    enabled: true,
    stream_icon: `http://logo.example/${i}.png`,
  }));
  // The interface's tables appear once its data layer has started.
  let answer;
  for (let attempt = 0; attempt < 100; attempt++) {
    answer = await call(page, 'bulk_upsert_channels', { channels });
    if (answer.ok) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(answer.ok, true, answer.error);
  assert.match(answer.value, /^\{"inserted":20000,"updated":0,"deleted":0,"duration_ms":\d+\}$/);

  const broken = channels.map((c, i) => (i === 15000 ? { ...c, name: null } : c));
  assert.deepEqual(await call(page, 'bulk_upsert_channels', { channels: broken }), {
    ok: false,
    error: 'invalid args `channels` for command `bulk_upsert_channels`: invalid type: null, expected a string',
  });
});

// The interface's own data layer, bundled for the page: the same table API the
// screens use, talking to the desktop over the page's bridge.
function dataLayerScript() {
  return pageBundle("export * from './src/data/database.ts';\n", 'libraryData');
}

test('a 2000-row chunk whose optional fields vary reaches the desktop as one bulk call', { timeout: STEP_TIMEOUT_MS }, async () => {
  const desktop = await startDesktop();
  cleanups.push(() => desktop.stop());
  // The entry page's policy allows its own scripts only; the bundle is the test's.
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  // Every command the page sends over the test bridge, by name.
  const sent = [];
  page.on('websocket', (socket) =>
    socket.on('framesent', ({ payload }) => {
      try {
        const { cmd, args } = JSON.parse(String(payload));
        sent.push({ cmd, query: typeof args?.query === 'string' ? args.query : '' });
      } catch {
        // Not a command.
      }
    }),
  );
  await page.goto(desktop.url, { waitUntil: 'load' });
  await page.locator('#root .app .title-bar').waitFor({ timeout: 20_000 });
  await page.addScriptTag({ content: await dataLayerScript() });
  await openLibrary(page, 'libraryData');

  const rows = Array.from({ length: 2000 }, (_, i) => ({
    stream_id: `mix_${i}`,
    source_id: 'mix',
    name: `Channel ${i}`,
    category_ids: ['1'],
    ...(i % 3 === 0 ? { epg_channel_id: `e${i}`, tv_archive: 1 } : {}),
    ...(i % 3 === 1 ? { stream_icon: `http://logo.example/${i}.png` } : {}),
    ...(i % 5 === 0 ? { is_favorite: true } : {}),
  }));
  const before = sent.length;
  const stored = await page.evaluate(async (list) => {
    const { db } = window.libraryData;
    await db.connection();
    await db.channels.bulkPut(list);
    return db.query("SELECT stream_id, epg_channel_id, stream_icon, is_favorite FROM channels WHERE stream_id IN ('mix_0', 'mix_1', 'mix_5') ORDER BY stream_id");
  }, rows);
  const during = sent.slice(before);
  assert.equal(during.filter(({ cmd }) => cmd === 'bulk_insert').length, 1, 'the chunk did not reach the desktop as one bulk call');
  assert.equal(during.filter(({ query }) => query.startsWith('INSERT INTO "channels"')).length, 0, 'the chunk was written by the page');
  assert.deepEqual(stored, [
    { stream_id: 'mix_0', epg_channel_id: 'e0', stream_icon: null, is_favorite: 1 },
    { stream_id: 'mix_1', epg_channel_id: null, stream_icon: 'http://logo.example/1.png', is_favorite: null },
    { stream_id: 'mix_5', epg_channel_id: null, stream_icon: null, is_favorite: 1 },
  ]);
});
