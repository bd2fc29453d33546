// Sources synced as the interface syncs them: a source added through
// window.storage.saveSource is synced by the interface's own sync engine in
// the page of the real desktop (test bridge), from the fake provider program
// on 127.0.0.1, for each kind of source. The channels land in the library
// with their stored ids, a second sync keeps what the user set, and the
// sync's progress reaches the page while it runs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const MAC = '00:1A:79:00:00:01';

// The sync engine and the data layer, bundled for the page.
function pageScript() {
  return pageBundle(
    "export * as sources from './src/sources/syncEngine.ts';\n" +
      "export * as portal from './src/sources/stalkerClient.ts';\n" +
      "export * as data from './src/data/operations.ts';\n" +
      "export { db } from './src/data/database.ts';\n",
    'zelmoSync',
  );
}

function playlist(count) {
  const lines = ['#EXTM3U'];
  for (let i = 1; i <= count; i++) {
    lines.push(`#EXTINF:-1 tvg-id="ch${i}" group-title="${i % 2 ? 'News' : 'Sport'}",Channel ${i}`, `http://cdn.example/live/${i}.m3u8`);
  }
  return `${lines.join('\n')}\n`;
}

const stream = (id) => ({ num: id, name: `Stream ${id}`, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: '' });

describe('the interface syncs sources from the provider', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let script;

  before(
    async () => {
      provider = await startFakeProvider({});
      script = {
        paths: { '/m3u/list.m3u': playlist(4) },
        xtream: {
          alice: {
            password: 's3cret',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [stream(101), stream(102), stream(103)] },
            },
          },
        },
        stalker: {
          macs: [MAC],
          actions: {
            'itv.get_genres': { json: { js: [{ id: '*', title: 'All' }, { id: '5', title: 'Movies' }] } },
            'itv.get_all_channels': {
              json: {
                js: {
                  data: [
                    { id: '501', name: 'Portal One', cmd: `ffmpeg ${provider.url}/stream/501`, tv_genre_id: '5' },
                    { id: '502', name: 'Portal Two', cmd: `ffmpeg ${provider.url}/stream/502`, tv_genre_id: '5' },
                  ],
                },
              },
            },
          },
        },
      };
      await provider.setScript(script);
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await pageScript());
      // The provider is on this machine: a source the user must allow.
      await openLibrary(page, 'zelmoSync');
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

  // Saves the source as the sources editor does, reads it back, and syncs it;
  // answers the result and the progress texts, each marked with whether the
  // sync had already ended when it arrived.
  async function saveAndSync(source) {
    return page.evaluate(async (s) => {
      await window.storage.saveSource(s);
      const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
      for (let attempt = 0; ; attempt++) {
        const statuses = [];
        let ended = false;
        const result = await window.zelmoSync.sources.syncSource(stored, (text) => statuses.push({ text, ended }));
        ended = true;
        // The desktop takes the library over once the interface has opened it.
        if (result.success || !/^state not managed/.test(result.error) || attempt >= 100) return { result, statuses };
        await new Promise((r) => setTimeout(r, 100));
      }
    }, source);
  }

  const rows = (sql, params = []) => page.evaluate(([q, p]) => window.zelmoSync.db.query(q, p), [sql, params]);

  const kinds = [
    {
      kind: 'M3U',
      source: () => ({ id: 'm3u1', name: 'Playlist', type: 'm3u', url: `${provider.url}/m3u/list.m3u`, enabled: true }),
      ids: ['m3u1_tvg-ch1', 'm3u1_tvg-ch2', 'm3u1_tvg-ch3', 'm3u1_tvg-ch4'],
      categories: ['m3u1_News', 'm3u1_Sport'],
      progress: ['Initializing sync...', 'Fetching M3U playlist...'],
    },
    {
      kind: 'Xtream',
      source: () => ({ id: 'xt1', name: 'Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 's3cret', enabled: true }),
      ids: ['xt1_101', 'xt1_102', 'xt1_103'],
      categories: ['xt1_1'],
      progress: ['Initializing sync...', 'Connecting to Xtream server...'],
    },
    {
      kind: 'Stalker',
      source: () => ({ id: 'st1', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true }),
      ids: ['st1_501', 'st1_502'],
      categories: ['st1_5'],
      progress: ['Initializing sync...', 'Connecting to Stalker portal...', 'Fetching categories...', 'Fetching channels...', 'Saving to database...'],
    },
  ];

  for (const c of kinds) {
    test(`${c.kind}: channels with their stored ids, a stamped source, and a resync that keeps the user's flags`, { timeout: STEP_TIMEOUT_MS }, async () => {
      const first = await saveAndSync(c.source());
      assert.deepEqual(first.result, { success: true });
      const texts = first.statuses.map((s) => s.text);
      assert.deepEqual(texts.slice(0, c.progress.length), c.progress);
      assert.ok(first.statuses.every((s) => !s.ended), 'a progress text arrived only after the sync had ended');

      const stored = await rows('SELECT stream_id, is_favorite, enabled FROM channels WHERE source_id = $1 ORDER BY stream_id', [c.source().id]);
      assert.deepEqual(stored.map((r) => r.stream_id), c.ids);
      const categories = await rows('SELECT category_id FROM categories WHERE source_id = $1 ORDER BY category_id', [c.source().id]);
      assert.deepEqual(categories.map((r) => r.category_id), c.categories);
      const [meta] = await rows('SELECT last_synced, channel_count FROM sourcesMeta WHERE source_id = $1', [c.source().id]);
      assert.ok(meta && !Number.isNaN(Date.parse(meta.last_synced)), 'the source was not stamped as synced');
      assert.equal(Number(meta.channel_count), c.ids.length);

      // The user marks one channel a favourite and hides another.
      const [favourite, hidden] = c.ids;
      await page.evaluate(
        async ([fav, off]) => {
          await window.zelmoSync.data.setChannelFavorite(fav, true);
          await window.zelmoSync.db.channels.update(off, { enabled: 0 });
        },
        [favourite, hidden],
      );
      const second = await saveAndSync(c.source());
      assert.deepEqual(second.result, { success: true });
      const after = await rows('SELECT stream_id, is_favorite, enabled FROM channels WHERE stream_id IN ($1, $2) ORDER BY stream_id', [favourite, hidden]);
      const flags = Object.fromEntries(after.map((r) => [r.stream_id, [Boolean(Number(r.is_favorite)), Boolean(Number(r.enabled))]]));
      assert.deepEqual(flags[favourite], [true, true], 'the favourite was lost');
      assert.deepEqual(flags[hidden], [false, false], 'the hidden channel came back');
    });
  }

  test('a stored portal channel resolves to the portal’s playable link', { timeout: STEP_TIMEOUT_MS }, async () => {
    const [row] = await rows("SELECT direct_url FROM channels WHERE stream_id = 'st1_501'");
    assert.equal(row.direct_url, `stalker_ch:ffmpeg ${provider.url}/stream/501`);
    const link = await page.evaluate(
      ([baseUrl, mac, stored]) => new window.zelmoSync.portal.StalkerClient({ baseUrl, mac }, 'st1').resolveStreamUrl(stored),
      [provider.url, MAC, row.direct_url],
    );
    assert.match(link, new RegExp(`^${provider.url}/stream/501\\?play_token=token-\\d+$`));
  });

  test('a channel the portal no longer lists is removed, the others keep their ids', { timeout: STEP_TIMEOUT_MS }, async () => {
    const channels = script.stalker.actions['itv.get_all_channels'].json.js.data;
    script.stalker.actions['itv.get_all_channels'] = { json: { js: { data: channels.slice(0, 1) } } };
    await provider.setScript(script);
    const { result } = await saveAndSync({ id: 'st1', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true });
    assert.deepEqual(result, { success: true });
    const stored = await rows("SELECT stream_id, is_favorite FROM channels WHERE source_id = 'st1'");
    assert.deepEqual(stored.map((r) => [r.stream_id, Boolean(Number(r.is_favorite))]), [['st1_501', true]]);
  });

  test('refused credentials answer an error that names no credential', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { result } = await saveAndSync({ id: 'xt2', name: 'Bad', type: 'xtream', url: provider.url, username: 'alice', password: 'wrong-pass', enabled: true });
    assert.equal(result.success, false);
    assert.equal(result.error, 'Authentication failed');
  });
});
