// @vitest-environment node
// The Xtream client against the fake provider on 127.0.0.1.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { loopbackFetch } from './testing/loopbackFetch';
import { AUTHENTICATION_FAILED, XtreamClient, xmltvUrlFromServerInfo } from './xtreamClient';

const PASSWORD = 's3cret/+&';

describe('XtreamClient', () => {
  let provider: FakeProvider;
  const client = (username: string, password = PASSWORD) =>
    new XtreamClient(`${provider.url}/`, username, password, undefined, 'src1', { fetch: loopbackFetch });

  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: PASSWORD,
          actions: {
            get_live_categories: {
              json: [
                { category_id: '7', category_name: 'News', parent_id: 0 },
                { category_id: 3, category_name: 'Sport', parent_id: 0 },
                { category_name: 'No id' },
              ],
            },
            get_series_categories: { json: [{ category_id: '7', category_name: 'Drama' }] },
            get_vod_info: { json: { info: { tmdb_id: '603' }, movie_data: { stream_id: 9, container_extension: 'mkv' } } },
            get_live_streams: { json: {} },
          },
        },
        expired: {
          password: PASSWORD,
          login: { json: { user_info: { auth: 1, status: 'Expired', exp_date: '1600000000' }, server_info: {} } },
        },
        lapsed: {
          password: PASSWORD,
          login: { json: { user_info: { auth: 1, status: 'Active', exp_date: '1600000000' }, server_info: {} } },
        },
        banned: { password: PASSWORD, login: { json: { user_info: { auth: 1, status: 'Banned' } } } },
        broken: { password: PASSWORD, login: { status: 500, body: 'oops' } },
        garbled: { password: PASSWORD, login: 'not json' },
      },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('logs in with encoded credentials and answers user_info and server_info', async () => {
    const login = await client('alice').authenticate();
    expect(login.user_info).toMatchObject({ auth: 1, status: 'Active', username: 'alice', max_connections: '1' });
    expect(login.server_info.timestamp_now).toBe(1700000000);
  });

  it.each([
    ['refused credentials', 'alice', 'wrong', AUTHENTICATION_FAILED],
    ['an unknown user', 'nobody', PASSWORD, AUTHENTICATION_FAILED],
    ['an account reported expired', 'expired', PASSWORD, 'The provider account has expired'],
    ['an account past its expiry date', 'lapsed', PASSWORD, 'The provider account has expired'],
    ['a banned account', 'banned', PASSWORD, 'The provider account is banned'],
    ['an HTTP failure', 'broken', PASSWORD, 'The provider answered HTTP 500'],
    ['an answer that is not JSON', 'garbled', PASSWORD, "The provider's answer is not valid JSON"],
  ])('refuses %s with a text that carries no credential', async (_, user, password, text) => {
    const failure = await client(user, password).authenticate().catch((error: Error) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(text);
    expect((failure as Error).message).not.toContain(PASSWORD);
  });

  it('names live and series categories in their stored forms, in provider order', async () => {
    expect(await client('alice').getLiveCategories()).toEqual([
      { category_id: 'src1_7', category_name: 'News', parent_id: 0 },
      { category_id: 'src1_3', category_name: 'Sport', parent_id: 0 },
    ]);
    expect((await client('alice').getSeriesCategories()).map((c) => c.category_id)).toEqual(['src1_series_7']);
  });

  it('reads a movie’s details and takes an empty object for an empty list', async () => {
    expect(await client('alice').getVodFullInfo(9)).toEqual({
      info: { tmdb_id: '603' },
      movie_data: { stream_id: 9, container_extension: 'mkv' },
    });
    expect(await client('alice').getLiveStreams()).toEqual([]);
    await expect(client('alice').getSeriesInfo(4)).rejects.toThrow('The provider sent no details for this series');
    // An action of refused credentials is answered with the refused login.
    await expect(client('alice', 'wrong').getLiveCategories()).rejects.toThrow(AUTHENTICATION_FAILED);
  });

  it('builds the XMLTV address from the server information, else under the base address', () => {
    const c = new XtreamClient('http://provider.test:8080/player_api.php', 'a b', 'p&q', undefined, 's');
    expect(c.xmltvUrl()).toBe('http://provider.test:8080/xmltv.php?username=a%20b&password=p%26q');
    expect(xmltvUrlFromServerInfo(c, { url: 'epg.provider.test', port: '80', https_port: '443', server_protocol: 'https' })).toBe(
      'https://epg.provider.test:443/xmltv.php?username=a%20b&password=p%26q',
    );
    expect(xmltvUrlFromServerInfo(c, { url: 'evil.test/@x' })).toBe(c.xmltvUrl());
    expect(c.liveUrl(42, 'm3u8')).toBe('http://provider.test:8080/live/a%20b/p%26q/42.m3u8');
  });
});

describe('XtreamClient.buildTimeshiftUrl', () => {
  it.each([
    ['http://p.test:8080/', 'user', 'pass', 60, '2024-03-05T07:08:09Z', undefined, 'http://p.test:8080/timeshift/user/pass/60/2024-03-05:07-08/12.ts'],
    ['http://p.test//', 'a b', 'p/w&x', 90, '2024-12-31T23:59:00Z', 'm3u8', 'http://p.test/timeshift/a%20b/p%2Fw%26x/90/2024-12-31:23-59/12.m3u8'],
    // A start given with an offset is written in UTC.
    ['http://p.test', 'u', 'p', 30, '2024-06-01T01:30:00+02:00', 'ts', 'http://p.test/timeshift/u/p/30/2024-05-31:23-30/12.ts'],
  ])('%s %s/%s %d min from %s', (base, user, password, minutes, start, ext, expected) => {
    expect(XtreamClient.buildTimeshiftUrl('12', base, user, password, minutes, new Date(start), ext)).toBe(expected);
  });
});
