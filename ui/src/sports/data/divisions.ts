// The divisions of the four North American leagues, by the service's team
// abbreviations (with its alternative spellings) and team ids. One table
// serves the standings and the league's team columns; the names come out
// in their full form ("Atlantic Division", "AFC East").

type DivisionRow = readonly [division: string, abbreviations: readonly string[], teamIds: readonly string[]];

const ids = (...values: number[]) => values.map(String);

const TABLE: Readonly<Record<string, readonly DivisionRow[]>> = {
  nfl: [
    ['AFC East', ['BUF', 'MIA', 'NE', 'NYJ'], ids(2, 15, 17, 20)],
    ['AFC North', ['BAL', 'CIN', 'CLE', 'PIT'], ids(33, 4, 5, 23)],
    ['AFC South', ['HOU', 'IND', 'JAX', 'JAC', 'TEN'], ids(34, 11, 30, 10)],
    ['AFC West', ['DEN', 'KC', 'LV', 'LVR', 'LAC'], ids(7, 12, 13, 24)],
    ['NFC East', ['DAL', 'NYG', 'PHI', 'WAS', 'WSH'], ids(6, 19, 21, 28)],
    ['NFC North', ['CHI', 'DET', 'GB', 'MIN'], ids(3, 8, 9, 16)],
    ['NFC South', ['ATL', 'CAR', 'NO', 'TB'], ids(1, 29, 18, 27)],
    ['NFC West', ['ARI', 'LAR', 'SF', 'SEA'], ids(22, 14, 25, 26)],
  ],
  mlb: [
    ['AL East', ['BAL', 'BOS', 'NYY', 'TB', 'TOR'], ids(1, 2, 10, 30, 14)],
    ['AL Central', ['CHW', 'CWS', 'CLE', 'DET', 'KC', 'MIN'], ids(4, 5, 6, 7, 9)],
    ['AL West', ['ATH', 'OAK', 'HOU', 'LAA', 'SEA', 'TEX'], ids(11, 18, 3, 12, 13)],
    ['NL East', ['ATL', 'MIA', 'NYM', 'PHI', 'WSH', 'WAS'], ids(15, 28, 21, 22, 20)],
    ['NL Central', ['CHC', 'CIN', 'MIL', 'PIT', 'STL'], ids(16, 17, 8, 23, 24)],
    ['NL West', ['ARI', 'COL', 'LAD', 'SD', 'SF'], ids(29, 27, 19, 25, 26)],
  ],
  nba: [
    ['Atlantic', ['BOS', 'BKN', 'NJN', 'NY', 'NYK', 'PHI', 'TOR'], ids(2, 17, 18, 20, 28)],
    ['Central', ['CHI', 'CLE', 'DET', 'IND', 'MIL'], ids(4, 5, 8, 11, 15)],
    ['Southeast', ['ATL', 'CHA', 'CHH', 'MIA', 'ORL', 'WAS', 'WSH'], ids(1, 30, 14, 19, 27)],
    ['Northwest', ['DEN', 'MIN', 'OKC', 'POR', 'UTAH', 'UTA'], ids(7, 16, 25, 22, 26)],
    ['Pacific', ['GS', 'GSW', 'LAC', 'LAL', 'PHX', 'PHO', 'SAC'], ids(9, 12, 13, 21, 23)],
    ['Southwest', ['DAL', 'HOU', 'MEM', 'NO', 'NOP', 'SA', 'SAS'], ids(6, 10, 29, 3, 24)],
  ],
  nhl: [
    ['Atlantic', ['BOS', 'BUF', 'DET', 'FLA', 'MTL', 'MON', 'OTT', 'TB', 'TBL', 'TOR'], ids(1, 2, 5, 26, 10, 14, 20, 21)],
    ['Metropolitan', ['CAR', 'CBJ', 'NJ', 'NJD', 'NYI', 'NYR', 'PHI', 'PIT', 'WSH', 'WAS'], ids(7, 29, 11, 12, 13, 15, 16, 23)],
    ['Central', ['CHI', 'COL', 'DAL', 'MIN', 'NSH', 'STL', 'UTA', 'WPG'], ids(4, 17, 9, 30, 27, 19, 129764, 28)],
    ['Pacific', ['ANA', 'CGY', 'EDM', 'LA', 'LAK', 'SJ', 'SJS', 'SEA', 'VGK', 'VEG', 'VAN'], ids(25, 3, 6, 8, 18, 124292, 37, 22)],
  ],
};

const BARE_DIVISIONS = new Set(['pacific', 'atlantic', 'central', 'southeast', 'southwest', 'northwest', 'metropolitan']);

export const ALL_TEAMS = 'All Teams';

/**
 * A division name in its full form: a bare "Atlantic" (any case) reads
 * "Atlantic Division"; a blank name or "all teams" reads "All Teams".
 */
export function normalizeDivisionName(name: string | undefined): string {
  const trimmed = (name ?? '').trim();
  if (trimmed === '' || trimmed.toLowerCase() === 'all teams') return ALL_TEAMS;
  const lower = trimmed.toLowerCase();
  if (BARE_DIVISIONS.has(lower)) return `${lower[0].toUpperCase()}${lower.slice(1)} Division`;
  return trimmed;
}

interface LeagueDivisions {
  byId: Map<string, string>;
  byAbbreviation: Map<string, string>;
  order: string[];
}

const LEAGUES = new Map<string, LeagueDivisions>(
  Object.entries(TABLE).map(([league, rows]) => {
    const divisions: LeagueDivisions = { byId: new Map(), byAbbreviation: new Map(), order: [] };
    for (const [bare, abbreviations, teamIds] of rows) {
      const division = normalizeDivisionName(bare);
      divisions.order.push(division);
      for (const abbreviation of abbreviations) divisions.byAbbreviation.set(abbreviation, division);
      for (const id of teamIds) divisions.byId.set(id, division);
    }
    return [league, divisions];
  }),
);

export function hasDivisions(leagueKey: string): boolean {
  return LEAGUES.has(leagueKey);
}

/** The league's divisions in their order; empty for a league without them. */
export function divisionOrder(leagueKey: string): readonly string[] {
  return LEAGUES.get(leagueKey)?.order ?? [];
}

/** The order of division columns on a league's team board; names not listed come after. */
export const DIVISION_ORDER: readonly string[] = [
  'Atlantic Division', 'Central Division', 'Southeast Division', 'Northwest Division', 'Pacific Division',
  'Southwest Division', 'AFC East', 'AFC North', 'AFC South', 'AFC West', 'NFC East', 'NFC North', 'NFC South',
  'NFC West', 'AL East', 'AL Central', 'AL West', 'NL East', 'NL Central', 'NL West', 'Metropolitan Division',
];

export function divisionByTeamId(leagueKey: string, teamId: string | undefined): string | undefined {
  return teamId === undefined ? undefined : LEAGUES.get(leagueKey)?.byId.get(teamId);
}

export function divisionByAbbreviation(leagueKey: string, abbreviation: string | undefined): string | undefined {
  return abbreviation === undefined ? undefined : LEAGUES.get(leagueKey)?.byAbbreviation.get(abbreviation.toUpperCase());
}
