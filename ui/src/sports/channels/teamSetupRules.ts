// The rules of the team channel setup as plain functions: which leagues it
// offers, the league's statistics, what the review filters keep and which
// teams a status tab and a search show.
import { INDIVIDUAL_SPORT_LEAGUES, SPORTS_LEAGUES, type SportsLeague } from '../data/leagues';
import type { SportsTeam } from '../data/types';
import type { TeamSuggestion } from '../links/channelMatching';
import type { TeamChannelLink } from '../links/linksStore';

/** The team-sport leagues the user follows, by name; all of them when none is followed. */
export function teamLeagueChoices(enabled: readonly string[]): SportsLeague[] {
  const teamLeagues = SPORTS_LEAGUES.filter((league) => !INDIVIDUAL_SPORT_LEAGUES.includes(league.id));
  const followed = teamLeagues.filter((league) => enabled.includes(league.id));
  return [...(followed.length > 0 ? followed : teamLeagues)].sort((a, b) => a.name.localeCompare(b.name));
}

export interface LeagueStats {
  total: number;
  linked: number;
  backups: number;
  unlinked: number;
  percent: number;
}

export function leagueStats(teams: readonly SportsTeam[], linksOf: (team: string) => readonly TeamChannelLink[]): LeagueStats {
  let linked = 0;
  let backups = 0;
  for (const team of teams) {
    const count = linksOf(team.id).length;
    if (count > 0) linked += 1;
    backups += Math.max(0, count - 1);
  }
  const total = teams.length;
  return { total, linked, backups, unlinked: total - linked, percent: total === 0 ? 0 : Math.round((linked / total) * 100) };
}

/** Each suggestion's candidates at or above the minimum, at most `perTeam`; suggestions left empty are hidden. */
export function filterSuggestions(suggestions: readonly TeamSuggestion[], minConfidence: number, perTeam: number): TeamSuggestion[] {
  return suggestions
    .map((s) => ({ ...s, candidates: s.candidates.filter((c) => c.score >= minConfidence).slice(0, perTeam) }))
    .filter((s) => s.candidates.length > 0);
}

export type StatusTab = 'all' | 'unlinked' | 'linked' | 'suggestions';

export function teamsShown(
  teams: readonly SportsTeam[],
  tab: StatusTab,
  search: string,
  linksOf: (team: string) => readonly TeamChannelLink[],
  suggested: ReadonlySet<string>,
): SportsTeam[] {
  const needle = search.trim().toLowerCase();
  return teams.filter((team) => {
    const links = linksOf(team.id);
    if (tab === 'linked' && links.length === 0) return false;
    if (tab === 'unlinked' && links.length > 0) return false;
    if (tab === 'suggestions' && !suggested.has(team.id)) return false;
    if (needle === '') return true;
    return [team.name, team.shortName, ...links.map((l) => l.channel_name)].some((text) => (text ?? '').toLowerCase().includes(needle));
  });
}

/** Two initials and a hue of its own for a name without a logo. */
export function nameBadge(name: string): { initials: string; hue: number } {
  let hue = 0;
  for (const ch of name) hue = (hue * 31 + ch.charCodeAt(0)) % 360;
  const initials = name.split(/\s+/).filter((w) => w !== '').slice(0, 2).map((w) => w[0]?.toUpperCase() ?? '').join('');
  return { initials, hue };
}
