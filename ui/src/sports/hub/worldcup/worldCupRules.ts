// The World Cup tab's rules: the tournament's requests, its stages, bracket,
// group tables, filters, countdown and progress, as plain functions.
import { espnFetchJson, normalizeEvent, type SportsEvent } from '../../data';
import { logosBase, siteBase } from '../../data/hosts';
import { arr, firstLogo, obj, objs, str, statsByName } from '../../data/json';

export const WORLD_CUP_LEAGUE = 'soccer-fifa.world';

export interface WorldCupEvent extends SportsEvent {
  seasonSlug?: string;
}

export interface GroupRow {
  rank: number;
  teamId: string;
  name: string;
  logo: string;
  gp: number;
  w: number;
  d: number;
  l: number;
  gf: number;
  ga: number;
  gd: number;
  pts: number;
}

export interface WorldCupGroup {
  name: string;
  rows: GroupRow[];
}

export interface WorldCupTeam {
  id: string;
  displayName: string;
  abbreviation?: string;
  logo: string;
}

export interface WorldCupData {
  events: WorldCupEvent[];
  groups: WorldCupGroup[];
  teams: WorldCupTeam[];
}

const flagOf = (teamId: string, logos: unknown, logo: unknown) =>
  firstLogo(logos) ?? str(logo) ?? `${logosBase()}/i/teamlogos/soccer/500/${teamId}.png`;

export function worldCupEvents(answer: unknown): WorldCupEvent[] {
  return objs(obj(answer).events).map((raw) => {
    const slug = str(obj(raw.season).slug);
    return { ...normalizeEvent(raw, WORLD_CUP_LEAGUE), ...(slug === undefined ? {} : { seasonSlug: slug }) };
  });
}

export function worldCupGroups(answer: unknown): WorldCupGroup[] {
  return objs(obj(answer).children).map((child) => ({
    name: str(child.name) ?? '',
    rows: objs(obj(child.standings).entries)
      .map((entry): GroupRow => {
        const team = obj(entry.team);
        const stats = statsByName(entry.stats);
        const stat = (name: string) => stats.get(name) ?? 0;
        const teamId = str(team.id) ?? '';
        return {
          rank: stat('rank'),
          teamId,
          name: str(team.displayName) ?? '',
          logo: flagOf(teamId, team.logos, team.logo),
          gp: stat('gamesPlayed'),
          w: stat('wins'),
          d: stat('ties'),
          l: stat('losses'),
          gf: stat('pointsFor'),
          ga: stat('pointsAgainst'),
          gd: stat('pointDifferential'),
          pts: stat('points'),
        };
      })
      .sort((a, b) => a.rank - b.rank),
  }));
}

export function worldCupTeams(answer: unknown): WorldCupTeam[] {
  const league = obj(arr(obj(arr(obj(answer).sports)[0]).leagues)[0]);
  return objs(league.teams).map((entry) => {
    const team = obj(entry.team);
    const id = str(team.id) ?? '';
    return { id, displayName: str(team.displayName) ?? '', abbreviation: str(team.abbreviation), logo: flagOf(id, team.logos, team.logo) };
  });
}

const WORLD_CUP_PATHS = {
  scoreboard: '/apis/site/v2/sports/soccer/fifa.world/scoreboard?dates=20260611-20260720&limit=200',
  standings: '/apis/v2/sports/soccer/fifa.world/standings',
  teams: '/apis/site/v2/sports/soccer/fifa.world/teams?limit=100',
};

/** The three requests at once; a missing answer reads as an empty list, a broken one throws. */
export async function fetchWorldCup(): Promise<WorldCupData> {
  const base = siteBase();
  const [scoreboard, standings, teams] = await Promise.all(
    [WORLD_CUP_PATHS.scoreboard, WORLD_CUP_PATHS.standings, WORLD_CUP_PATHS.teams].map((path) => espnFetchJson(`${base}${path}`)),
  );
  return { events: worldCupEvents(scoreboard), groups: worldCupGroups(standings), teams: worldCupTeams(teams) };
}

const STAGE_KEYS: Readonly<Record<string, string>> = {
  'group-stage': 'sports:groupStage',
  'round-of-32': 'sports:roundOf32',
  'round-of-16': 'sports:roundOf16',
  quarterfinals: 'sports:quarterfinals',
  semifinals: 'sports:semifinals',
  '3rd-place-match': 'sports:thirdPlaceMatch',
  final: 'sports:final',
};

/** The text key of a stage, or, for a slug of no known stage, the slug as words. */
export function stageName(slug: string | undefined): { key: string } | { text: string } {
  const at = slug ?? 'group-stage';
  return Object.hasOwn(STAGE_KEYS, at) ? { key: STAGE_KEYS[at] } : { text: at.replaceAll('-', ' ') };
}

const isGroupStage = (event: WorldCupEvent) => event.seasonSlug === undefined || event.seasonSlug === 'group-stage';

export const BRACKET_COLUMNS = [
  { key: 'sports:roundOf32', slugs: ['round-of-32'] },
  { key: 'sports:roundOf16', slugs: ['round-of-16'] },
  { key: 'sports:quarterfinals', slugs: ['quarterfinals'] },
  { key: 'sports:semifinals', slugs: ['semifinals'] },
  { key: 'sports:finals', slugs: ['final', '3rd-place-match'] },
] as const;

const byStart = (a: SportsEvent, b: SportsEvent) => a.startTime.getTime() - b.startTime.getTime();

/** The knockout rounds that have matches, each by start; the Finals column holds the final and the third-place match. */
export function bracketColumns(events: readonly WorldCupEvent[]): { key: string; matches: WorldCupEvent[] }[] {
  return BRACKET_COLUMNS.map(({ key, slugs }) => ({
    key,
    matches: events.filter((event) => (slugs as readonly string[]).includes(event.seasonSlug ?? '')).sort(byStart),
  })).filter((column) => column.matches.length > 0);
}

export const STAGE_FILTERS = ['all', 'group', 'knockout', 'round-of-32', 'round-of-16', 'quarterfinals', 'semifinals', 'final'] as const;
export type StageFilter = (typeof STAGE_FILTERS)[number];

const utcDate = (date: Date) => date.toISOString().slice(0, 10);

/** The matches kept by the stage and date filters ("final" keeps the final alone, not the third-place match). */
export function filterMatches(events: readonly WorldCupEvent[], stage: StageFilter, date: string): WorldCupEvent[] {
  return events.filter((event) => {
    const stageKept =
      stage === 'all' ||
      (stage === 'group' ? isGroupStage(event) : stage === 'knockout' ? !isGroupStage(event) : event.seasonSlug === stage);
    return stageKept && (date === 'all' || utcDate(event.startTime) === date);
  });
}

/** Every calendar date (UTC) on which a match starts, in order. */
export function matchDates(events: readonly WorldCupEvent[]): string[] {
  return [...new Set(events.map((event) => utcDate(event.startTime)))].sort();
}

/** "1d 5h" when a day or more remains, else "3h 20m"; nothing once the start has come. */
export function countdownText(start: Date, now: number): string | null {
  const left = start.getTime() - now;
  if (left <= 0) return null;
  const days = Math.floor(left / 86_400_000);
  const hours = Math.floor((left % 86_400_000) / 3_600_000);
  if (days >= 1) return `${days}d ${hours}h`;
  return `${hours}h ${Math.floor((left % 3_600_000) / 60_000)}m`;
}

/** Finished over total as a whole percentage; 0 while no match is known. */
export function progressPercent(finished: number, total: number): number {
  return total > 0 ? Math.round((finished / total) * 100) : 0;
}

export interface Overview {
  live: WorldCupEvent[];
  upcoming: WorldCupEvent[];
  recent: WorldCupEvent[];
  total: number;
  finished: number;
  next: WorldCupEvent | null;
}

export function overviewOf(events: readonly WorldCupEvent[]): Overview {
  const scheduled = events.filter((event) => event.status === 'scheduled').sort(byStart);
  const finished = events.filter((event) => event.status === 'finished').sort((a, b) => byStart(b, a));
  return {
    live: events.filter((event) => event.status === 'live'),
    upcoming: scheduled.slice(0, 5),
    recent: finished.slice(0, 5),
    total: events.length,
    finished: finished.length,
    next: scheduled[0] ?? null,
  };
}

/** Teams under the group whose table lists them, else "Unassigned"; groups by name. */
export function teamsByGroup(teams: readonly WorldCupTeam[], groups: readonly WorldCupGroup[], unassigned: string) {
  const byGroup = new Map<string, WorldCupTeam[]>();
  for (const team of teams) {
    const group = groups.find((candidate) => candidate.rows.some((row) => row.teamId === team.id))?.name ?? unassigned;
    byGroup.set(group, [...(byGroup.get(group) ?? []), team]);
  }
  return [...byGroup].sort(([a], [b]) => a.localeCompare(b)).map(([name, members]) => ({ name, teams: members }));
}

/** The side marked winner of a finished match: the strictly higher score. */
export function winnerSide(event: SportsEvent): 'home' | 'away' | null {
  if (event.status !== 'finished') return null;
  const home = event.homeScore ?? 0;
  const away = event.awayScore ?? 0;
  return home > away ? 'home' : away > home ? 'away' : null;
}
