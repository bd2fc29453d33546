// The guide of a synced source: the interface's own sync engine, in the page
// of the real desktop (test bridge), syncs an Xtream account from the fake
// provider program on 127.0.0.1; its EPG pass streams the account's XMLTV
// through the desktop's parser into the library, and the guide's read of
// programs_effective shows the programmes moved by the source's time shift.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const HOUR_MS = 3_600_000;

function pageScript() {
  return pageBundle(
    "export * as sources from './src/sources/syncEngine.ts';\n" +
      "export * as guide from './src/epg/programQueries.ts';\n" +
      "export { db } from './src/data/database.ts';\n",
    'zelmoGuide',
  );
}

// XMLTV time of an instant: "YYYYMMDDhhmmss +0000".
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
// The stored form of the same instant.
const isoTime = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, '');

// Two channels of the account's feed, three programmes each from the last
// whole hour on, and a channel the account does not carry.
function guide(start) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  for (const id of ['one.test', 'two.test', 'other.test']) lines.push(`  <channel id="${id}"><display-name>${id}</display-name></channel>`);
  for (const id of ['one.test', 'two.test', 'other.test']) {
    for (let i = 0; i < 3; i++) {
      lines.push(
        `  <programme start="${xmltvTime(start + i * HOUR_MS)}" stop="${xmltvTime(start + (i + 1) * HOUR_MS)}" channel="${id}">`,
        `    <title>${id} hour ${i}</title>`,
        '  </programme>',
      );
    }
  }
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

const stream = (id, epgId) => ({ num: id, name: `Stream ${id}`, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: epgId });

describe('a synced Xtream account fills its guide', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const start = Math.floor(Date.now() / HOUR_MS) * HOUR_MS;

  before(
    async () => {
      provider = await startFakeProvider({
        xtream: {
          carol: {
            password: 'tv/pass',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [stream(201, 'one.test'), stream(202, 'two.test'), stream(203, '')] },
            },
            xmltv: guide(start),
          },
        },
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageScript());
      // The provider is on this machine: a source the user must allow.
      await openLibrary(page, 'zelmoGuide');
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
    ),
  );

  const rows = (sql, params = []) => page.evaluate(([q, p]) => window.zelmoGuide.db.query(q, p), [sql, params]);

  test('the sync stores the programmes of the account’s channels, shown shifted by the source’s hours', { timeout: STEP_TIMEOUT_MS }, async () => {
    const source = { id: 'xtg', name: 'Guide', type: 'xtream', url: provider.url, username: 'carol', password: 'tv/pass', enabled: true, epg_timeshift_hours: 2 };
    const result = await page.evaluate(async (s) => {
      await window.storage.saveSource(s);
      const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
      for (let attempt = 0; ; attempt++) {
        const answer = await window.zelmoGuide.sources.syncSource(stored);
        // The desktop takes the library over once the interface has opened it.
        if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
        await new Promise((r) => setTimeout(r, 100));
      }
    }, source);
    assert.deepEqual(result, { success: true });

    const stored = await rows('SELECT stream_id, title, start, "end" FROM programs WHERE source_id = $1 ORDER BY stream_id, start', ['xtg']);
    assert.deepEqual(
      stored.map((r) => [r.stream_id, r.title]),
      ['xtg_201', 'xtg_202'].flatMap((id, c) => [0, 1, 2].map((i) => [id, `${c === 0 ? 'one' : 'two'}.test hour ${i}`])),
    );
    assert.ok(stored[0].start.startsWith(isoTime(start)), `the feed's time was not stored as given: ${stored[0].start}`);

    // The guide's window read: the same programmes, two hours later, the
    // stored start kept beside them.
    const map = await page.evaluate(
      ([ids, from, to]) => window.zelmoGuide.guide.readPrograms(ids, { start: from, end: to }),
      [['xtg_201', 'xtg_202', 'xtg_203'], new Date(start).toISOString(), new Date(start + 24 * HOUR_MS).toISOString()],
    );
    assert.equal(map.length, 6);
    for (const row of map) {
      assert.equal(Date.parse(row.start) - Date.parse(row.raw_start), 2 * HOUR_MS, `${row.id} is not shifted by the source's hours`);
    }
    const first = map.find((row) => row.stream_id === 'xtg_201' && row.title === 'one.test hour 0');
    assert.equal(first.start, `${isoTime(start + 2 * HOUR_MS)}Z`);

    // The working feed address is kept for the next sync (its credentials in the query).
    const [meta] = await rows('SELECT epg_url, epg_timeshift_hours FROM sourcesMeta WHERE source_id = $1', ['xtg']);
    assert.equal(meta.epg_url, `${provider.url}/xmltv.php?username=carol&password=tv%2Fpass`);
    assert.equal(Number(meta.epg_timeshift_hours), 2);
  });
});
