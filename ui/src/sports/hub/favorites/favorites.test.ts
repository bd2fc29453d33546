import { afterEach, describe, expect, it, vi } from 'vitest';
import { isEventLive, type SportsEvent } from '../../data';
import { useFakeSportsService, until } from '../../__fixtures__/fakeSportsService';
import type { FavoriteTeam } from '../../preferences/favoritesStore';
import { DETAIL_BATCH_PAUSE_MS, favoriteDetailsCache, refreshFavoriteDetails } from './favoriteDetails';
import { favoriteGames, favoriteTeamKey, isFavoriteTeamEvent, orderFavoriteCards, todayGames, type FavoriteGames } from './favoriteRules';

const favorite = (id: string, leagueId: string | undefined, extra: Partial<FavoriteTeam> = {}): FavoriteTeam => ({
  id,
  name: `Team ${id}`,
  leagueId,
  needsLeagueResolution: leagueId === undefined,
  addedAt: Number(id),
  ...extra,
});

const game = (id: string, league: string, home: string, away: string, start: Date, status: SportsEvent['status'] = 'scheduled'): SportsEvent => ({
  id,
  title: `${away} at ${home}`,
  homeTeam: { id: home, name: `Team ${home}` },
  awayTeam: { id: away, name: `Team ${away}` },
  league: { id: league, name: league.toUpperCase(), sport: 'x' },
  startTime: start,
  status,
  channels: [],
});

// A local noon, so that "today" and "tomorrow" are the machine's own days.
const NOW = new Date(2026, 5, 20, 12, 0).getTime();
const at = (hours: number, minutes: number, dayOffset = 0) => new Date(2026, 5, 20 + dayOffset, hours, minutes);

describe('matching games to favourites', () => {
  it.each([
    ['an NFL favourite and an NBA game of the same team id', favorite('1', 'nfl'), game('g', 'nba', '1', '9', at(13, 0)), false],
    ['the same league, home side', favorite('1', 'NFL '), game('g', 'nfl', '1', '9', at(13, 0)), true],
    ['the same league, away side', favorite('1', 'nfl'), game('g', 'nfl', '9', '1', at(13, 0)), true],
    ['a favourite without a league', favorite('1', undefined), game('g', 'nfl', '1', '9', at(13, 0)), false],
    [
      'a game without a league of its own, told by its home team',
      favorite('1', 'nhl'),
      { ...game('g', '', '1', '9', at(13, 0)), homeTeam: { id: '1', name: 'x', leagueId: 'NHL' } },
      true,
    ],
  ])('%s', (_, fav, event, expected) => {
    expect(isFavoriteTeamEvent(event, fav)).toBe(expected);
  });

  it('keys a favourite by league and id, or by its name while no league is known', () => {
    expect(favoriteTeamKey(favorite('7', 'NBA'))).toBe('nba-7');
    expect(favoriteTeamKey({ ...favorite('7', undefined), name: 'Springfield Isotopes!' })).toBe('unknown-7-springfield-isotopes-');
    expect(favoriteTeamKey({ ...favorite('7', undefined), logo: 'https://x/i/teamlogos/nfl/500/kc.png' })).toBe('nfl-7');
  });
});

describe("today's games", () => {
  const listFor = (favorites: FavoriteTeam[], feed: SportsEvent[]) => {
    const games = new Map<FavoriteTeam, FavoriteGames>(favorites.map((f) => [f, favoriteGames(f, feed, null, NOW, isEventLive)]));
    return todayGames(favorites, games, NOW).map((entry) => entry.event.id);
  };

  it('lists a game between two favourites once', () => {
    const a = favorite('1', 'nba');
    const b = favorite('2', 'nba');
    expect(listFor([a, b], [game('derby', 'nba', '1', '2', at(20, 0))])).toEqual(['derby']);
  });

  it.each([
    ['23:30 today', at(23, 30), ['late']],
    ['00:30 tomorrow', at(0, 30, 1), []],
  ])('a next game at %s', (_, start, expected) => {
    expect(listFor([favorite('1', 'nba')], [game('late', 'nba', '1', '9', start)])).toEqual(expected);
  });

  it('takes a live game before a later one and falls back to the details next game', () => {
    const live = game('now', 'nba', '1', '9', at(11, 0), 'live');
    expect(listFor([favorite('1', 'nba')], [game('later', 'nba', '1', '8', at(21, 0)), live])).toEqual(['now']);
    const fromDetails = favoriteGames(favorite('3', 'nhl'), [], { id: '3', name: 'x', nextEvent: game('d', 'nhl', '3', '4', at(19, 0)) }, NOW, isEventLive);
    expect(fromDetails.next?.id).toBe('d');
  });
});

describe('card order', () => {
  it('puts pinned first, then live teams, otherwise the stored order', () => {
    const list = [favorite('1', 'nba'), favorite('2', 'nba'), favorite('3', 'nba', { isPinned: true }), favorite('4', 'nba')];
    const live = new Set(['2', '4']);
    expect(orderFavoriteCards(list, (f) => live.has(f.id)).map((f) => f.id)).toEqual(['3', '2', '4', '1']);
  });
});

describe('the details refresh', () => {
  const fake = useFakeSportsService(new Date(NOW), ['Date', 'setTimeout', 'clearTimeout']);
  afterEach(() => favoriteDetailsCache().clear());

  it('asks for 7 favourites in 3 batches 500 ms apart, and not again while fresh', async () => {
    fake.routeAll('site', { body: { team: { id: '1', displayName: 'A team' } } });
    const favorites = ['1', '2', '3', '4', '5', '6', '7'].map((id) => favorite(id, 'nba'));
    const teamAsks = () => fake.requestsTo('site').filter((url) => /\/teams\/\d+$/.test(url)).length;
    const shown: string[] = [];
    const done = refreshFavoriteDetails(favorites, () => false, (key) => shown.push(key), () => false);
    await until(() => teamAsks() === 3 && shown.length === 3, 'the first batch');
    await vi.advanceTimersByTimeAsync(DETAIL_BATCH_PAUSE_MS - 1);
    expect(teamAsks()).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => shown.length === 6, 'the second batch');
    expect(teamAsks()).toBe(6);
    await vi.advanceTimersByTimeAsync(DETAIL_BATCH_PAUSE_MS);
    await done;
    expect(teamAsks()).toBe(7);
    expect(shown).toEqual(favorites.map((f) => `nba-${f.id}`));

    await refreshFavoriteDetails(favorites, () => false, () => undefined, () => false);
    expect(teamAsks()).toBe(7);
    // A team playing live is due again after 30 seconds.
    vi.setSystemTime(NOW + 31_000);
    await refreshFavoriteDetails(favorites.slice(0, 1), () => true, () => undefined, () => false);
    expect(teamAsks()).toBe(8);
  });

  it('never asks for a favourite whose league is unknown, and stops between batches', async () => {
    fake.routeAll('site', { body: { team: { id: '1', displayName: 'A team' } } });
    const shown: string[] = [];
    let stop = false;
    const done = refreshFavoriteDetails(
      [favorite('1', undefined), favorite('2', 'nba'), favorite('3', 'nba'), favorite('4', 'nba')],
      () => false,
      (key) => shown.push(key),
      () => stop,
    );
    await until(() => shown.length === 3, 'the first batch');
    stop = true;
    await vi.advanceTimersByTimeAsync(DETAIL_BATCH_PAUSE_MS);
    await done;
    expect(fake.requestsTo('site').filter((url) => /\/teams\/\d+$/.test(url)).length).toBe(2);
    expect(shown[0]).toBe('unknown-1-team-1');
  });
});
