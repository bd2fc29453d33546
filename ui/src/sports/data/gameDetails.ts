// One game's summary: the header, the place and the people, each side's
// box (team statistics and player tables or line-ups), the scoring plays,
// the rugby match events and the win probability.
import { espnFetchJson } from './espnFetch';
import { siteUrl } from './hosts';
import { arr, firstLogo, firstText, type Json, num, obj, objs, parseWhole, str } from './json';
import { leagueConfig } from './leagues';
import { statusOfState } from './normalizeEvent';
import { matchEventsOf, scoringPlaysOf, type MatchEvent, type ScoringPlay } from './scoringPlays';
import type { EventStatus } from './types';

export interface PlayerStatsAthlete {
  athleteId: string;
  name: string;
  headshot?: string;
  jersey?: string;
  stats: string[];
  starter?: boolean;
  subbedIn?: boolean;
  subbedOut?: boolean;
}

export interface PlayerStatsGroup {
  name: string;
  text: string;
  labels: string[];
  descriptions: string[];
  athletes: PlayerStatsAthlete[];
}

export interface TeamBox {
  id: string;
  name: string;
  shortName: string;
  logo?: string;
  score: number;
  record?: string;
  statistics: { label: string; displayValue: string }[];
  playerStats: PlayerStatsGroup[];
}

export interface GameDetails {
  id: string;
  title: string;
  date: Date;
  status: EventStatus;
  statusDetail: string;
  venue?: { name?: string; city?: string };
  attendance?: number;
  officials: string[];
  broadcasts: string[];
  homeTeam: TeamBox;
  awayTeam: TeamBox;
  scoringPlays: ScoringPlay[];
  matchEvents: MatchEvent[];
  winProbability?: unknown[];
}

const texts = (value: unknown): string[] => arr(value).map((item) => String(item ?? ''));
const byTeam = (list: unknown, teamId: string) => objs(list).find((entry) => str(obj(entry.team).id) === teamId);

function teamStatistics(answer: Json, teamId: string): TeamBox['statistics'] {
  const rows: TeamBox['statistics'] = [];
  for (const entry of objs(byTeam(obj(answer.boxscore).teams, teamId)?.statistics)) {
    if (Array.isArray(entry.stats)) {
      for (const stat of objs(entry.stats)) {
        rows.push({
          label: firstText(stat.displayName, stat.shortDisplayName, stat.name) ?? '',
          displayValue: firstText(stat.displayValue, stat.value) ?? '-',
        });
      }
    } else {
      const label = firstText(entry.label);
      const value = firstText(entry.displayValue);
      if (label !== undefined && value !== undefined) rows.push({ label, displayValue: value });
    }
  }
  return rows;
}

function boxScoreGroups(players: Json): PlayerStatsGroup[] {
  return objs(players.statistics).map((block) => ({
    name: str(block.name) ?? 'playerStats',
    text: str(block.text) ?? 'Player Stats',
    labels: texts(block.labels),
    descriptions: texts(block.descriptions),
    athletes: objs(block.athletes).map((entry) => {
      const athlete = obj(entry.athlete);
      return {
        athleteId: str(athlete.id) ?? '',
        name: firstText(athlete.displayName, athlete.name) ?? 'Unknown',
        headshot: str(obj(athlete.headshot).href),
        jersey: str(athlete.jersey),
        stats: texts(entry.stats),
      };
    }),
  }));
}

const nonEmpty = (groups: PlayerStatsGroup[]) => groups.filter((group) => group.athletes.length > 0);

function lineUpGroups(entries: Json[]): PlayerStatsGroup[] {
  const starters: PlayerStatsAthlete[] = [];
  const substitutes: PlayerStatsAthlete[] = [];
  for (const entry of entries) {
    const athlete = obj(entry.athlete);
    if (Object.keys(athlete).length === 0) continue;
    const position = firstText(obj(entry.position).abbreviation, obj(entry.position).displayName);
    const name = `${entry.captain === true ? '(C) ' : ''}${position ? `[${position}] ` : ''}${str(athlete.displayName) ?? 'Unknown'}`;
    const row: PlayerStatsAthlete = {
      athleteId: str(athlete.id) ?? '',
      name,
      headshot: str(obj(athlete.headshot).href),
      jersey: str(entry.jersey) ?? str(athlete.jersey),
      stats: [],
      starter: entry.starter === true,
      subbedIn: entry.subbedIn === true,
      subbedOut: entry.subbedOut === true,
    };
    (entry.starter === true ? starters : substitutes).push(row);
  }
  return nonEmpty([
    { name: 'starting-xv', text: 'Starting XV', labels: [], descriptions: [], athletes: starters },
    { name: 'substitutes', text: 'Substitutes', labels: [], descriptions: [], athletes: substitutes },
  ]);
}

// The columns a football line-up leads with; others follow by name.
const LEADING_COLUMNS = [
  'totalGoals', 'goalAssists', 'totalShots', 'shotsOnTarget', 'saves', 'goalsConceded', 'shotsFaced', 'yellowCards',
  'redCards', 'foulsCommitted', 'foulsSuffered', 'offsides', 'ownGoals', 'subIns', 'appearances',
];

function rosterStatGroups(roster: Json): PlayerStatsGroup[] {
  const entries = objs(roster.roster);
  const columns = new Map<string, Json>();
  for (const entry of entries) {
    for (const stat of objs(entry.stats)) {
      const name = str(stat.name);
      if (name !== undefined && !columns.has(name)) columns.set(name, stat);
    }
  }
  const place = (name: string) => {
    const at = LEADING_COLUMNS.indexOf(name);
    return at < 0 ? LEADING_COLUMNS.length : at;
  };
  const names = [...columns.keys()].sort((a, b) => place(a) - place(b) || (place(a) === LEADING_COLUMNS.length ? a.localeCompare(b) : 0));
  const labels = names.map((name) => {
    const stat = columns.get(name)!;
    return firstText(stat.shortDisplayName, stat.abbreviation, stat.displayName, stat.name) ?? name;
  });
  const descriptions = names.map((name) => firstText(columns.get(name)!.displayName, name) ?? name);
  const starters: PlayerStatsAthlete[] = [];
  const subs: PlayerStatsAthlete[] = [];
  for (const entry of entries) {
    const athlete = obj(entry.athlete);
    const position = obj(entry.position);
    const positionText = str(position.abbreviation) ?? str(position.name)?.slice(0, 2);
    const displayName = str(athlete.displayName) ?? 'Unknown';
    const byName = new Map(objs(entry.stats).map((stat) => [str(stat.name) ?? '', stat]));
    const row: PlayerStatsAthlete = {
      athleteId: str(athlete.id) ?? '',
      name: positionText ? `[${positionText}] ${displayName}` : displayName,
      headshot: str(obj(athlete.headshot).href),
      jersey: str(entry.jersey) ?? str(athlete.jersey),
      stats: names.map((name) => firstText(byName.get(name)?.displayValue, byName.get(name)?.value) ?? '-'),
    };
    (entry.starter === true ? starters : subs).push(row);
  }
  const formation = str(roster.formation);
  return nonEmpty([
    { name: 'starters', text: formation ? `Starting Lineup — ${formation}` : 'Starting Lineup', labels, descriptions, athletes: starters },
    { name: 'subs', text: 'Substitutes', labels, descriptions, athletes: subs },
  ]);
}

function playerStats(answer: Json, teamId: string): PlayerStatsGroup[] {
  const box = byTeam(obj(answer.boxscore).players, teamId);
  if (box !== undefined) return boxScoreGroups(box);
  const roster = byTeam(answer.rosters, teamId);
  if (roster === undefined) return [];
  const entries = objs(roster.roster);
  if (entries.length === 0) return [];
  if (!Array.isArray(entries[0].stats) || arr(entries[0].stats).length === 0) return lineUpGroups(entries);
  return rosterStatGroups(roster);
}

function teamBox(answer: Json, competitor: Json | undefined): TeamBox {
  const side = obj(competitor);
  const team = obj(side.team);
  const id = str(team.id) ?? '';
  return {
    id,
    name: str(team.displayName) ?? 'Unknown',
    shortName: str(team.abbreviation) ?? '',
    logo: firstLogo(team.logos),
    score: parseWhole(str(side.score) ?? '0') ?? 0,
    record: str(obj(arr(side.record)[0]).summary) ?? str(obj(arr(side.records)[0]).summary),
    statistics: id === '' ? [] : teamStatistics(answer, id),
    playerStats: id === '' ? [] : playerStats(answer, id),
  };
}

/** The game's summary, or null when the service has none. */
export async function fetchGameDetails(eventId: string, leagueKey: string): Promise<GameDetails | null> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return null;
  try {
    const answer = obj(await espnFetchJson(siteUrl(config, `/summary?event=${encodeURIComponent(eventId)}`)));
    const header = obj(answer.header);
    if (Object.keys(header).length === 0) return null;
    const competition = obj(arr(header.competitions)[0]);
    const competitors = objs(competition.competitors);
    const info = obj(answer.gameInfo);
    const infoVenue = obj(info.venue);
    const venue =
      Object.keys(infoVenue).length > 0 ? infoVenue : obj(competition.venue);
    const date = new Date(str(competition.date) ?? Date.now());
    return {
      id: str(header.id) ?? eventId,
      title: firstText(header.name, obj(arr(header.competitions)[0]).name) ?? '',
      date: Number.isNaN(date.getTime()) ? new Date() : date,
      status: statusOfState(competition.status),
      statusDetail: str(obj(obj(competition.status).type).detail) ?? '',
      venue: Object.keys(venue).length > 0 ? { name: str(venue.fullName), city: str(obj(venue.address).city) } : undefined,
      attendance: num(info.attendance),
      officials: objs(info.officials).map((official) => str(official.displayName)).filter((n): n is string => !!n),
      broadcasts: objs(competition.broadcasts).flatMap((broadcast) =>
        arr(broadcast.names).length > 0
          ? texts(broadcast.names)
          : [str(obj(broadcast.media).shortName)].filter((n): n is string => !!n),
      ),
      homeTeam: teamBox(answer, competitors.find((c) => c.homeAway === 'home')),
      awayTeam: teamBox(answer, competitors.find((c) => c.homeAway === 'away')),
      scoringPlays: scoringPlaysOf(answer),
      matchEvents: matchEventsOf(competition),
      winProbability: Array.isArray(answer.winprobability) ? answer.winprobability : undefined,
    };
  } catch {
    return null;
  }
}
