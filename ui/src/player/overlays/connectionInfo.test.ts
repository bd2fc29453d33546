// @vitest-environment node
// The account facts of the connection-info panel: expiry texts, the Xtream
// login answer read into connections and limits, the stored account when the
// provider cannot be reached, and an M3U list's Xtream catch-up account.
import { describe, expect, it } from 'vitest';
import type { Source } from '../../common/settings/source';
import type { ProviderFetch } from '../../sources';
import { formatExpiryDate, gatherConnectionInfo, INVALID_XTREAM_ANSWER, type StoredAccountMeta } from './connectionInfo';
import { usageOf } from './panelRules';

const NOON_2026 = Date.UTC(2026, 0, 1, 12) / 1000;
const LOCAL_NOON_2026 = new Intl.DateTimeFormat('en-US', { month: 'long', day: 'numeric', year: 'numeric' }).format(NOON_2026 * 1000);

describe('formatExpiryDate', () => {
  it.each([
    [NOON_2026, LOCAL_NOON_2026],
    [String(NOON_2026), LOCAL_NOON_2026],
    ['null', 'Unlimited'],
    ['0', 'Unlimited'],
    [0, 'Unlimited'],
    ['', 'Unlimited'],
    [null, 'Unlimited'],
    ['2027-03-05 at 10:00', 'March 5, 2027'],
    ['2027-03-05', 'March 5, 2027'],
    ['soon', 'soon'],
  ])('%j reads as %s', (value, shown) => {
    expect(formatExpiryDate(value)).toBe(shown);
  });

  it('reads Unix seconds for noon UTC on 1 January 2026 as that day in the local zone', () => {
    expect(LOCAL_NOON_2026).toMatch(/^(December 31, 2025|January 1, 2026|January 2, 2026)$/);
  });
});

const XTREAM: Source = { id: 'x1', name: 'Lena TV', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'lena', password: 'live', enabled: true, max_connections: 2 };
const channel = { stream_id: 'x1_100', name: 'Sport One', source_id: 'x1', direct_url: '' };

function answering(body: unknown): { fetch: ProviderFetch; urls: string[] } {
  const urls: string[] = [];
  return {
    urls,
    fetch: async (url) => {
      urls.push(url);
      return { status: 200, text: JSON.stringify(body) };
    },
  };
}

const unreachable: ProviderFetch = async () => {
  throw new Error('Network error: connection refused');
};

const deps = (source: Source, meta?: StoredAccountMeta) => ({ getSource: async () => source, readMeta: async () => meta });

describe('gatherConnectionInfo', () => {
  it("reads an Xtream login: a limit of 0 gives the source's own, 1 of 2 is half used", async () => {
    const { fetch, urls } = answering({ user_info: { auth: 1, status: 'Active', active_cons: 1, max_connections: '0', exp_date: String(NOON_2026), username: 'lena' } });
    const info = await gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM), fetch });
    expect(info).toMatchObject({
      sourceName: 'Lena TV', sourceType: 'Xtream Codes', streamTitle: 'Sport One', status: 'active', statusText: 'Active',
      activeConnections: '1', maxConnections: '2', expiryDate: LOCAL_NOON_2026, username: 'lena', serverUrl: 'http://127.0.0.1:9',
    });
    expect(info.isCachedFallback).toBeUndefined();
    expect(urls[0]).toMatch(/^http:\/\/127\.0\.0\.1:9\/player_api\.php\?username=lena&password=live$/);
    expect(usageOf(info.activeConnections, info.maxConnections)).toEqual({ percent: 50, full: false });
  });

  it('marks a full account and reads other statuses', async () => {
    const full = answering({ user_info: { auth: 1, status: 'Banned', active_cons: '2', max_connections: '2' } });
    const info = await gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM), fetch: full.fetch });
    expect([info.status, info.statusText, info.maxConnections, info.expiryDate]).toEqual(['banned', 'Banned', '2', 'Unlimited']);
    expect(usageOf(info.activeConnections, info.maxConnections)).toEqual({ percent: 100, full: true });
    const refused = answering({ user_info: { auth: 0, message: 'Bad <b>login</b>' } });
    const no = await gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM), fetch: refused.fetch });
    expect([no.status, no.statusText]).toEqual(['error', 'Bad <b>login</b>']);
  });

  it('fails on an answer without user_info unless an account is stored', async () => {
    const odd = answering({ server_info: {} });
    await expect(gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM), fetch: odd.fetch })).rejects.toThrow(INVALID_XTREAM_ANSWER);
  });

  it('shows the stored account, marked as cached, when the provider cannot be reached', async () => {
    const stored = { active_cons: null, max_connections: '3', expiry_date: '2027-03-05 at 10:00' };
    const info = await gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM, stored), fetch: unreachable });
    expect(info).toMatchObject({ status: 'active', activeConnections: '1', maxConnections: '3', expiryDate: 'March 5, 2027', isCachedFallback: true });
    expect(info.rawError).toContain('connection refused');
    await expect(gatherConnectionInfo('x1', channel, null, null, { ...deps(XTREAM, {}), fetch: unreachable })).rejects.toThrow('connection refused');
  });

  it("asks an M3U list's Xtream catch-up account, and falls back to the list's own facts", async () => {
    const m3u: Source = {
      id: 'm1', name: 'My List', type: 'm3u', url: 'http://user:secret@127.0.0.1:8/list.m3u', enabled: true,
      xtream_catchup: { url: 'http://127.0.0.1:7', username: 'cu', password: 'pw' },
    };
    const { fetch } = answering({ user_info: { auth: 1, status: 'active', active_cons: '1', max_connections: '4', exp_date: null } });
    const info = await gatherConnectionInfo('m1', { ...channel, source_id: 'm1' }, null, null, { ...deps(m3u), fetch });
    expect(info).toMatchObject({ sourceType: 'M3U (Xtream Catchup)', statusText: 'Active', maxConnections: '4', serverUrl: 'http://127.0.0.1:7' });
    const plain = await gatherConnectionInfo('m1', null, null, null, { ...deps({ ...m3u, enabled: false }, { expiry_date: 'soon' }), fetch: unreachable });
    expect(plain).toMatchObject({ sourceType: 'M3U Playlist', status: 'disabled', maxConnections: 'Unlimited', expiryDate: 'soon', serverUrl: 'http://127.0.0.1:8' });
  });

  it("reads a portal's account, and its stored expiry when the portal cannot answer", async () => {
    const portal: Source = { id: 'p1', name: 'Portal', type: 'stalker', url: 'http://127.0.0.1:6/c/', mac: '00:1a:79:00:00:01', enabled: true };
    const cached = await gatherConnectionInfo('p1', null, null, null, { ...deps(portal, { expiry_date: '2027-03-05' }), fetch: unreachable });
    expect(cached).toMatchObject({ sourceType: 'Stalker Portal', maxConnections: 'N/A', expiryDate: 'March 5, 2027', mac: '00:1A:79:00:00:01', isCachedFallback: true });
    await expect(gatherConnectionInfo('p1', null, null, null, { ...deps(portal), fetch: unreachable })).rejects.toThrow();
  });

  it('names the stream: catch-up programme, episode, movie with its year; fixed sources need no provider', async () => {
    const catchup = { channelId: 'x1_100', programTitle: 'Late Match', startTime: 0, duration: 60 };
    expect((await gatherConnectionInfo('local', channel, null, catchup)).streamTitle).toBe('Sport One · Late Match');
    const episode = { url: 'u', title: 'The Show', type: 'series', seasonNum: 2, episodeNum: 3, source_id: 'jellyfin' };
    const jellyfin = await gatherConnectionInfo('jellyfin', null, episode, null);
    expect(jellyfin).toMatchObject({ sourceName: 'Jellyfin', sourceType: 'Jellyfin Server', streamTitle: 'The Show · S2 E3', maxConnections: 'Unlimited' });
    const movie = await gatherConnectionInfo('local', null, { url: 'u', title: 'Film', year: 1999 }, null);
    expect(movie.streamTitle).toBe('Film (1999)');
    await expect(gatherConnectionInfo('gone', null, null, null, { getSource: async () => undefined })).rejects.toThrow('Source not found (ID: gone)');
  });
});
