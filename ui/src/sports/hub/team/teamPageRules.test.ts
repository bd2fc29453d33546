// The team page's rules: league names from the league table, results from
// the team's side, the series pill and the injury badge.
import { describe, expect, it } from 'vitest';
import type { SportsEvent, SportsSeries } from '../../data';
import { athleteInitials, gameResult, injuryTone, seriesPill, teamPageLeagueName } from './teamPageRules';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const game = (id: string, home: string, away: string, homeScore?: number, awayScore?: number, start = NOW - 86_400_000): SportsEvent => ({
  id,
  title: `${away} at ${home}`,
  homeTeam: { id: home, name: home },
  awayTeam: { id: away, name: away },
  league: { id: 'mlb', name: 'MLB', sport: 'baseball' },
  startTime: new Date(start),
  status: homeScore === undefined ? 'scheduled' : 'finished',
  homeScore,
  awayScore,
  channels: [],
});
const series = (events: SportsEvent[], wins: number, losses: number, draws = 0): SportsSeries => ({
  id: 's', opponent: { id: 'o', name: 'O' }, isHome: true, events, startDate: events[0].startTime, endDate: events[events.length - 1].startTime, wins, losses, draws,
});

describe('the league name of the breadcrumb', () => {
  it.each([
    ['soccer-eng.1', 'Premier League'],
    ['college-football', 'NCAAF'],
    ['soccer-uefa.europa.conf', 'Conference League'],
    ['nba', 'NBA'],
    ['xfl', 'XFL'],
    ['', 'SPORTS'],
  ])('%s reads %s', (league, name) => {
    expect(teamPageLeagueName(league)).toBe(name);
  });
});

describe('a game result from the team side', () => {
  it.each([
    ['a home win', game('1', 't', 'o', 5, 3), { own: 5, theirs: 3, outcome: 'win', letter: 'W' }],
    ['an away loss', game('2', 'o', 't', 5, 3), { own: 3, theirs: 5, outcome: 'loss', letter: 'L' }],
    ['a draw', game('3', 'o', 't', 1, 1), { own: 1, theirs: 1, outcome: 'draw', letter: 'T' }],
    ['no score yet', game('4', 't', 'o'), null],
    ['a game still to start', game('5', 't', 'o', 0, 0, NOW + 3_600_000), null],
  ])('%s', (_name, event, expected) => {
    expect(gameResult(event, 't', NOW)).toEqual(expected);
  });
});

describe('the series pill', () => {
  const three = [game('1', 't', 'o', 4, 2), game('2', 't', 'o', 1, 3), game('3', 't', 'o', 6, 5)];
  it.each([
    ['won 2-1', series(three, 2, 1), { text: '2-1', outcome: 'win' }],
    ['lost 1-2', series(three, 1, 2), { text: '1-2', outcome: 'loss' }],
    ['with a draw', series(three, 1, 1, 1), { text: '1-1-1', outcome: 'draw' }],
    ['one game unplayed', series([...three.slice(0, 2), game('3', 't', 'o')], 1, 1), null],
  ])('%s', (_name, given, expected) => {
    expect(seriesPill(given)).toEqual(expected);
  });
});

describe('the injury badge and initials', () => {
  it.each([
    ['Out', 'out'],
    ['Injured Reserve (IR)', 'out'],
    ['10-Day Disabled List', 'out'],
    ['Questionable', 'questionable'],
    ['Day-To-Day', 'questionable'],
    ['Probable', 'probable'],
    [undefined, 'probable'],
  ])('%s is %s', (status, tone) => {
    expect(injuryTone(status)).toBe(tone);
  });

  it.each([
    ['LeBron Raymone James', 'LR'],
    ['Pelé', 'P'],
    ['Athlete', '?'],
    ['  ', '?'],
  ])('%s gives %s', (name, initials) => {
    expect(athleteInitials(name)).toBe(initials);
  });
});
