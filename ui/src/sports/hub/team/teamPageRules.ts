// What a team page shows, as plain rules: the league's name in the
// breadcrumb, a game's result from the team's side, a series pill, the
// injury badge, an athlete's initials.
import { leagueConfig, type RosterAthlete, type SportsEvent, type SportsSeries } from '../../data';

export const DEPTH_CHART_LEAGUES: readonly string[] = ['nfl', 'nba', 'mlb'];

/** The league's name from the league table; an unknown key upper-cased, none "SPORTS". */
export function teamPageLeagueName(league: string): string {
  if (league.trim() === '') return 'SPORTS';
  return leagueConfig(league)?.name ?? league.toUpperCase();
}

export type Outcome = 'win' | 'loss' | 'draw';
const LETTER: Record<Outcome, string> = { win: 'W', loss: 'L', draw: 'T' };

export interface GameResult {
  own: number;
  theirs: number;
  outcome: Outcome;
  letter: string;
}

const outcomeOf = (own: number, theirs: number): Outcome => (own > theirs ? 'win' : own < theirs ? 'loss' : 'draw');

/** The result from the team's side: only for a game that has started and has both scores. */
export function gameResult(event: SportsEvent, teamId: string, now = Date.now()): GameResult | null {
  if (event.startTime.getTime() >= now || event.homeScore === undefined || event.awayScore === undefined) return null;
  const home = event.homeTeam.id === teamId;
  const own = home ? event.homeScore : event.awayScore;
  const theirs = home ? event.awayScore : event.homeScore;
  const outcome = outcomeOf(own, theirs);
  return { own, theirs, outcome, letter: LETTER[outcome] };
}

export function isHomeGame(event: SportsEvent, teamId: string): boolean {
  return event.homeTeam.id === teamId;
}

export function opponentOf(event: SportsEvent, teamId: string) {
  return isHomeGame(event, teamId) ? event.awayTeam : event.homeTeam;
}

/** "2-1" (with "-draws" when any) once every game of the series has a result; none before. */
export function seriesPill(series: SportsSeries): { text: string; outcome: Outcome } | null {
  const { wins, losses, draws, events } = series;
  if (wins + losses + draws !== events.length) return null;
  const text = draws > 0 ? `${wins}-${losses}-${draws}` : `${wins}-${losses}`;
  return { text, outcome: wins > losses ? 'win' : losses > wins ? 'loss' : 'draw' };
}

export type InjuryTone = 'out' | 'questionable' | 'probable';

export function injuryTone(status: string | undefined): InjuryTone {
  const lower = (status ?? '').toLowerCase();
  if (['out', 'ir', 'disabled'].some((word) => lower.includes(word))) return 'out';
  if (['questionable', 'day-to-day'].some((word) => lower.includes(word))) return 'questionable';
  return 'probable';
}

/** Initials of the first two words; "?" for no name or the service's bare "Athlete". */
export function athleteInitials(name: string | undefined): string {
  const trimmed = (name ?? '').trim();
  if (trimmed === '' || trimmed === 'Athlete') return '?';
  return trimmed
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => word[0])
    .join('')
    .toUpperCase();
}

/** The roster without repeats (the first of each id), and its positions sorted. */
export function rosterOf(athletes: readonly RosterAthlete[] | undefined): { athletes: RosterAthlete[]; positions: string[] } {
  const seen = new Set<string>();
  const kept: RosterAthlete[] = [];
  for (const athlete of athletes ?? []) {
    if (seen.has(athlete.id)) continue;
    seen.add(athlete.id);
    kept.push(athlete);
  }
  const positions = [...new Set(kept.map((athlete) => athlete.position).filter((p) => p !== ''))].sort();
  return { athletes: kept, positions };
}

/** All games in start order: the full season view. */
export function allGamesByStart(upcoming: readonly SportsEvent[], past: readonly SportsEvent[]): SportsEvent[] {
  return [...past, ...upcoming].sort((a, b) => a.startTime.getTime() - b.startTime.getTime());
}
