// A team's pages against the fake sports service: details, depth chart,
// injuries, leaders and schedule, and the league logos.
import { describe, expect, it, vi } from 'vitest';
import { fixture, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { clearResponseCache } from './espnFetch';
import { groupIntoSeries, isSeries } from './eventHelpers';
import { clearSportsCaches, fetchLeagueLogos, LOGOS_CACHE_KEY, TEAMS_CACHE_PREFIX } from './leagueTeams';
import { fetchTeamSchedule, fetchUpcomingEvents } from './scoreboards';
import { fetchDepthChart, fetchTeamDetails, fetchTeamInjuries, fetchTeamLeaders } from './teamRequests';
import { normalizeEvent } from './normalizeEvent';
import type { SportsEvent } from './types';

const normalize = (raw: object) => normalizeEvent(raw, 'nba');

const NOW = new Date('2026-03-14T15:00:00Z');
const NETS = '/apis/site/v2/sports/basketball/nba/teams/17';
const fake = useFakeSportsService(NOW);

describe('team requests', () => {
  it('reads the team with its record, next game and a roster without repeats or id-less entries', async () => {
    fake.route('site', `${NETS}?enable=roster`, { body: fixture('team_nba.json') });
    const team = await fetchTeamDetails('17', 'nba');
    expect(team).toMatchObject({
      id: '17',
      name: 'Brooklyn Nets',
      shortName: 'Nets',
      logo: 'https://logos.test/bkn.png',
      record: { overall: '20-30', home: '12-13', away: '8-17', wins: 20, losses: 30, winPercent: 0.4, pointDifferential: -55 },
      nextEvent: { id: '9100', status: 'scheduled' },
    });
    expect(team?.record).not.toHaveProperty('ties');
    expect(team?.athletes?.map((a) => [a.id, a.name, a.position, a.experience])).toEqual([
      ['3101', 'Cam Ford', 'Guard', '3rd Season'],
      ['3102', 'Dee Park', 'Center', undefined],
    ]);
    // A next game that has already started is not "next".
    vi.setSystemTime(new Date('2026-03-15T01:00:00Z'));
    clearResponseCache();
    expect((await fetchTeamDetails('17', 'nba'))?.nextEvent).toBeUndefined();
  });

  it('lists one injury per athlete and injury, with the fallbacks for a sparse one', async () => {
    fake.route('site', `${NETS}?enable=roster`, { body: fixture('team_nba.json') });
    expect(await fetchTeamInjuries('17', 'nba')).toEqual([
      expect.objectContaining({
        id: 'i1', athleteId: '3101', athleteName: 'Cam Ford', position: 'G', status: 'Out',
        comment: 'Ankle sprain, out two weeks.', returnDate: '2026-03-24', location: 'Leg', type: 'Ankle',
      }),
      expect.objectContaining({ id: '3102-inj', athleteName: 'Dee Park', position: 'Center', status: 'Injured', comment: 'Rest' }),
    ]);
  });

  it('classifies and orders depth charts, dropping the empty one', async () => {
    fake.route('site', '/apis/site/v2/sports/football/nfl/teams/6/depthcharts', { body: fixture('depthchart_nfl.json') });
    const charts = await fetchDepthChart('6', 'nfl');
    expect(charts.map((chart) => chart.name)).toEqual(['Offense', 'Defense', 'Special Teams']);
    expect(charts[0].positions[0]).toMatchObject({ name: 'qb', displayName: 'QB', abbreviation: 'QB' });
    expect(charts[1].positions[0].athletes).toEqual([
      expect.objectContaining({ id: 'l1', name: 'Lin Moss', jersey: '55', rank: 1, position: 'OLB' }),
      expect.objectContaining({ id: 'pos-1', name: 'Unsigned Backup', rank: 2 }),
    ]);
  });

  it('names leaders from the roster, asks for an athlete it lacks, and falls back to last season', async () => {
    const leaders = (year: number) => `/v2/sports/basketball/leagues/nba/seasons/${year}/types/2/teams/17/leaders`;
    fake
      .route('site', `${NETS}?enable=roster`, { body: fixture('team_nba.json') })
      .route('core', leaders(2026), { body: { categories: [] } })
      .route('core', leaders(2025), { body: fixture('leaders_core.json') })
      .route('site', '/apis/common/v3/sports/basketball/nba/athletes/3109', { body: fixture('athlete_3109.json') });
    const categories = await fetchTeamLeaders('17', 'nba');
    expect(categories).toHaveLength(1);
    expect(categories[0].leaders).toEqual([
      expect.objectContaining({ athleteId: '3101', name: 'Cam Ford', jersey: '1', position: 'G', valueDisplay: '24.1', statName: 'PTS' }),
      expect.objectContaining({ athleteId: '3109', name: 'Traded In', jersey: '9', position: 'F', valueDisplay: '11' }),
    ]);
    expect(fake.requestsTo('core')).toEqual([leaders(2026), leaders(2025)]);
  });
});

describe('schedules', () => {
  const at = (iso: string, status: SportsEvent['status'], home: string, away: string, scores?: [number, number]) => ({
    id: iso,
    date: iso,
    status: { type: { state: { scheduled: 'pre', live: 'in', finished: 'post' }[status] } },
    competitions: [
      {
        competitors: [
          { homeAway: 'home', score: scores?.[0], team: { id: home, displayName: home } },
          { homeAway: 'away', score: scores?.[1], team: { id: away, displayName: away } },
        ],
      },
    ],
  });

  it('splits a team schedule into games to come and games played, latest first', async () => {
    fake.route('site', '/apis/site/v2/sports/basketball/nba/teams/17/schedule', {
      body: {
        events: [
          at('2026-03-10T00:00:00Z', 'finished', '17', '2'),
          at('2026-03-12T00:00:00Z', 'finished', '5', '17'),
          at('2026-03-14T14:00:00Z', 'scheduled', '17', '8'),
          at('2026-03-16T00:00:00Z', 'scheduled', '17', '9'),
        ],
      },
    });
    const { upcoming, past } = await fetchTeamSchedule('17', 'nba');
    expect(upcoming.map((event) => event.id)).toEqual(['2026-03-16T00:00:00Z']);
    expect(past.map((event) => event.id)).toEqual(['2026-03-14T14:00:00Z', '2026-03-12T00:00:00Z', '2026-03-10T00:00:00Z']);
  });

  it('asks the UTC range of the coming days and keeps the scheduled games inside it, by start', async () => {
    fake.route('site', '/apis/site/v2/sports/hockey/nhl/scoreboard?dates=20260314-20260316', {
      body: {
        events: [
          at('2026-03-16T15:00:00Z', 'scheduled', '1', '2'),
          at('2026-03-16T15:00:01Z', 'scheduled', '3', '4'),
          at('2026-03-14T18:00:00Z', 'scheduled', '5', '6'),
          at('2026-03-14T14:00:00Z', 'scheduled', '7', '8'),
          at('2026-03-14T16:00:00Z', 'live', '9', '10'),
        ],
      },
    });
    const events = await fetchUpcomingEvents(2, ['nhl', 'curling']);
    expect(events.map((event) => event.id)).toEqual(['2026-03-14T18:00:00Z', '2026-03-16T15:00:00Z']);
  });

  it('groups back-to-back games against one opponent at one ground as a series with its tally', () => {
    const events = [
      at('2026-03-01T00:00:00Z', 'finished', '17', '2', [100, 90]),
      at('2026-03-02T00:00:00Z', 'finished', '17', '2', [80, 95]),
      at('2026-03-03T00:00:00Z', 'finished', '17', '2', [99, 99]),
      at('2026-03-05T00:00:00Z', 'finished', '2', '17', [70, 60]),
      at('2026-03-07T00:00:00Z', 'scheduled', '17', '8'),
    ].map((raw) => normalize(raw));
    const grouped = groupIntoSeries(events, '17');
    expect(grouped).toHaveLength(3);
    const [series, single] = grouped;
    expect(isSeries(series) && series).toMatchObject({
      id: 'series-2026-03-01T00:00:00Z-2026-03-03T00:00:00Z',
      opponent: { id: '2' },
      isHome: true,
      wins: 1,
      losses: 1,
      draws: 1,
    });
    expect(isSeries(single)).toBe(false);
  });
});

describe('league logos', () => {
  it('asks only leagues missing from page storage, prefers the dark logo, and keeps the map', async () => {
    localStorage.setItem(LOGOS_CACHE_KEY, JSON.stringify({ data: { nfl: 'https://logos.test/nfl.png' }, timestamp: 1 }));
    fake
      .route('core', '/v2/sports/basketball/leagues/nba', {
        body: { logos: [{ href: 'https://logos.test/nba.png', rel: ['full', 'default'] }, { href: 'https://logos.test/nba-dark.png', rel: ['full', 'dark'] }] },
      })
      .route('core', '/v2/sports/hockey/leagues/nhl', { body: { logos: [{ href: 'https://logos.test/nhl.png' }] } });
    const logos = await fetchLeagueLogos(['nfl', 'nba', 'nhl', 'curling']);
    expect(logos).toEqual({
      nfl: 'https://logos.test/nfl.png',
      nba: 'https://logos.test/nba-dark.png',
      nhl: 'https://logos.test/nhl.png',
    });
    expect(fake.requestsTo('core').sort()).toEqual(['/v2/sports/basketball/leagues/nba', '/v2/sports/hockey/leagues/nhl']);
    expect(JSON.parse(localStorage.getItem(LOGOS_CACHE_KEY) ?? '{}').data).toEqual(logos);
  });

  it('asks at most 6 leagues at a time', async () => {
    let open = 0;
    let most = 0;
    const original = window.fetchProxy!.fetch;
    window.fetchProxy!.fetch = async (...args) => {
      open += 1;
      most = Math.max(most, open);
      try {
        return await original(...args);
      } finally {
        open -= 1;
      }
    };
    await fetchLeagueLogos();
    expect(fake.requestsTo('core')).toHaveLength(45);
    expect(most).toBe(6);
  });

  it('clears only the sports caches from page storage', () => {
    for (const key of [LOGOS_CACHE_KEY, `${TEAMS_CACHE_PREFIX}nba`, 'sports_logo_x', 'favorites']) localStorage.setItem(key, '1');
    clearSportsCaches();
    expect(Object.keys(localStorage)).toEqual(['favorites']);
  });
});
