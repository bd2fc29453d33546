// @vitest-environment node
// The portal client against the fake provider's scripted Stalker portal on 127.0.0.1.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { commandUrl, portalEndpoints, seasonEpisodeLink, StalkerClient } from './stalkerClient';
import { loopbackFetch } from './testing/loopbackFetch';

const MAC = '00:1A:79:00:00:01';

function portalScript(url: string, extra: Record<string, unknown> = {}, tokenUses = 0) {
  return {
    stalker: {
      macs: [MAC],
      tokenUses,
      actions: {
        'itv.get_genres': { json: { js: [{ id: '*', title: 'All' }, { id: '10', title: 'News' }, { id: '11', title: 'Sport' }] } },
        'itv.get_all_channels': {
          json: { js: { data: [{ id: '501', name: 'One', cmd: `ffmpeg ${url}/stream/501`, tv_genre_id: '10' }] } },
        },
        'account_info.get_main_info': { json: { js: { mac: MAC, phone: '2030-01-01 00:00:00' } } },
        'itv.get_epg_info': {
          json: {
            js: {
              data: {
                '501': [{ name: 'Show', descr: 'About', time: '2026-12-18 10:00:00', time_to: '2026-12-18 11:00:00', start_timestamp: 1797588000, stop_timestamp: 1797591600 }],
              },
            },
          },
        },
        ...extra,
      },
    },
  };
}

describe('StalkerClient', () => {
  let provider: FakeProvider;
  const client = (mac = MAC) => new StalkerClient({ baseUrl: provider.url, mac }, 'src9', { fetch: loopbackFetch });

  beforeAll(async () => {
    provider = await startFakeProvider({});
  });
  beforeEach(async () => {
    await provider.setScript(portalScript(provider.url));
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('hands shakes for a token and reads the categories in their stored form, without the "All" genre', async () => {
    expect(await client().getLiveCategories()).toEqual([
      { provider_id: '10', category_id: 'src9_10', category_name: 'News' },
      { provider_id: '11', category_id: 'src9_11', category_name: 'Sport' },
    ]);
  });

  it('renews an expired token with a new handshake and goes on', async () => {
    // Each token serves two calls: the profile call and one more.
    await provider.setScript(portalScript(provider.url, {}, 2));
    const portal = client();
    expect((await portal.getLiveCategories()).length).toBe(2);
    expect((await portal.getAllChannels()).map((c) => c.id)).toEqual(['501']);
    expect(await portal.resolveStreamUrl(`stalker_ch:ffmpeg ${provider.url}/stream/501`)).toBe(
      `${provider.url}/stream/501?play_token=token-3`,
    );
  });

  it('refuses a MAC address the portal does not know', async () => {
    await expect(client('00:1A:79:FF:FF:FF').getLiveCategories()).rejects.toThrow('The portal refused the MAC address');
  });

  it.each([
    ['stalker_ch:', 'Malformed portal link: no channel command'],
    ['stalker_xyz:1', 'Malformed portal link: unknown kind'],
    ['stalker_ep:/media/56_s1.mpg', 'Malformed portal link: no episode number or season command'],
    ['stalker_ep:0:/media/56_s1.mpg', 'Malformed portal link: no episode number or season command'],
    ['stalker_ep:3:', 'Malformed portal link: no episode number or season command'],
  ])('rejects the malformed link %j', async (link, text) => {
    await expect(client().resolveStreamUrl(link)).rejects.toThrow(text);
  });

  it("plays an episode of a season by the season's one command and the episode's number", async () => {
    const link = seasonEpisodeLink(3, `ffmpeg ${provider.url}/media/56_s1.mpg`);
    expect(link).toBe(`stalker_ep:3:ffmpeg ${provider.url}/media/56_s1.mpg`);
    expect(await client().resolveStreamUrl(link)).toBe(`${provider.url}/media/56_s1.mpg?play_token=token-1&series=3`);
    // A movie's command names no episode.
    expect(await client().resolveStreamUrl(`stalker_vod:ffmpeg ${provider.url}/media/7.mpg`)).toBe(`${provider.url}/media/7.mpg?play_token=token-2`);
  });

  it('resolves an archive path, and refuses a catch-up window of a channel link', async () => {
    await provider.setScript(portalScript(provider.url, { 'tv_archive.create_link': { json: { js: { cmd: `ffmpeg ${provider.url}/archive/9001.mpg` } } } }));
    expect(await client().resolveStreamUrl('/media/9001.mpg', { startTimeMs: 1797588000000, durationMinutes: 60 })).toBe(
      `${provider.url}/archive/9001.mpg`,
    );
    await expect(client().resolveStreamUrl('stalker_ch:ffmpeg http://localhost/ch/1', { startTimeMs: 1797588000000 })).rejects.toThrow(
      "Catch-up on a portal needs the programme's archive path (/media/…), not the channel link",
    );
  });

  it('refuses a portal link the player may not open', async () => {
    await provider.setScript(portalScript(provider.url, { 'itv.create_link': { json: { js: { cmd: 'ffmpeg file:///etc/passwd' } } } }));
    await expect(client().resolveStreamUrl('stalker_ch:ffmpeg http://localhost/ch/1')).rejects.toThrow(
      'Refused stream link: the scheme file: is not one of http, https, rtmp, rtmps, rtsp, udp',
    );
  });

  it('reads the account and the guide keyed by stored stream id', async () => {
    expect(await client().getAccountInfo()).toEqual({ error: null, expiry: '2030-01-01 00:00:00', mac: MAC });
    const guide = await client().getEpg(12, 2);
    expect([...guide.keys()]).toEqual(['src9_501']);
    expect(guide.get('src9_501')?.[0]).toMatchObject({ name: 'Show', start_timestamp: 1797588000 });
  });

  it('asks the guide from a UTC time, the zone its cookie announces, whatever the zone of the machine', async () => {
    const zone = process.env.TZ;
    process.env.TZ = 'Europe/Berlin';
    try {
      const now = () => Date.parse('2026-07-01T12:00:00Z');
      const portal = new StalkerClient({ baseUrl: provider.url, mac: MAC }, 'src9', { fetch: loopbackFetch, now });
      await portal.getEpg(72, 2);
      await portal.getShortEpg('501', 10, 24).catch(() => []);
      const asked = (await provider.targets()).filter((t) => /get_(short_)?epg/.test(t)).map((t) => new URL(t, provider.url).searchParams.get('from'));
      expect(asked.slice(-2)).toEqual(['2026-07-01 10:00:00', '2026-06-30 12:00:00']);
    } finally {
      process.env.TZ = zone;
    }
  });

  it('answers an empty guide for a failing portal and a failure for a failing short guide', async () => {
    await provider.setScript(portalScript(provider.url, { 'itv.get_epg_info': { status: 500 }, 'itv.get_short_epg': { status: 500 } }));
    expect((await client().getEpg(12, 2)).size).toBe(0);
    await expect(client().getShortEpg('501', 5)).rejects.toThrow('The provider answered HTTP 500');
  });
});

describe('StalkerClient search', () => {
  let provider: FakeProvider;
  const client = () => new StalkerClient({ baseUrl: provider.url, mac: MAC }, 'src9', { fetch: loopbackFetch });
  const film = (n: number, name = `The Matrix ${n}`) => ({ id: String(n), name, cmd: `/media/${n}.mpg` });
  // 30 matches over three pages of 14; one hit of the first page only shares a word with the query.
  const page = (items: unknown[], total = 30) => ({ json: { js: { total_items: total, max_page_items: 14, data: items } } });
  const range = (from: number, count: number) => Array.from({ length: count }, (_, i) => film(from + i));
  const pagesAsked = async () =>
    (await provider.targets()).filter((t) => t.includes('action=get_ordered_list')).map((t) => Number(/[?&]p=(\d+)/.exec(t)?.[1]));

  beforeAll(async () => {
    provider = await startFakeProvider({});
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('reads a step of pages, keeps the hits holding the query and continues where the step ended', async () => {
    await provider.setScript(
      portalScript(provider.url, {
        'vod.get_ordered_list?search=The Matrix&p=1': page([...range(1, 13), film(99, 'Matrix Reloaded Notes')]),
        'vod.get_ordered_list?search=The Matrix&p=2': page(range(14, 14)),
        'vod.get_ordered_list?search=The Matrix&p=3': page(range(28, 2)),
      }),
    );
    const portal = client();
    const progress: unknown[] = [];
    const first = await portal.searchVod('The Matrix', { fromPage: 0, maxPages: 1, onProgress: (p) => progress.push(p) });
    expect(first).toMatchObject({ total: 30, nextPage: 2, hasMore: true, unsupported: false, phrase: true });
    expect(first.items.map((i) => i.id)).toEqual(range(1, 13).map((f) => f.id));
    expect(progress).toEqual([{ page: 1, total: 3 }]);
    const rest = await portal.searchVod('The Matrix', { fromPage: first.nextPage ?? 0, maxPages: 4 });
    expect(rest).toMatchObject({ nextPage: null, hasMore: false });
    expect(rest.items).toHaveLength(16);
    // Every page once, none skipped between the steps.
    expect(await pagesAsked()).toEqual([1, 2, 3]);
  });

  it('marks a portal that ignores the query as unsupported, with the catalogue it answered', async () => {
    await provider.setScript(
      portalScript(provider.url, { 'vod.get_ordered_list?p=1': page([film(1, 'Harbour Lights'), film(2, 'Quiet Rooms')], 5000) }),
    );
    const found = await client().searchVod('matrix', { maxPages: 4 });
    expect(found).toMatchObject({ unsupported: true, hasMore: false, nextPage: null, total: 5000 });
    expect(found.items.map((i) => i.name)).toEqual(['Harbour Lights', 'Quiet Rooms']);
  });

  it('fails when the portal fails, rather than calling it unsupported', async () => {
    await provider.setScript(portalScript(provider.url, { 'vod.get_ordered_list': { status: 500 } }));
    await expect(client().searchVod('matrix')).rejects.toThrow('The provider answered HTTP 500');
  });
});

describe('portal addresses', () => {
  it.each([
    ['http://portal.test/c/', ['http://portal.test/server/load.php', 'http://portal.test/portal.php']],
    ['http://portal.test/stalker_portal/c', ['http://portal.test/stalker_portal/server/load.php', 'http://portal.test/stalker_portal/portal.php']],
    ['http://portal.test/portal.php', ['http://portal.test/portal.php']],
    ['http://portal.test:8080', ['http://portal.test:8080/portal.php', 'http://portal.test:8080/server/load.php', 'http://portal.test:8080/stalker_portal/server/load.php']],
  ])('%s', (url, endpoints) => {
    expect(portalEndpoints(url)).toEqual(endpoints);
  });

  it.each([
    ['ffmpeg http://x.test/1', 'http://x.test/1'],
    ['auto http://x.test/1', 'http://x.test/1'],
    ['http://x.test/1', 'http://x.test/1'],
  ])('command %j', (cmd, url) => {
    expect(commandUrl(cmd)).toBe(url);
  });
});
