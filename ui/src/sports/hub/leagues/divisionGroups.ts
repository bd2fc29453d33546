// A league's teams in division columns. The service often leaves the
// division out of its team lists, so it is told from the team's own words
// first (a nickname names one division), then from the league's division
// table (abbreviation, then team id), then from the standing summary
// ("2nd in AFC East"); what is still unknown goes to "All Teams", last.
import {
  ALL_TEAMS,
  DIVISION_ORDER,
  divisionByAbbreviation,
  divisionByTeamId,
  normalizeDivisionName,
  type SportsTeam,
} from '../../data';

type KeywordRow = readonly [division: string, words: readonly string[]];

const KEYWORDS: Readonly<Record<string, readonly KeywordRow[]>> = {
  nhl: [
    ['Atlantic Division', ['bruins', 'sabres', 'red wings', 'panthers', 'canadiens', 'senators', 'lightning', 'maple leafs', 'leafs']],
    ['Metropolitan Division', ['hurricanes', 'blue jackets', 'devils', 'islanders', 'rangers', 'flyers', 'penguins', 'capitals']],
    ['Central Division', ['blackhawks', 'avalanche', 'stars', 'wild', 'predators', 'blues', 'utah', 'mammoth', 'jets']],
    ['Pacific Division', ['ducks', 'flames', 'oilers', 'kings', 'sharks', 'kraken', 'canucks', 'golden knights', 'knights']],
  ],
  mlb: [
    ['AL East', ['orioles', 'red sox', 'yankees', 'rays', 'blue jays']],
    ['AL Central', ['white sox', 'guardians', 'tigers', 'royals', 'twins']],
    ['AL West', ['astros', 'angels', 'athletics', "a's", 'mariners', 'rangers']],
    ['NL East', ['braves', 'marlins', 'mets', 'phillies', 'nationals']],
    ['NL Central', ['cubs', 'reds', 'brewers', 'pirates', 'cardinals']],
    ['NL West', ['diamondbacks', 'd-backs', 'rockies', 'dodgers', 'padres', 'giants']],
  ],
  nba: [
    ['Southeast Division', ['hawks', 'hornets', 'heat', 'magic', 'wizards']],
    // "nets" is checked on its own below: as a bare substring it would also hit "hornets".
    ['Atlantic Division', ['celtics', 'brooklyn', 'knicks', '76ers', 'raptors']],
    ['Central Division', ['bulls', 'cavaliers', 'pistons', 'pacers', 'bucks']],
    ['Northwest Division', ['nuggets', 'timberwolves', 'thunder', 'trail blazers', 'blazers', 'jazz']],
    ['Pacific Division', ['warriors', 'clippers', 'lakers', 'suns', 'kings']],
    ['Southwest Division', ['mavericks', 'rockets', 'grizzlies', 'pelicans', 'spurs']],
  ],
  nfl: [
    ['AFC East', ['bills', 'dolphins', 'patriots', 'jets']],
    ['AFC North', ['ravens', 'bengals', 'browns', 'steelers']],
    ['AFC South', ['texans', 'colts', 'jaguars', 'titans']],
    ['AFC West', ['broncos', 'chiefs', 'raiders', 'chargers']],
    ['NFC East', ['cowboys', 'giants', 'eagles', 'commanders']],
    ['NFC North', ['bears', 'lions', 'packers', 'vikings']],
    ['NFC South', ['falcons', 'panthers', 'saints', 'buccaneers', 'bucs']],
    ['NFC West', ['cardinals', 'rams', '49ers', 'seahawks']],
  ],
};

function byKeywords(team: SportsTeam, league: string): string | undefined {
  const rows = KEYWORDS[league];
  if (rows === undefined) return undefined;
  const text = [team.location, team.name, team.shortName].filter(Boolean).join(' ').toLowerCase();
  for (const [division, words] of rows) {
    if (words.some((word) => text.includes(word))) return division;
    if (league === 'nba' && division === 'Atlantic Division' && !text.includes('hornets') && /\bnets\b/.test(text)) return division;
  }
  return undefined;
}

/** "2nd in AFC East" gives "AFC East": the words after the last "in". */
export function divisionFromSummary(summary: string | undefined): string | undefined {
  if (summary === undefined) return undefined;
  const match = /\bin\s+([A-Za-z0-9 ]+)$/.exec(summary.trim());
  const words = match?.[1].trim();
  return words === undefined || words === '' ? undefined : words;
}

export function teamDivision(team: SportsTeam, league: string): string {
  const found =
    byKeywords(team, league) ??
    divisionByAbbreviation(league, team.abbreviation ?? team.shortName) ??
    divisionByTeamId(league, team.id) ??
    divisionFromSummary(team.standingSummary);
  return normalizeDivisionName(found);
}

export interface DivisionGroup {
  division: string;
  teams: SportsTeam[];
}

/** Teams by division, in the teams' order; divisions in the board's order, unknown ones after by name, "All Teams" last. */
export function groupTeamsByDivision(teams: readonly SportsTeam[], league: string): DivisionGroup[] {
  const groups = new Map<string, SportsTeam[]>();
  for (const team of teams) {
    const division = teamDivision(team, league);
    const list = groups.get(division) ?? [];
    list.push(team);
    groups.set(division, list);
  }
  const rank = (name: string) => {
    if (name === ALL_TEAMS) return Number.MAX_SAFE_INTEGER;
    const index = DIVISION_ORDER.indexOf(name);
    return index === -1 ? DIVISION_ORDER.length : index;
  };
  return [...groups]
    .map(([division, list]) => ({ division, teams: list }))
    .sort((a, b) => rank(a.division) - rank(b.division) || a.division.localeCompare(b.division));
}
