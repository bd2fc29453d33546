// League standings: the service's groups with each team's record, their
// regrouping by division, and the racing leagues' driver standings.
import { divisionByAbbreviation, divisionByTeamId, divisionOrder, hasDivisions } from './divisions';
import { espnFetchJson } from './espnFetch';
import { siteBase } from './hosts';
import { firstLogo, firstText, type Json, obj, objs, str, statsByName } from './json';
import { leagueConfig } from './leagues';

export interface StandingsTeam {
  id: string;
  name: string;
  shortName?: string;
  logo?: string;
  wins: number;
  losses: number;
  ties: number;
  winPercent: string;
  winPercentValue: number;
  gamesBehind?: string;
  streak?: string;
  division?: string;
  rank: number;
}

export interface StandingsGroup {
  name: string;
  isConference: boolean;
  teams: StandingsTeam[];
}

export interface DriverStanding {
  rank: number;
  driver: { id: string; name: string; team: string; flag?: string; headshot?: string };
  points: number;
  wins: number;
  podiums: number;
}

const UNRANKED = 999;

async function standingsAnswer(leagueKey: string): Promise<Json | undefined> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return undefined;
  const answer = await espnFetchJson(`${siteBase()}/apis/v2/sports/${config.sport}/${config.league}/standings`);
  return answer === null ? undefined : obj(answer);
}

function standingsRow(entry: Json, leagueKey: string, group: { name: string; isConference: boolean }): StandingsTeam {
  const team = obj(entry.team);
  const stats = statsByName(entry.stats);
  const stat = (name: string) => stats.get(name) ?? 0;
  const wins = stat('wins');
  const losses = stat('losses');
  const ties = stat('ties');
  const games = wins + losses + ties;
  const reported = stat('winPercent');
  const winPercentValue = reported || (games > 0 ? wins / games : 0);
  const behind = stat('gamesBehind');
  const streak = stat('streak');
  const id = str(team.id) ?? '';
  const abbreviation = str(team.abbreviation);
  return {
    id,
    name: firstText(team.displayName, team.name) ?? 'Unknown',
    shortName: abbreviation,
    logo: firstLogo(team.logos),
    wins,
    losses,
    ties,
    winPercent: (winPercentValue * 100).toFixed(1),
    winPercentValue,
    gamesBehind: behind === 0 ? undefined : String(behind),
    streak: streak > 0 ? `W${streak}` : streak < 0 ? `L${Math.abs(streak)}` : undefined,
    division:
      divisionByTeamId(leagueKey, id) ??
      divisionByAbbreviation(leagueKey, abbreviation) ??
      (group.isConference ? group.name : undefined),
    rank: stat('rank'),
  };
}

/** Rows by their rank (0 last) when any has one; else by win share, numbered from 1. */
function ordered(rows: StandingsTeam[]): StandingsTeam[] {
  if (rows.some((row) => row.rank > 0)) {
    return [...rows].sort((a, b) => (a.rank || UNRANKED) - (b.rank || UNRANKED));
  }
  return [...rows]
    .sort((a, b) => b.winPercentValue - a.winPercentValue)
    .map((row, index) => ({ ...row, rank: index + 1 }));
}

/** The league's standings groups (conferences, or one ladder). */
export async function fetchStandings(leagueKey: string): Promise<StandingsGroup[]> {
  try {
    const answer = await standingsAnswer(leagueKey);
    if (answer === undefined) return [];
    const children = objs(answer.children);
    const sources =
      children.length > 0
        ? children.map((child) => ({
            name: str(child.name) ?? '',
            // The service's children are conferences unless they say otherwise.
            isConference: child.isConference !== false,
            entries: objs(obj(child.standings).entries),
          }))
        : objs(obj(answer.standings).entries).length > 0
          ? [{ name: str(answer.name) ?? 'Ladder', isConference: false, entries: objs(obj(answer.standings).entries) }]
          : [];
    return sources
      .map(({ name, isConference, entries }) => ({
        name,
        isConference,
        teams: ordered(entries.map((entry) => standingsRow(entry, leagueKey, { name, isConference }))),
      }))
      .filter((group) => group.teams.length > 0);
  } catch {
    return [];
  }
}

/** The rows regrouped by division in the league's division order, each ranked by win share. */
export function groupStandingsByDivision(leagueKey: string, groups: readonly StandingsGroup[]): StandingsGroup[] {
  if (!hasDivisions(leagueKey)) return [...groups];
  const byDivision = new Map<string, StandingsTeam[]>();
  for (const row of groups.flatMap((group) => group.teams)) {
    const division = row.division ?? 'Other';
    byDivision.set(division, [...(byDivision.get(division) ?? []), row]);
  }
  const order = divisionOrder(leagueKey);
  const names = [
    ...order.filter((name) => byDivision.has(name)),
    ...[...byDivision.keys()].filter((name) => !order.includes(name)),
  ];
  return names.map((name) => ({
    name,
    isConference: false,
    teams: [...byDivision.get(name)!]
      .sort((a, b) => b.winPercentValue - a.winPercentValue || b.wins - a.wins)
      .map((row, index) => ({ ...row, rank: index + 1 })),
  }));
}

/** A racing league's driver standings, by points. */
export async function fetchDriverStandings(leagueKey: string): Promise<DriverStanding[]> {
  try {
    const answer = await standingsAnswer(leagueKey);
    if (answer === undefined) return [];
    const child = objs(answer.children).find((c) => c.name === 'Driver Standings' || c.abbreviation === 'Driver');
    if (child === undefined) return [];
    const rows = objs(obj(child.standings).entries)
      .filter((entry) => Object.keys(obj(entry.athlete)).length > 0)
      .map((entry): DriverStanding => {
        const athlete = obj(entry.athlete);
        const stats = statsByName(entry.stats);
        return {
          rank: 0,
          driver: {
            id: str(athlete.id) ?? '',
            name: firstText(athlete.displayName, athlete.fullName) ?? 'Unknown',
            team: str(obj(entry.team).displayName) ?? '',
            flag: str(obj(athlete.flag).href),
            headshot: str(obj(athlete.headshot).href),
          },
          points: stats.get('championshipPts') ?? stats.get('points') ?? 0,
          wins: stats.get('wins') ?? 0,
          podiums: stats.get('podiums') ?? stats.get('top5s') ?? 0,
        };
      });
    return rows.sort((a, b) => b.points - a.points).map((row, index) => ({ ...row, rank: index + 1 }));
  } catch {
    return [];
  }
}

