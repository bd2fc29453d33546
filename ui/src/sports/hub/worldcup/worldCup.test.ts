import { describe, expect, it } from 'vitest';
import type { SportsEvent } from '../../data';
import { useFakeSportsService } from '../../__fixtures__/fakeSportsService';
import {
  bracketColumns,
  countdownText,
  fetchWorldCup,
  filterMatches,
  matchDates,
  overviewOf,
  progressPercent,
  stageName,
  teamsByGroup,
  winnerSide,
  type WorldCupEvent,
} from './worldCupRules';

const match = (id: string, slug: string | undefined, start: string, status: SportsEvent['status'] = 'scheduled', scores: [number, number] = [0, 0]): WorldCupEvent => ({
  id,
  title: id,
  homeTeam: { id: `${id}h`, name: 'Home' },
  awayTeam: { id: `${id}a`, name: 'Away' },
  league: { id: 'soccer-fifa.world', name: 'FIFA World Cup', sport: 'soccer' },
  startTime: new Date(start),
  status,
  homeScore: scores[0],
  awayScore: scores[1],
  channels: [],
  ...(slug === undefined ? {} : { seasonSlug: slug }),
});

const EVENTS = [
  match('g1', undefined, '2026-06-11T19:00Z', 'finished', [2, 1]),
  match('g2', 'group-stage', '2026-06-12T02:00Z', 'finished', [1, 1]),
  match('r32', 'round-of-32', '2026-06-28T18:00Z'),
  match('third', '3rd-place-match', '2026-07-18T20:00Z'),
  match('final', 'final', '2026-07-19T19:00Z'),
  match('sf', 'semifinals', '2026-07-14T19:00Z'),
];

describe('the World Cup rules', () => {
  it.each([
    [((24 + 5) * 60 + 10) * 60_000, '1d 5h'],
    [(3 * 60 + 20) * 60_000, '3h 20m'],
    [59_000, '0h 0m'],
    [0, null],
  ])('a match %d ms away counts down as %s', (left, expected) => {
    const now = Date.UTC(2026, 5, 1);
    expect(countdownText(new Date(now + left), now)).toBe(expected);
  });

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [104, 104, 100],
  ])('%d of %d finished is %d %%', (finished, total, expected) => {
    expect(progressPercent(finished, total)).toBe(expected);
  });

  it('filters Finals to the final alone, while the bracket column holds both', () => {
    expect(filterMatches(EVENTS, 'final', 'all').map((e) => e.id)).toEqual(['final']);
    expect(filterMatches(EVENTS, 'group', 'all').map((e) => e.id)).toEqual(['g1', 'g2']);
    expect(filterMatches(EVENTS, 'knockout', '2026-07-19').map((e) => e.id)).toEqual(['final']);
    expect(bracketColumns(EVENTS).map((c) => [c.key, c.matches.map((e) => e.id)])).toEqual([
      ['sports:roundOf32', ['r32']],
      ['sports:semifinals', ['sf']],
      ['sports:finals', ['third', 'final']],
    ]);
  });

  it('takes match dates in UTC and names stages', () => {
    expect(matchDates(EVENTS).slice(0, 2)).toEqual(['2026-06-11', '2026-06-12']);
    expect(stageName(undefined)).toEqual({ key: 'sports:groupStage' });
    expect(stageName('3rd-place-match')).toEqual({ key: 'sports:thirdPlaceMatch' });
    expect(stageName('play-off-round')).toEqual({ text: 'play off round' });
  });

  it('sums up the tournament and marks only a strictly higher score as winner', () => {
    const overview = overviewOf(EVENTS);
    expect([overview.total, overview.finished, overview.next?.id]).toEqual([6, 2, 'r32']);
    expect(overview.recent.map((e) => e.id)).toEqual(['g2', 'g1']);
    expect([winnerSide(EVENTS[0]), winnerSide(EVENTS[1]), winnerSide(EVENTS[2])]).toEqual(['home', null, null]);
  });
});

describe('the World Cup requests', () => {
  const fake = useFakeSportsService();

  it('asks the three lists at once and reads groups, ranks and teams', async () => {
    const stat = (name: string, value: number) => ({ name, value });
    fake.route('site', '/apis/site/v2/sports/soccer/fifa.world/scoreboard?dates=20260611-20260720&limit=200', {
      body: { events: [{ id: 'm1', date: '2026-06-11T19:00Z', season: { slug: 'group-stage' }, status: { type: { state: 'pre' } }, competitions: [{ competitors: [] }] }] },
    });
    fake.route('site', '/apis/v2/sports/soccer/fifa.world/standings', {
      body: {
        children: [
          {
            name: 'Group A',
            standings: {
              entries: [
                { team: { id: '2', displayName: 'Second' }, stats: [stat('rank', 2), stat('points', 3)] },
                { team: { id: '1', displayName: 'First', logos: [{ href: 'http://127.0.0.1/1.png' }] }, stats: [stat('rank', 1), stat('pointDifferential', 4)] },
              ],
            },
          },
        ],
      },
    });
    fake.route('site', '/apis/site/v2/sports/soccer/fifa.world/teams?limit=100', {
      body: { sports: [{ leagues: [{ teams: [{ team: { id: '1', displayName: 'First' } }, { team: { id: '9', displayName: 'Late' } }] }] }] },
    });
    const data = await fetchWorldCup();
    expect(data.events.map((e) => [e.id, e.seasonSlug])).toEqual([['m1', 'group-stage']]);
    expect(data.groups[0].rows.map((r) => [r.name, r.rank, r.gd, r.pts, r.w])).toEqual([
      ['First', 1, 4, 0, 0],
      ['Second', 2, 0, 3, 0],
    ]);
    expect(data.groups[0].rows[1].logo).toBe(`${fake.bases.logos}/i/teamlogos/soccer/500/2.png`);
    expect(teamsByGroup(data.teams, data.groups, 'Unassigned').map((g) => [g.name, g.teams.map((t) => t.id)])).toEqual([
      ['Group A', ['1']],
      ['Unassigned', ['9']],
    ]);
  });

  it('reads a missing answer as an empty list', async () => {
    const data = await fetchWorldCup();
    expect(data).toEqual({ events: [], groups: [], teams: [] });
  });
});
