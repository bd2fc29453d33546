// The client's requests against the fake sports service on this machine.
import { describe, expect, it, vi } from 'vitest';
import { fixture, until, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { cachedAnswerCount, clearResponseCache, espnFetchJson, MAX_CACHED_ANSWERS } from './espnFetch';
import { fetchLiveScores, fetchScoreboard, type LiveScoresProgress } from './scoreboards';

const NOW = new Date('2026-03-14T15:00:00Z');
const NBA = '/apis/site/v2/sports/basketball/nba/scoreboard';
const fake = useFakeSportsService(NOW, ['Date', 'setTimeout', 'clearTimeout']);

describe('the cached GET', () => {
  it('asks the second site host when the first refuses, and keeps its answer 30 s under the first host', async () => {
    fake.route('site', NBA, { status: 403, body: { code: 403 } }).route('site2', NBA, { body: fixture('scoreboard_nba.json') });
    const first = await fetchScoreboard('nba');
    expect(first.map((event) => event.id)).toEqual(['9001', '9002', '9003', '9004']);
    expect([fake.requestsTo('site'), fake.requestsTo('site2')]).toEqual([[NBA], [NBA]]);
    expect(fake.received[0].headers).toMatchObject({
      'user-agent': expect.stringContaining('Chrome/122.0.0.0'),
      accept: 'application/json, text/plain, */*',
    });

    vi.setSystemTime(NOW.getTime() + 29_000);
    expect(await fetchScoreboard('nba')).toEqual(first);
    // The second host's address reads the same kept answer.
    expect(await espnFetchJson(`${fake.bases.site2}${NBA}`)).toEqual(fixture('scoreboard_nba.json'));
    expect(fake.received).toHaveLength(2);

    vi.setSystemTime(NOW.getTime() + 31_000);
    await fetchScoreboard('nba');
    expect(fake.received).toHaveLength(4);
  });

  it.each([
    ['a refusal on both hosts', { status: 403, body: {} }, { status: 403, body: {} }, 2],
    ['a server error (not retried)', { status: 500, body: {} }, undefined, 1],
    ['a body that is not JSON', { body: '<html>busy</html>' }, undefined, 1],
  ])('answers an empty list and keeps nothing on %s', async (_, first, second, requests) => {
    fake.route('site', NBA, first);
    if (second) fake.route('site2', NBA, second);
    expect(await fetchScoreboard('nba')).toEqual([]);
    expect(fake.received).toHaveLength(requests);
    expect(cachedAnswerCount()).toBe(0);
  });

  it('shares one request between identical calls at once', async () => {
    fake.route('site', NBA, { body: fixture('scoreboard_nba.json') });
    const [a, b] = await Promise.all([fetchScoreboard('nba'), fetchScoreboard('nba')]);
    expect(a).toEqual(b);
    expect(fake.received).toHaveLength(1);
  });

  it('answers an unknown league with an empty list without a request', async () => {
    expect(await fetchScoreboard('curling')).toEqual([]);
    expect(fake.received).toHaveLength(0);
  });

  it('asks one local day when a date is given', async () => {
    fake.route('site', `${NBA}?dates=20260310`, { body: fixture('scoreboard_nba.json') });
    expect(await fetchScoreboard('nba', new Date(2026, 2, 10, 12))).toHaveLength(4);
  });

  it('drops expired answers on read and keeps at most 500', async () => {
    fake.routeAll('core', { body: { ok: true } });
    await espnFetchJson(`${fake.bases.core}/short`, { ttlMs: 1_000 });
    expect(cachedAnswerCount()).toBe(1);
    vi.setSystemTime(NOW.getTime() + 2_000);
    await espnFetchJson(`${fake.bases.core}/short`, { ttlMs: 1_000 });
    expect(fake.received).toHaveLength(2);
    expect(cachedAnswerCount()).toBe(1);

    for (let at = 0; at <= MAX_CACHED_ANSWERS; at += 25) {
      await Promise.all(
        Array.from({ length: 25 }, (_, n) => espnFetchJson(`${fake.bases.core}/league/${at + n}`)),
      );
    }
    expect(cachedAnswerCount()).toBe(MAX_CACHED_ANSWERS);
    // The oldest went first: the newest is still kept, the first is asked again.
    const before = fake.received.length;
    await espnFetchJson(`${fake.bases.core}/league/${MAX_CACHED_ANSWERS + 24}`);
    await espnFetchJson(`${fake.bases.core}/short`, { ttlMs: 1_000 });
    expect(fake.received.length - before).toBe(1);
  });
});

describe('live scores over many leagues', () => {
  it('asks 5 leagues at a time with 5 s between batches and tells progress after each league', async () => {
    const leagues = ['nba', 'nhl', 'mlb', 'nfl', 'wnba', 'soccer-eng.1', 'afl'];
    fake.route('site', NBA, { body: fixture('scoreboard_nba.json') });
    fake.routeAll('site', { body: { events: [] } });
    const progress: Parameters<LiveScoresProgress>[] = [];
    const done = fetchLiveScores(leagues, (...args) => progress.push(args));

    await until(() => progress.length === 5, 'the first batch');
    expect(fake.received).toHaveLength(5);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(fake.received).toHaveLength(5);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => progress.length === 7, 'the second batch');
    const events = await done;

    expect(fake.requestsTo('site').slice(5).sort()).toEqual([
      '/apis/site/v2/sports/australian-football/afl/scoreboard',
      '/apis/site/v2/sports/soccer/eng.1/scoreboard',
    ]);
    expect(progress.map(([, batch, batches, leaguesDone, count]) => [batch, batches, leaguesDone, count])).toEqual([
      [0, 2, 1, 7], [0, 2, 2, 7], [0, 2, 3, 7], [0, 2, 4, 7], [0, 2, 5, 7], [1, 2, 6, 7], [1, 2, 7, 7],
    ]);
    // Today's events, live first: the in-play game and the one late to start, then the finished one.
    expect(events.map((event) => event.id)).toEqual(['9004', '9001', '9002']);
  });

  it('keeps the previous events of leagues not asked, and a failed league carries none', async () => {
    fake.route('site', NBA, { status: 500, body: {} });
    const previous = await (async () => {
      fake.route('site', '/apis/site/v2/sports/basketball/wnba/scoreboard', { body: fixture('scoreboard_nba.json') });
      return fetchScoreboard('wnba');
    })();
    const events = await fetchLiveScores(['nba'], undefined, previous);
    expect(events.map((event) => [event.league.id, event.id])).toEqual([
      ['wnba', '9004'], ['wnba', '9001'], ['wnba', '9002'],
    ]);
  });

  it('keeps the previous events of an asked league whose request fails', async () => {
    fake.route('site', NBA, { body: fixture('scoreboard_nba.json') });
    const previous = await fetchLiveScores(['nba']);
    clearResponseCache();
    fake.route('site', NBA, { status: 500, body: {} });
    expect(await fetchLiveScores(['nba'], undefined, previous)).toEqual(previous);
  });
});
