// Syncs keep what the user has: the real desktop over its test bridge syncs
// sources from the fake provider program as the interface does, the user's
// favourites and hidden channels are set through the interface's own data
// layer, then the provider's answer changes and the source is synced again.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const KEEPING = 'the provider returned no channels; keeping the existing ones';
const NOT_MANAGED = /^state not managed/;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The interface's data layer, bundled for the page: the same functions the
// screens call to mark a favourite or hide a channel.
function dataLayerScript() {
  return pageBundle("export * from './src/data/operations.ts';\n", 'libraryData');
}

function playlist(entries, lineEnd = '\n') {
  const lines = ['#EXTM3U'];
  for (const { name, url, group = 'News', tvgId } of entries) {
    const id = tvgId ? ` tvg-id="${tvgId}"` : '';
    lines.push(`#EXTINF:-1${id} group-title="${group}",${name}`, url);
  }
  return lines.join(lineEnd) + lineEnd;
}

const CHANNELS = [
  { name: 'Morning News', url: 'http://cdn.example/hls/morning/index.m3u8' },
  { name: 'Evening News', url: 'http://cdn.example/hls/evening/index.m3u8' },
  { name: 'Night News', url: 'http://cdn.example/hls/night/index.m3u8' },
];

const xtreamStream = (id, name) => ({ num: id, name, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: '' });
const XTREAM_CATEGORIES = [{ category_id: '1', category_name: 'News', parent_id: 0 }];
const XTREAM_STREAMS = [xtreamStream(101, 'One'), xtreamStream(102, 'Two'), xtreamStream(103, 'Three')];

describe('a resync keeps the user’s channels', () => {
  let desktop;
  let browser;
  let provider;
  let page;
  // The provider's whole script; each case changes its own part and sends it again.
  const script = { paths: {}, xtream: {} };

  before(
    async () => {
      provider = await startFakeProvider(script);
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true }) });
      browser = await launchBrowser();
      page = await openPageWithScript(browser, desktop, await dataLayerScript());
      // The provider is on this machine: a source the user must allow.
      await openLibrary(page, 'libraryData');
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

  // Adds the source to the settings as the sources editor does, and syncs it
  // with the native command the interface calls; answers {ok, value | error}.
  async function sync(source) {
    await page.evaluate((s) => window.storage.saveSource(s), source);
    const [cmd, args] =
      source.type === 'm3u'
        ? ['sync_m3u_source', { sourceId: source.id, url: source.url }]
        : ['sync_xtream_source', { sourceId: source.id, baseUrl: source.url, username: source.username, password: source.password }];
    for (let attempt = 0; ; attempt++) {
      const answer = await page.evaluate(
        ([cmd, args]) =>
          window.__SHELL_INTERNALS__.invoke(cmd, args).then(
            (value) => ({ ok: true, value }),
            (error) => ({ ok: false, error: String(error) }),
          ),
        [cmd, args],
      );
      // The desktop takes the library over once the interface has opened it.
      if (answer.ok || !NOT_MANAGED.test(answer.error) || attempt >= 100) return answer;
      await sleep(100);
    }
  }

  // The source's channels as stored: id, name, favourite and shown flags.
  function storedChannels(sourceId) {
    return page.evaluate(
      (id) =>
        window.libraryData.db.query(
          'SELECT stream_id, name, is_favorite, enabled FROM channels WHERE source_id = $1 ORDER BY stream_id',
          [id],
        ),
      sourceId,
    );
  }

  // The interface's favourite star and its hide action.
  async function favouriteAndHide(favourite, hidden) {
    await page.evaluate(
      async ([favourite, hidden]) => {
        const { setChannelFavorite, updateChannelsBatch } = window.libraryData;
        if (!(await setChannelFavorite(favourite, true))) throw new Error(`no channel ${favourite} to mark`);
        await updateChannelsBatch([{ streamId: hidden, enabled: false }]);
      },
      [favourite, hidden],
    );
  }

  function assertMarked(rows, favourite, hidden) {
    const flags = Object.fromEntries(rows.map((r) => [r.stream_id, [Number(r.is_favorite ?? 0), Number(r.enabled ?? 1)]]));
    assert.deepEqual(flags[favourite], [1, 1], 'the favourite was not stored');
    assert.deepEqual(flags[hidden], [0, 0], 'the hidden channel was not stored');
  }

  const cases = [
    {
      name: 'a playlist of "#EXTM3U" alone',
      source: (url) => ({ id: 'm3u-empty', name: 'Empty later', type: 'm3u', url: `${url}/empty.m3u`, enabled: true }),
      first: () => (script.paths['/empty.m3u'] = playlist(CHANNELS)),
      then: () => (script.paths['/empty.m3u'] = '#EXTM3U\n'),
      error: KEEPING,
    },
    {
      name: 'a playlist with CR-only line ends',
      source: (url) => ({ id: 'm3u-cr', name: 'Old Mac', type: 'm3u', url: `${url}/cr.m3u`, enabled: true }),
      first: () => (script.paths['/cr.m3u'] = playlist(CHANNELS)),
      then: () => (script.paths['/cr.m3u'] = playlist(CHANNELS, '\r')),
      entries: CHANNELS.length,
    },
    ...[
      ['[]', []],
      ['{}', {}],
    ].map(([text, json]) => ({
      name: `an Xtream live list of ${text}`,
      source: (url) => ({
        id: `xt-empty-${text}`,
        name: 'Xtream',
        type: 'xtream',
        url,
        username: `user${text}`,
        password: 'secret',
        enabled: true,
      }),
      first: () =>
        (script.xtream[`user${text}`] = {
          password: 'secret',
          actions: { get_live_categories: { json: XTREAM_CATEGORIES }, get_live_streams: { json: XTREAM_STREAMS } },
        }),
      then: () => (script.xtream[`user${text}`].actions.get_live_streams = { json }),
      error: KEEPING,
    })),
  ];

  for (const c of cases) {
    test(`${c.name} keeps every row and favourite`, { timeout: STEP_TIMEOUT_MS }, async () => {
      const source = c.source(provider.url);
      c.first();
      await provider.setScript(script);
      const first = await sync(source);
      assert.equal(first.ok, true, first.error);
      assert.equal(first.value.entries, 3);
      const synced = await storedChannels(source.id);
      assert.equal(synced.length, 3);
      await favouriteAndHide(synced[0].stream_id, synced[1].stream_id);
      const marked = await storedChannels(source.id);
      assertMarked(marked, synced[0].stream_id, synced[1].stream_id);

      c.then();
      await provider.setScript(script);
      const second = await sync(source);
      if (c.error) {
        assert.deepEqual(second, { ok: false, error: c.error });
      } else {
        assert.equal(second.ok, true, second.error);
        assert.equal(second.value.entries, c.entries);
        assert.equal(second.value.channels.deleted, 0);
      }
      assert.deepEqual(await storedChannels(source.id), marked);
    });
  }

  // Entries of the first answer, then of the second; `favourite` and
  // `hidden` name entries of the first, `renamed` maps a first name to its
  // second one. Every channel of the first answer is still there in the
  // second, so each keeps its id, its favourite and its hidden flag.
  const token = (seed) => seed.repeat(32 / seed.length);
  const idCases = [
    {
      name: 'an SD entry added beside its HD one (same tvg-id)',
      first: [
        { name: 'One HD', tvgId: 'one.uk', url: 'http://cdn.example/hls/one/hd.m3u8' },
        { name: 'Two', tvgId: 'two.uk', url: 'http://cdn.example/hls/two/hd.m3u8' },
        { name: 'Three', tvgId: 'three.uk', url: 'http://cdn.example/hls/three/hd.m3u8' },
      ],
      then: (first) => [first[0], { name: 'One SD', tvgId: 'one.uk', url: 'http://cdn.example/hls/one/sd.m3u8' }, ...first.slice(1)],
      favourite: 'One HD',
      hidden: 'Two',
    },
    {
      name: 'URL tokens rotated in the query',
      first: CHANNELS.map((c) => ({ ...c, url: `${c.url}?token=a1b2c3d4e5` })),
      then: (first) => first.map((c) => ({ ...c, url: c.url.replace('a1b2c3d4e5', 'f6e7d8c9b0') })),
      favourite: 'Morning News',
      hidden: 'Evening News',
    },
    {
      name: 'URL tokens rotated in the path',
      first: CHANNELS.map((c) => ({ ...c, url: c.url.replace('/hls/', `/hls/${token('3fa9')}/`) })),
      then: (first) => first.map((c) => ({ ...c, url: c.url.replace(token('3fa9'), token('c07e')) })),
      favourite: 'Evening News',
      hidden: 'Night News',
    },
    {
      name: 'a channel renamed within its group',
      first: CHANNELS,
      then: (first) => first.map((c) => (c.name === 'Evening News' ? { ...c, name: 'Evening News HD' } : c)),
      renamed: { 'Evening News': 'Evening News HD' },
      favourite: 'Evening News',
      hidden: 'Morning News',
    },
    {
      name: 'a channel moved to another server under its name and group',
      first: CHANNELS,
      then: (first) => first.map((c) => (c.name === 'Night News' ? { ...c, url: 'http://edge2.example/live/night-news.ts' } : c)),
      favourite: 'Night News',
      hidden: 'Morning News',
    },
  ];

  idCases.forEach((c, i) => {
    test(`${c.name}: the existing channels keep their ids and favourites`, { timeout: STEP_TIMEOUT_MS }, async () => {
      const path = `/ids-${i}.m3u`;
      const source = { id: `m3u-ids-${i}`, name: c.name, type: 'm3u', url: `${provider.url}${path}`, enabled: true };
      script.paths[path] = playlist(c.first);
      await provider.setScript(script);
      const first = await sync(source);
      assert.equal(first.ok, true, first.error);
      const synced = await storedChannels(source.id);
      assert.equal(synced.length, c.first.length);
      const idOf = (name) => synced.find((r) => r.name === name)?.stream_id;
      await favouriteAndHide(idOf(c.favourite), idOf(c.hidden));
      const marked = await storedChannels(source.id);
      assertMarked(marked, idOf(c.favourite), idOf(c.hidden));

      const next = c.then(c.first);
      script.paths[path] = playlist(next);
      await provider.setScript(script);
      const second = await sync(source);
      assert.equal(second.ok, true, second.error);
      const stored = await storedChannels(source.id);
      assert.equal(stored.length, next.length);
      const expected = marked.map((r) => ({ ...r, name: c.renamed?.[r.name] ?? r.name }));
      assert.deepEqual(
        stored.filter((r) => marked.some((m) => m.stream_id === r.stream_id)),
        expected,
        'a channel still listed lost its id, its favourite or its hidden flag',
      );
    });
  });
});
