// The leagues tab's plain rules: the rail of sports, their names and
// colours, the team search and a team's placeholder colour.
import { INDIVIDUAL_SPORT_LEAGUES, SPORT_CATEGORY_NAMES, type SportsTeam } from '../../data';

export interface LeagueEntry {
  id: string;
  name: string;
  sport: string;
}

const RAIL_FIRST = ['football', 'basketball', 'baseball', 'hockey', 'soccer'];

export function sportDisplayName(sport: string): string {
  return SPORT_CATEGORY_NAMES[sport] ?? (sport === '' ? sport : `${sport[0].toUpperCase()}${sport.slice(1)}`);
}

const GRADIENT_STOPS: Readonly<Record<string, readonly [string, string]>> = {
  football: ['27, 77, 62', '15, 42, 32'],
  basketball: ['234, 88, 12', '154, 52, 18'],
  baseball: ['244, 63, 94', '190, 18, 60'],
  hockey: ['2, 132, 199', '3, 105, 161'],
  soccer: ['22, 163, 74', '21, 128, 61'],
  mma: ['220, 38, 38', '153, 27, 27'],
  golf: ['5, 150, 105', '6, 95, 70'],
  tennis: ['101, 163, 13', '77, 124, 15'],
  racing: ['71, 85, 105', '30, 41, 59'],
  rugby: ['194, 65, 12', '124, 45, 18'],
  'rugby-league': ['234, 88, 12', '154, 52, 18'],
  'australian-football': ['185, 28, 28', '30, 58, 138'],
};

export function sportGradient(sport: string): string {
  const stops = GRADIENT_STOPS[sport];
  if (stops === undefined) return 'linear-gradient(135deg, #818cf8, #3730a3)';
  return `linear-gradient(135deg, rgba(${stops[0]}, 0.95), rgba(${stops[1]}, 0.95))`;
}

/** The sports of the leagues: the five big ones first, then the others as first seen; each with its league count. */
export function sportRail(leagues: readonly LeagueEntry[]): { sport: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const league of leagues) counts.set(league.sport, (counts.get(league.sport) ?? 0) + 1);
  const seen = [...counts.keys()];
  const ordered = [...RAIL_FIRST.filter((sport) => counts.has(sport)), ...seen.filter((sport) => !RAIL_FIRST.includes(sport))];
  return ordered.map((sport) => ({ sport, count: counts.get(sport) ?? 0 }));
}

/** The sport shown: the user's pick while it has leagues, else the first league's ("football" for none). */
export function shownSport(leagues: readonly LeagueEntry[], picked: string | null): string {
  if (picked !== null && leagues.some((league) => league.sport === picked)) return picked;
  return leagues[0]?.sport || 'football';
}

export const isIndividualSport = (league: string) => INDIVIDUAL_SPORT_LEAGUES.includes(league);

/** Teams whose name, short name, abbreviation or location holds the text, case aside. */
export function searchTeams(teams: readonly SportsTeam[], text: string): SportsTeam[] {
  const wanted = text.trim().toLowerCase();
  if (wanted === '') return [...teams];
  return teams.filter((team) =>
    [team.name, team.shortName, team.abbreviation, team.location].some((field) => (field ?? '').toLowerCase().includes(wanted)),
  );
}

/** A service colour ("1d428a" or "#1d428a") as a CSS colour, else the fallback (bare hex). */
export function serviceColour(value: string | undefined, fallback: string): string {
  const bare = (value ?? '').replace(/^#/, '').trim();
  return `#${bare === '' ? fallback : bare}`;
}

export const teamColour = (team: Pick<SportsTeam, 'color'>) => serviceColour(team.color, '6366f1');

/** The placeholder's letters: the abbreviation, else the name's first three, upper-cased. */
export function teamLetters(team: { abbreviation?: string; name: string }): string {
  return (team.abbreviation || team.name.slice(0, 3)).toUpperCase();
}
