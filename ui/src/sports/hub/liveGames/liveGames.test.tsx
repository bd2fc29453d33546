// The shared live and upcoming lists over the fake sports service: when a
// reader is served from the cache and when the service is asked again.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fixture, until, useFakeSportsService } from '../../__fixtures__/fakeSportsService';
import { clearResponseCache } from '../../data';
import { LIVE_SCORES_ERROR, useLiveScores } from './useLiveScores';
import { useUpcomingEvents } from './useUpcomingEvents';

const NOW = new Date('2026-03-14T15:00:00Z');
const NBA = '/apis/site/v2/sports/basketball/nba/scoreboard';
const NHL = '/apis/site/v2/sports/hockey/nhl/scoreboard';
const fake = useFakeSportsService(NOW, ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval']);

type Board = { events: { id: string; date: string; status: { type: { state: string } } }[] };
const nba = () => fixture('scoreboard_nba.json') as Board;
// Today's board with only finished games: nothing to poll for.
const quietNba = () => ({ ...nba(), events: nba().events.filter((event) => event.status.type.state === 'post') });

let hidden = false;
beforeEach(() => {
  for (const key of ['__sportsCache', '__sportsCacheListeners', '__sportsFetching', '__sportsLeaguesCache', '__upcomingCache', '__upcomingFetching']) {
    Reflect.deleteProperty(window, key);
  }
  hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
});
afterEach(() => cleanup());

const ids = (events: { id: string }[]) => events.map((event) => event.id);

async function mountLive(leagues: string[]) {
  const hook = renderHook(() => useLiveScores({ leagues }));
  await act(() => vi.advanceTimersByTimeAsync(100));
  return hook;
}

/** Lets the clock run `ms` and the answers that this brings arrive. */
async function pass(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
  await act(async () => {
    await until(() => window.__sportsFetching !== true && window.__upcomingFetching !== true, 'the fetch to end');
  });
}

async function pageShown() {
  hidden = false;
  await act(async () => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await pass(0);
}

describe('the live scores cache', () => {
  it.each([
    ['a live list, reopened after 20 s', nba, 20_000, 'reopen', 0],
    ['a live list, reopened after 40 s', nba, 40_000, 'reopen', 1],
    ['a quiet list, reopened after 4 minutes', quietNba, 240_000, 'reopen', 0],
    ['a quiet list, reopened after 6 minutes', quietNba, 360_000, 'reopen', 1],
    ['a quiet list, the page shown again after 4 minutes', quietNba, 240_000, 'show', 0],
    ['a quiet list, the page shown again after 6 minutes', quietNba, 360_000, 'show', 1],
  ] as const)('%s: asks the service as many more times as told', async (_, board, age, how, more) => {
    fake.route('site', NBA, { body: board() });
    const first = await mountLive(['nba']);
    await until(() => first.result.current.events.length > 0, 'the first list');
    expect(fake.received).toHaveLength(1);
    if (how === 'reopen') first.unmount();
    else hidden = true;

    await pass(age);
    clearResponseCache();
    if (how === 'reopen') {
      const again = await mountLive(['nba']);
      // The kept list shows at once, before any answer.
      expect(ids(again.result.current.events)).toEqual(ids(first.result.current.events));
      await pass(200);
    } else {
      await pageShown();
    }
    expect(fake.received).toHaveLength(1 + more);
  });

  it('shares one fetch between readers mounted together, each showing the list', async () => {
    fake.route('site', NBA, { body: nba() });
    const a = renderHook(() => useLiveScores({ leagues: ['nba'] }));
    const b = renderHook(() => useLiveScores({ leagues: ['nba'] }));
    await pass(100);
    await until(() => b.result.current.events.length > 0, 'the list');
    expect(fake.received).toHaveLength(1);
    expect(ids(a.result.current.events)).toEqual(['9004', '9001', '9002']);
    expect(ids(b.result.current.events)).toEqual(ids(a.result.current.events));
  });

  it.each([
    ['one league, asked whole', ['nba'], [NBA]],
    ['two leagues, only the live one asked again', ['nba', 'nhl'], [NBA]],
  ])('keeps the shown games when every league asked in a poll fails (%s)', async (_, leagues, polled) => {
    // The hockey board holds one finished game: its league is not asked again within 5 minutes.
    const hockey = { events: quietNba().events.map((event) => ({ ...event, id: '8002' })) };
    fake.route('site', NBA, { body: nba() }).route('site', NHL, { body: hockey });
    const hook = await mountLive(leagues);
    await until(() => hook.result.current.events.length === leagues.length + 2, 'the first list');
    const shown = ids(hook.result.current.events);
    fake.reset();
    fake.routeAll('site', { status: 500, body: {} }).routeAll('site2', { status: 500, body: {} });
    clearResponseCache();

    await pass(30_000);
    expect(fake.requestsTo('site')).toEqual(polled);
    expect(ids(hook.result.current.events)).toEqual(shown);
    expect(hook.result.current.error).toBeNull();
  });

  it('tells a service out of reach from a day without games', async () => {
    fake.routeAll('site', { status: 500, body: {} }).routeAll('site2', { status: 500, body: {} });
    const unreachable = await mountLive(['nba']);
    await until(() => unreachable.result.current.loading === false, 'the first answer');
    expect(unreachable.result.current.events).toEqual([]);
    expect(unreachable.result.current.error).toBe(LIVE_SCORES_ERROR);
    unreachable.unmount();

    Reflect.deleteProperty(window, '__sportsCache');
    fake.reset();
    fake.route('site', NBA, { body: { events: [] } });
    clearResponseCache();
    const quiet = await mountLive(['nba']);
    await until(() => quiet.result.current.loading === false, 'the second answer');
    expect(quiet.result.current.error).toBeNull();
  });

  it('skips its polling ticks while the page is hidden', async () => {
    fake.route('site', NBA, { body: nba() });
    const hook = await mountLive(['nba']);
    await until(() => hook.result.current.events.length > 0, 'the first list');
    expect(hook.result.current.isPolling).toBe(true);
    hidden = true;
    await pass(90_000);
    expect(fake.received).toHaveLength(1);

    hidden = false;
    clearResponseCache();
    await pass(30_000);
    expect(fake.received).toHaveLength(2);
  });

  it('stops polling once no game is live, and a forced refresh shows an empty answer', async () => {
    fake.route('site', NBA, { body: quietNba() });
    const hook = await mountLive(['nba']);
    await until(() => hook.result.current.events.length > 0, 'the first list');
    expect(hook.result.current.isPolling).toBe(false);
    await pass(120_000);
    expect(fake.received).toHaveLength(1);

    fake.route('site', NBA, { body: { events: [] } });
    clearResponseCache();
    act(() => hook.result.current.refresh());
    await pass(0);
    expect(hook.result.current.events).toEqual([]);
  });
});

describe('the upcoming cache', () => {
  // A game tomorrow, so it falls in the next days whatever the hour.
  const board = (now: Date) => ({
    events: [{ ...nba().events[0], date: new Date(now.getTime() + 24 * 3_600_000).toISOString() }],
  });

  it.each([
    ['1 h 59 min later on the same day', new Date(2026, 2, 14, 10, 0), 119 * 60_000, 0],
    ['2 hours later', new Date(2026, 2, 14, 10, 0), 120 * 60_000, 1],
    ['after midnight, 40 minutes later', new Date(2026, 2, 14, 23, 30), 40 * 60_000, 1],
  ])('a list reopened %s: asks the service as many more times as told', async (_, start, later, more) => {
    vi.setSystemTime(start);
    fake.routeAll('site', { body: board(start) });
    const first = renderHook(() => useUpcomingEvents({ leagues: ['nba'] }));
    await pass(100);
    await until(() => first.result.current.events.length === 1, 'the first list');
    first.unmount();
    expect(fake.received).toHaveLength(1);

    await pass(later);
    clearResponseCache();
    const again = renderHook(() => useUpcomingEvents({ leagues: ['nba'] }));
    expect(again.result.current.events).toHaveLength(1);
    await pass(200);
    expect(fake.received).toHaveLength(1 + more);
  });

  it('asks again for another number of days, and keeps the list when that answer is empty', async () => {
    vi.setSystemTime(new Date(2026, 2, 14, 10, 0));
    fake.routeAll('site', { body: board(new Date(2026, 2, 14, 10, 0)) });
    const hook = renderHook(({ days }) => useUpcomingEvents({ leagues: ['nba'], daysAhead: days }), { initialProps: { days: 3 } });
    await pass(100);
    await until(() => hook.result.current.events.length === 1, 'the first list');
    fake.reset();
    fake.routeAll('site', { body: { events: [] } });
    hook.rerender({ days: 7 });
    await pass(100);
    expect(fake.received).toHaveLength(1);
    expect(hook.result.current.events).toHaveLength(1);
  });
});
