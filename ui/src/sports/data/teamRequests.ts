// One team's pages: details with record and roster, depth chart, injuries,
// news and leaders.
import { espnFetchJson } from './espnFetch';
import { athleteUrl, coreBase, headshotUrl, siteUrl, teamLevelConfig } from './hosts';
import { arr, firstLogo, firstText, type Json, num, obj, objs, str, statsByName } from './json';
import { leagueConfig, type LeagueConfig } from './leagues';
import { normalizeEvent } from './normalizeEvent';
import type { SportsEvent } from './types';

export interface TeamRecord {
  overall: string;
  home: string;
  away: string;
  wins: number;
  losses: number;
  ties?: number;
  winPercent: number;
  pointsFor: number;
  pointsAgainst: number;
  pointDifferential: number;
  avgPointsFor: number;
  avgPointsAgainst: number;
}

export interface RosterAthlete {
  id: string;
  name: string;
  firstName?: string;
  lastName?: string;
  jersey?: string;
  position: string;
  positionAbbrev?: string;
  headshot?: string;
  height?: string;
  weight?: string;
  age?: number;
  experience?: string;
  college?: string;
}

export interface TeamDetails {
  id: string;
  name: string;
  shortName?: string;
  location?: string;
  abbreviation?: string;
  color?: string;
  alternateColor?: string;
  logo?: string;
  record?: TeamRecord;
  standingSummary?: string;
  nextEvent?: SportsEvent;
  athletes?: RosterAthlete[];
}

export interface DepthChartGroup {
  id: string;
  name: string;
  positions: {
    name: string;
    displayName: string;
    abbreviation: string;
    athletes: { id: string; name: string; shortName?: string; jersey?: string; rank: number; headshot?: string; position: string }[];
  }[];
}

export interface TeamInjury {
  id: string;
  athleteId: string;
  athleteName: string;
  jersey?: string;
  position?: string;
  headshot?: string;
  status: string;
  date?: string;
  comment?: string;
  shortComment?: string;
  returnDate?: string;
  location?: string;
  type?: string;
}

export interface TeamNewsItem {
  id: string;
  headline: string;
  description?: string;
  published?: string;
  imageUrl?: string;
  link?: string;
}

export interface TeamLeaderCategory {
  name: string;
  displayName?: string;
  shortDisplayName?: string;
  abbreviation?: string;
  leaders: {
    athleteId: string;
    name: string;
    jersey?: string;
    position?: string;
    headshot?: string;
    valueDisplay: string;
    statName?: string;
  }[];
}

const teamPath = (teamId: string) => `/teams/${encodeURIComponent(teamId)}`;

function teamRecord(items: unknown): TeamRecord | undefined {
  const list = objs(items);
  const total = list.find((item) => item.type === 'total');
  if (total === undefined) return undefined;
  const summaryOf = (type: string) => str(list.find((item) => item.type === type)?.summary) ?? '';
  const stats = statsByName(total.stats);
  const stat = (name: string) => stats.get(name) || 0;
  const ties = stat('ties');
  return {
    overall: str(total.summary) ?? '',
    home: summaryOf('home'),
    away: summaryOf('road'),
    wins: stat('wins'),
    losses: stat('losses'),
    ...(ties === 0 ? {} : { ties }),
    winPercent: stat('winPercent'),
    pointsFor: stat('pointsFor'),
    pointsAgainst: stat('pointsAgainst'),
    pointDifferential: stat('pointDifferential') || stat('differential'),
    avgPointsFor: stat('avgPointsFor'),
    avgPointsAgainst: stat('avgPointsAgainst'),
  };
}

/** Roster entries come flat or grouped by position ({items: [...]}); both read as one list. */
export function rosterEntries(team: Json): Json[] {
  return objs(team.athletes).flatMap((entry) => (Array.isArray(entry.items) ? objs(entry.items) : [entry]));
}

export function rosterAthlete(athlete: Json): RosterAthlete {
  const position = obj(athlete.position);
  return {
    id: str(athlete.id) ?? '',
    name: firstText(athlete.displayName, athlete.fullName) ?? 'Athlete',
    firstName: str(athlete.firstName),
    lastName: str(athlete.lastName),
    jersey: str(athlete.jersey),
    position: str(position.displayName) ?? '',
    positionAbbrev: str(position.abbreviation),
    headshot: str(obj(athlete.headshot).href),
    height: str(athlete.displayHeight),
    weight: str(athlete.displayWeight),
    age: num(athlete.age),
    experience: str(obj(athlete.experience).displayValue),
    college: str(obj(athlete.college).name),
  };
}

/** The team with its record, next game and (unless asked not to) its roster; null without a team. */
export async function fetchTeamDetails(teamId: string, leagueKey: string, withRoster = true): Promise<TeamDetails | null> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return null;
  try {
    const answer = await espnFetchJson(siteUrl(config, `${teamPath(teamId)}${withRoster ? '?enable=roster' : ''}`));
    const team = obj(obj(answer).team);
    if (Object.keys(team).length === 0) return null;
    const next = obj(arr(team.nextEvent)[0]);
    let nextEvent: SportsEvent | undefined;
    if (Object.keys(next).length > 0) {
      const event = normalizeEvent(next, leagueKey);
      const state = str(obj(obj(obj(arr(next.competitions)[0]).status ?? next.status).type).state);
      if (event.startTime.getTime() > Date.now() && (state ?? 'pre') === 'pre') nextEvent = event;
    }
    const athletes = new Map<string, RosterAthlete>();
    for (const athlete of rosterEntries(team).map(rosterAthlete)) {
      if (athlete.id !== '' && !athletes.has(athlete.id)) athletes.set(athlete.id, athlete);
    }
    return {
      id: str(team.id) ?? teamId,
      name: firstText(team.displayName, team.name) ?? 'Unknown',
      shortName: str(team.shortDisplayName),
      location: str(team.location),
      abbreviation: str(team.abbreviation),
      color: str(team.color),
      alternateColor: str(team.alternateColor),
      logo: firstLogo(team.logos) ?? str(team.logo),
      record: teamRecord(obj(team.record).items),
      standingSummary: str(team.standingSummary),
      nextEvent,
      ...(withRoster ? { athletes: [...athletes.values()] } : {}),
    };
  } catch {
    return null;
  }
}

function chartKind(name: string): string {
  const lower = name.toLowerCase();
  if (lower.includes('special')) return 'Special Teams';
  if (['3wr', 'offense', 'personnel'].some((word) => lower.includes(word))) return 'Offense';
  if (['3-4', '4-3', 'defense', ' d'].some((word) => lower.includes(word))) return 'Defense';
  return name;
}

const CHART_ORDER = ['Offense', 'Defense', 'Special Teams'];

export async function fetchDepthChart(teamId: string, leagueKey: string): Promise<DepthChartGroup[]> {
  const config = teamLevelConfig(leagueKey);
  try {
    const answer = obj(await espnFetchJson(siteUrl(config, `${teamPath(teamId)}/depthcharts`)));
    const charts = objs(answer.depthchart ?? answer.depthCharts ?? answer.items);
    const groups: DepthChartGroup[] = [];
    charts.forEach((chart, chartIndex) => {
      const positions = Object.entries(obj(chart.positions)).map(([key, value]) => {
        const entry = obj(value);
        const position = obj(entry.position);
        const abbreviation = str(position.abbreviation) ?? key.toUpperCase();
        return {
          name: key,
          displayName: firstText(position.displayName, position.name) ?? key.toUpperCase(),
          abbreviation,
          athletes: objs(entry.athletes).map((item, index) => {
            const athlete = Object.keys(obj(item.athlete)).length > 0 ? obj(item.athlete) : item;
            return {
              id: str(athlete.id) ?? `pos-${index}`,
              name: firstText(athlete.displayName, athlete.fullName, item.displayName) ?? 'Athlete',
              shortName: str(athlete.shortName),
              jersey: str(athlete.jersey),
              rank: num(item.rank) ?? index + 1,
              headshot: str(obj(athlete.headshot).href),
              position: abbreviation,
            };
          }),
        };
      });
      if (positions.length === 0) return;
      groups.push({ id: str(chart.id) ?? String(chartIndex), name: chartKind(str(chart.name) ?? ''), positions });
    });
    const place = (name: string) => {
      const at = CHART_ORDER.indexOf(name);
      return at < 0 ? CHART_ORDER.length : at;
    };
    const others = CHART_ORDER.length;
    return groups.sort(
      (a, b) => place(a.name) - place(b.name) || (place(a.name) === others ? a.name.localeCompare(b.name) : 0),
    );
  } catch {
    return [];
  }
}

async function rosterOf(teamId: string, config: LeagueConfig): Promise<Json[]> {
  const answer = await espnFetchJson(siteUrl(config, `${teamPath(teamId)}?enable=roster`));
  return rosterEntries(obj(obj(answer).team));
}

export async function fetchTeamInjuries(teamId: string, leagueKey: string): Promise<TeamInjury[]> {
  const config = teamLevelConfig(leagueKey);
  try {
    const injuries: TeamInjury[] = [];
    const seen = new Set<string>();
    for (const athlete of await rosterOf(teamId, config)) {
      const athleteId = str(athlete.id) ?? '';
      const position = obj(athlete.position);
      for (const injury of objs(athlete.injuries)) {
        const key = `${athleteId}-${firstText(injury.id, injury.status, injury.date) ?? 'inj'}`;
        if (seen.has(key)) continue;
        seen.add(key);
        const details = obj(injury.details);
        injuries.push({
          id: str(injury.id) ?? `${athleteId}-inj`,
          athleteId,
          athleteName: firstText(athlete.displayName, athlete.fullName) ?? 'Athlete',
          jersey: str(athlete.jersey),
          position: firstText(position.abbreviation, position.displayName),
          headshot: str(obj(athlete.headshot).href) ?? (athleteId === '' ? undefined : headshotUrl(config.sport, athleteId)),
          status: str(injury.status) ?? 'Injured',
          date: str(injury.date),
          comment: firstText(injury.longComment, injury.shortComment),
          shortComment: str(injury.shortComment),
          returnDate: str(details.returnDate),
          location: str(details.location),
          type: str(details.type),
        });
      }
    }
    return injuries;
  } catch {
    return [];
  }
}

export function newsItem(article: Json, index: number): TeamNewsItem {
  return {
    id: str(article.id) ?? String(index),
    headline: str(article.headline) ?? '',
    description: str(article.description),
    published: str(article.published),
    imageUrl: str(obj(arr(article.images)[0]).url),
    link: str(obj(obj(article.links).web).href),
  };
}

export async function fetchTeamNews(teamId: string, leagueKey: string): Promise<TeamNewsItem[]> {
  const config = teamLevelConfig(leagueKey);
  try {
    const answer = await espnFetchJson(siteUrl(config, `/news?team=${encodeURIComponent(teamId)}`));
    return objs(obj(answer).articles).map(newsItem);
  } catch {
    return [];
  }
}

interface IndexedAthlete {
  name: string;
  jersey?: string;
  position?: string;
  headshot?: string;
}

function indexed(athlete: Json, sport: string): IndexedAthlete {
  const position = obj(athlete.position);
  const id = str(athlete.id);
  return {
    name: firstText(athlete.displayName, athlete.fullName) ?? 'Athlete',
    jersey: str(athlete.jersey),
    position: firstText(position.abbreviation, position.displayName),
    headshot: str(obj(athlete.headshot).href) ?? (id === undefined ? undefined : headshotUrl(sport, id)),
  };
}

function leaderAthleteId(leader: Json): string | undefined {
  const athlete = obj(leader.athlete);
  return str(athlete.id) ?? /athletes\/(\d+)/.exec(str(athlete.$ref) ?? '')?.[1];
}

export async function fetchTeamLeaders(teamId: string, leagueKey: string): Promise<TeamLeaderCategory[]> {
  const config = teamLevelConfig(leagueKey);
  const leadersUrl = (year: number) =>
    `${coreBase()}/v2/sports/${config.sport}/leagues/${config.league}/seasons/${year}/types/2/teams/${encodeURIComponent(teamId)}/leaders`;
  try {
    const year = new Date().getFullYear();
    const [roster, current] = await Promise.all([rosterOf(teamId, config), espnFetchJson(leadersUrl(year))]);
    let categories = objs(obj(current).categories);
    if (categories.length === 0) categories = objs(obj(await espnFetchJson(leadersUrl(year - 1))).categories);
    const index = new Map<string, IndexedAthlete>();
    for (const athlete of roster) {
      const id = str(athlete.id);
      if (id !== undefined && !index.has(id)) index.set(id, indexed(athlete, config.sport));
    }
    const missing = [
      ...new Set(
        categories.flatMap((category) => objs(category.leaders).map(leaderAthleteId)).filter((id): id is string => id !== undefined && !index.has(id)),
      ),
    ];
    await Promise.all(
      missing.map(async (id) => {
        const athlete = obj(obj(await espnFetchJson(athleteUrl(config, id))).athlete);
        if (Object.keys(athlete).length > 0) index.set(id, indexed({ id, ...athlete }, config.sport));
      }),
    );
    return categories
      .map((category): TeamLeaderCategory => ({
        name: str(category.name) ?? '',
        displayName: str(category.displayName),
        shortDisplayName: str(category.shortDisplayName),
        abbreviation: str(category.abbreviation),
        leaders: objs(category.leaders).flatMap((leader) => {
          const athleteId = leaderAthleteId(leader);
          if (athleteId === undefined) return [];
          const own = obj(leader.athlete);
          const known = index.get(athleteId);
          return [
            {
              athleteId,
              name: known?.name ?? firstText(own.displayName, own.fullName) ?? 'Athlete',
              jersey: known?.jersey ?? str(own.jersey),
              position: known?.position ?? str(obj(own.position).abbreviation),
              headshot: known?.headshot ?? str(obj(own.headshot).href) ?? headshotUrl(config.sport, athleteId),
              valueDisplay: firstText(leader.displayValue, leader.value) ?? '',
              statName: firstText(category.abbreviation, category.shortDisplayName),
            },
          ];
        }),
      }))
      .filter((category) => category.leaders.length > 0);
  } catch {
    return [];
  }
}
