// Team lists, standings and game summaries against the fake sports service.
import { describe, expect, it } from 'vitest';
import { fixture, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { divisionByAbbreviation, divisionByTeamId, normalizeDivisionName } from './divisions';
import { fetchGameDetails } from './gameDetails';
import { obj } from './json';
import { fetchLeagueTeams, TEAMS_CACHE_PREFIX } from './leagueTeams';
import { fetchStandings, groupStandingsByDivision } from './standings';

const NOW = new Date('2026-03-14T15:00:00Z');
const DAY = 24 * 3_600_000;
const fake = useFakeSportsService(NOW);

describe('league teams', () => {
  const AFL_TEAMS = '/apis/site/v2/sports/australian-football/afl/teams';
  const stored = (teams: { id: string }[], age: number) =>
    localStorage.setItem(`${TEAMS_CACHE_PREFIX}afl`, JSON.stringify({ data: teams, timestamp: NOW.getTime() - age }));
  const clubs = (count: number) => Array.from({ length: count }, (_, n) => ({ id: String(n + 1), name: `Club ${n + 1}` }));

  it.each([
    ['19 teams', clubs(19), 0],
    ['a team with id 19', [...clubs(17), { id: '19', name: 'Draft Pool' }], 0],
    ['a list 7 days old', clubs(18), 7 * DAY],
  ])('discards a kept afl list with %s and asks again, without the non-club', async (_, kept, age) => {
    stored(kept, age);
    fake.route('site', AFL_TEAMS, { body: fixture('teams_afl.json') });
    const teams = await fetchLeagueTeams('afl');
    expect(fake.requestsTo('site')).toEqual([AFL_TEAMS]);
    expect(teams).toHaveLength(18);
    expect(teams.some((team) => team.id === '19')).toBe(false);
    expect(teams[0]).toMatchObject({ id: '1', name: 'Fremantle', shortName: 'FRE', leagueId: 'afl', color: '1a2b3c' });
    const rewritten = obj(JSON.parse(localStorage.getItem(`${TEAMS_CACHE_PREFIX}afl`) ?? '{}'));
    expect(rewritten.timestamp).toBe(NOW.getTime());
    expect(rewritten.data).toHaveLength(18);
  });

  it('answers a fresh kept list without a request, and an empty answer keeps nothing', async () => {
    stored(clubs(18), DAY);
    expect((await fetchLeagueTeams('afl')).map((team) => team.leagueId)).toEqual(Array(18).fill('afl'));
    expect(fake.received).toHaveLength(0);

    fake.route('site', '/apis/site/v2/sports/hockey/nhl/teams', { body: { sports: [] } });
    expect(await fetchLeagueTeams('nhl')).toEqual([]);
    expect(localStorage.getItem(`${TEAMS_CACHE_PREFIX}nhl`)).toBeNull();
  });
});

describe('standings', () => {
  const STANDINGS = (sport: string, league: string) => `/apis/v2/sports/${sport}/${league}/standings`;

  it('orders rows without a rank by win share and numbers them; reads streaks, games behind and divisions', async () => {
    fake.route('site', STANDINGS('basketball', 'nba'), { body: fixture('standings_nba.json') });
    const groups = await fetchStandings('nba');
    expect(groups.map((group) => group.name)).toEqual(['Eastern Conference', 'Western Conference']);
    expect(groups[0].teams.map((row) => [row.rank, row.shortName, row.winPercent, row.streak, row.gamesBehind])).toEqual([
      [1, 'BOS', '80.0', 'W3', undefined],
      [2, 'CLE', '70.0', undefined, '5'],
      [3, 'BKN', '40.0', 'L2', undefined],
      [4, 'EXP', '0.0', undefined, undefined],
    ]);
    expect(groups[0].teams.find((row) => row.name === 'Brooklyn Nets')?.division).toBe('Atlantic Division');
    // A team the table does not know takes its conference's name.
    expect(groups[0].teams.find((row) => row.id === '999')?.division).toBe('Eastern Conference');
  });

  it('orders ranked rows by rank with rank 0 last', async () => {
    fake.route('site', STANDINGS('rugby', '267979'), { body: fixture('standings_ranked.json') });
    const [ladder] = await fetchStandings('rugby-267979');
    expect(ladder).toMatchObject({ name: 'Premiership', isConference: false });
    expect(ladder.teams.map((row) => [row.rank, row.name])).toEqual([
      [1, 'Top Side'],
      [2, 'Second Side'],
      [0, 'Unranked Side'],
    ]);
  });

  it('regroups by division in the league order, Brooklyn Nets in "Atlantic Division"', async () => {
    fake.route('site', STANDINGS('basketball', 'nba'), { body: fixture('standings_nba.json') });
    const divisions = groupStandingsByDivision('nba', await fetchStandings('nba'));
    expect(divisions.map((group) => [group.name, group.teams.map((row) => `${row.rank} ${row.shortName}`)])).toEqual([
      ['Atlantic Division', ['1 BOS', '2 BKN']],
      ['Central Division', ['1 CLE']],
      ['Northwest Division', ['1 DEN']],
      ['Eastern Conference', ['1 EXP']],
    ]);
    expect(divisions.every((group) => !group.isConference)).toBe(true);
    // A league without divisions keeps its groups.
    const ladder = [{ name: 'Ladder', isConference: false, teams: [] }];
    expect(groupStandingsByDivision('afl', ladder)).toEqual(ladder);
  });

  it('answers no groups when the service fails', async () => {
    fake.route('site', STANDINGS('basketball', 'nba'), { status: 503, body: {} });
    expect(await fetchStandings('nba')).toEqual([]);
  });
});

describe('game details', () => {
  const SUMMARY = '/apis/site/v2/sports/soccer/eng.1/summary?event=8001';
  const full = obj(fixture('summary_sources.json'));
  const without = (...keys: string[]) => Object.fromEntries(Object.entries(full).filter(([key]) => !keys.includes(key)));

  it('reads the header, the place, the people and both sides', async () => {
    fake.route('site', SUMMARY, { body: full });
    const game = await fetchGameDetails('8001', 'soccer-eng.1');
    expect(game).toMatchObject({
      id: '8001',
      status: 'finished',
      statusDetail: 'Final',
      venue: { name: 'Harbour Ground', city: 'Portside' },
      attendance: 23011,
      officials: ['R. Judge'],
      broadcasts: ['Court One', 'Replay+'],
      homeTeam: { id: '10', name: 'Harbour FC', shortName: 'HAR', score: 3, record: '12-3-4' },
      awayTeam: { id: '20', name: 'Ridge United', shortName: '', score: 0, record: '8-8-3' },
    });
    expect(game?.date.toISOString()).toBe('2026-03-14T13:00:00.000Z');
  });

  it.each([
    [
      'its own scoring plays (a repeat dropped)',
      [],
      [
        ['s1', 'Q1', '10:00', 3, 0, 'Field Goal', '10'],
        ['s2', 'Q2', '3:30', 3, 7, 'Passing Touchdown', '20'],
      ],
    ],
    [
      'the play-by-play',
      ['scoringPlays'],
      [
        ['p1', '1st Quarter', '', 6, 0, 'Goal', undefined],
        ['p2', '1st Quarter', '', 6, 1, 'Behind', undefined],
        ['p5', '', '', 7, 1, '+1 pts', undefined],
      ],
    ],
    ['the drives', ['scoringPlays', 'plays'], [['d1', 'Q2', '', 7, 0, 'Touchdown', '10']]],
    [
      'the key events',
      ['scoringPlays', 'plays', 'drives'],
      [
        ['k1', 'Half', "23'", 0, 1, 'Goal', '20'],
        ['k3', '2nd Half', '', 1, 1, 'Goal', undefined],
      ],
    ],
  ])('takes the scoring plays from %s', async (_, dropped, expected) => {
    fake.route('site', SUMMARY, { body: without(...dropped) });
    const game = await fetchGameDetails('8001', 'soccer-eng.1');
    expect(
      game?.scoringPlays.map((play) => [play.id, play.period, play.clock, play.homeScore, play.awayScore, play.scoringType, play.teamId]),
    ).toEqual(expected);
  });

  it('reads a rushed behind as such, and a game without header as none', async () => {
    fake.route('site', SUMMARY, { body: without('scoringPlays') });
    const game = await fetchGameDetails('8001', 'soccer-eng.1');
    expect(game?.scoringPlays[1].text).toBe('Rushed Behind');
    fake.route('site', '/apis/site/v2/sports/soccer/eng.1/summary?event=8002', { body: { boxscore: {} } });
    expect(await fetchGameDetails('8002', 'soccer-eng.1')).toBeNull();
  });

  it('reads line-ups, a roster with stats and the rugby match events', async () => {
    fake.route('site', '/apis/site/v2/sports/rugby/180659/summary?event=6001', { body: fixture('summary_rugby.json') });
    const game = await fetchGameDetails('6001', 'rugby-180659');
    expect(game?.homeTeam.playerStats.map((group) => [group.name, group.text, group.athletes.map((a) => a.name)])).toEqual([
      ['starting-xv', 'Starting XV', ['(C) [FH] Ari Kerr']],
      ['substitutes', 'Substitutes', ['Ben Muir']],
    ]);
    const [starters, subs] = game?.awayTeam.playerStats ?? [];
    expect(starters).toMatchObject({
      name: 'starters',
      text: 'Starting Lineup — 4-3-3',
      labels: ['G', 'SV', 'Zeta'],
      descriptions: ['Goals', 'Saves', 'Zeta'],
      athletes: [{ name: '[Go] Cole Ash', stats: ['-', '4', 'z'] }],
    });
    expect(subs).toMatchObject({ name: 'subs', athletes: [{ name: 'Dev Roe', stats: ['1', '-', '-'] }] });
    expect(game?.matchEvents.map((event) => [event.type, event.period, event.clock, event.text, event.isScoring, event.id])).toEqual([
      ['Try', '1st Half', "12'", 'Try — A. Kerr', true, 'x1'],
      ['Yellow Card', 'Half 3', '', 'Yellow Card — Bo Tane, C. Lyle', false, '2'],
      ['penalty goal', 'Extra Time', '', 'penalty goal', true, '3'],
    ]);
  });
});

describe('the division table', () => {
  it.each([
    ['nba', '17', undefined, 'Atlantic Division'],
    ['nba', undefined, 'gsw', 'Pacific Division'],
    ['nhl', '129764', undefined, 'Central Division'],
    ['nhl', undefined, 'VEG', 'Pacific Division'],
    ['nfl', undefined, 'JAC', 'AFC South'],
    ['mlb', '1', undefined, 'AL East'],
    ['afl', '1', 'FRE', undefined],
  ])('finds %s team %s / %s in %s', (league, id, abbreviation, division) => {
    expect(divisionByTeamId(league, id) ?? divisionByAbbreviation(league, abbreviation)).toBe(division);
  });

  it.each([
    ['pacific', 'Pacific Division'],
    ['METROPOLITAN', 'Metropolitan Division'],
    ['  ', 'All Teams'],
    ['all TEAMS', 'All Teams'],
    ['AFC East', 'AFC East'],
  ])('names the division %j in full as %j', (name, full) => {
    expect(normalizeDivisionName(name)).toBe(full);
  });
});
