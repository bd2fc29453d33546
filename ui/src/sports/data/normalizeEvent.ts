// One service event as the screens' `SportsEvent`, by the kind of its
// league: a team game, a fight card (ufc), a race (f1, nascar, indycar),
// golf (pga, lpga) or tennis (atp, wta).
import { headshotUrl, teamLogoFallbackUrl } from './hosts';
import { arr, firstLogo, firstText, type Json, num, obj, objs, parseWhole, str } from './json';
import { leagueConfig, leagueDisplayName } from './leagues';
import type { EventStatus, SportsEvent, SportsMatch, SportsParticipant } from './types';

export type EventKind = 'team' | 'fight' | 'race' | 'golf' | 'tennis';
type Kind = EventKind;

const KIND_BY_LEAGUE: Readonly<Record<string, Kind>> = {
  ufc: 'fight',
  f1: 'race',
  nascar: 'race',
  indycar: 'race',
  pga: 'golf',
  lpga: 'golf',
  atp: 'tennis',
  wta: 'tennis',
};

/** The kind of the events of a league: its rows are bouts, drivers, players or matches, or it has none. */
export const eventKindOf = (leagueKey: string): EventKind => KIND_BY_LEAGUE[leagueKey] ?? 'team';

/** The service's state ("pre", "in", "post") as the event's status. */
export function statusOfState(statusRecord: unknown): EventStatus {
  const state = str(obj(obj(statusRecord).type).state) ?? 'pre';
  if (state === 'in') return 'live';
  if (state === 'post') return 'finished';
  return 'scheduled';
}

/** A score: a number as is, an object's value rounded, a decimal text parsed. */
export function scoreOf(score: unknown): number | undefined {
  if (typeof score === 'number' && Number.isFinite(score)) return score;
  if (score !== null && typeof score === 'object') {
    const value = num((score as Json).value);
    return value === undefined ? undefined : Math.round(value);
  }
  if (typeof score === 'string' && score !== '') return parseWhole(score);
  return undefined;
}

const placeholder = (name = 'TBD', id = ''): SportsParticipant => ({ id, name });

function athleteSide(athlete: Json, sport: string, fallbackName: string): SportsParticipant {
  const id = str(athlete.id) ?? '';
  return {
    id,
    name: firstText(athlete.displayName, athlete.fullName) ?? fallbackName,
    shortName: str(athlete.shortName),
    logo: str(obj(athlete.headshot).href) ?? (id === '' ? undefined : headshotUrl(sport, id)),
  };
}

function competitorSide(competitor: Json, leagueKey: string, sport: string): SportsParticipant {
  if (Object.keys(obj(competitor.athlete)).length > 0) return athleteSide(obj(competitor.athlete), sport, 'Unknown');
  const team = obj(competitor.team);
  if (Object.keys(team).length > 0) {
    const id = str(team.id) ?? '';
    return {
      id,
      name: str(team.displayName) ?? 'Unknown',
      shortName: str(team.abbreviation),
      logo: firstLogo(team.logos) ?? str(team.logo) ?? teamLogoFallbackUrl(id, leagueKey),
      leagueId: leagueKey,
    };
  }
  return { id: str(competitor.id) ?? '', name: 'Unknown' };
}

function channelsOf(competition: Json, event: Json): { name: string; country?: string }[] {
  const channels: { name: string; country?: string }[] = [];
  const seen = new Set<string>();
  for (const broadcast of objs(competition.broadcasts)) {
    for (const name of arr(broadcast.names)) {
      if (typeof name !== 'string' || name === '') continue;
      channels.push({ name, country: str(broadcast.market) });
      seen.add(name);
    }
  }
  for (const broadcast of objs(event.broadcasts)) {
    for (const name of arr(broadcast.names)) {
      if (typeof name !== 'string' || name === '' || seen.has(name)) continue;
      channels.push({ name, country: str(broadcast.market) });
      seen.add(name);
    }
  }
  return channels;
}

const byOrder = (missing: number) => (a: Json, b: Json) => (num(a.order) ?? missing) - (num(b.order) ?? missing);

/** Line scores as texts: each display value, else its value. */
export function roundScoresOf(linescores: unknown): string[] {
  return objs(linescores).map((line) => firstText(line.displayValue, line.value) ?? '');
}

function scoreText(score: unknown): string | undefined {
  if (score !== null && typeof score === 'object') return str((score as Json).displayValue);
  return str(score);
}

function firstRecord(competitor: Json): string | undefined {
  return str(obj(arr(competitor.records)[0]).summary);
}

interface Normalised {
  homeTeam: SportsParticipant;
  awayTeam: SportsParticipant;
  homeScore?: number;
  awayScore?: number;
  matches?: SportsMatch[];
  competition: Json;
  venue?: string;
  ownChannelsOnly?: boolean;
}

function teamGame(event: Json, leagueKey: string, sport: string): Normalised {
  const competition = obj(arr(event.competitions)[0]);
  const competitors = objs(competition.competitors);
  const home = competitors.find((c) => c.homeAway === 'home');
  const away = competitors.find((c) => c.homeAway === 'away');
  return {
    competition,
    homeTeam: home ? competitorSide(home, leagueKey, sport) : placeholder(),
    awayTeam: away ? competitorSide(away, leagueKey, sport) : placeholder(),
    homeScore: scoreOf(home?.score),
    awayScore: scoreOf(away?.score),
  };
}

function fightCard(event: Json, sport: string): Normalised {
  const bouts = objs(event.competitions).sort(byOrder(0));
  const main = bouts.at(-1) ?? {};
  const fighter = (competitor: Json | undefined): SportsParticipant => {
    if (competitor === undefined) return placeholder();
    const athlete = obj(competitor.athlete);
    if (Object.keys(athlete).length === 0) return placeholder('TBD', str(competitor.id) ?? '');
    return athleteSide(athlete, sport, 'TBD');
  };
  const [first, second] = objs(main.competitors).sort(byOrder(0));
  const matches = bouts.map((bout, index): SportsMatch => {
    const [a, b] = objs(bout.competitors).sort(byOrder(0));
    const left = obj(a?.athlete);
    const right = obj(b?.athlete);
    return {
      id: str(bout.id) ?? String(index),
      awayName: firstText(left.displayName, left.fullName) ?? 'TBD',
      homeName: firstText(right.displayName, right.fullName) ?? 'TBD',
      awayLogo: str(obj(left.headshot).href),
      homeLogo: str(obj(right.headshot).href),
      awayRecord: a ? firstRecord(a) : undefined,
      homeRecord: b ? firstRecord(b) : undefined,
      subtitle: str(obj(bout.type).abbreviation),
      status: statusOfState(bout.status),
    };
  });
  return {
    competition: main,
    awayTeam: fighter(first),
    homeTeam: fighter(second),
    awayScore: scoreOf(first?.score),
    homeScore: scoreOf(second?.score),
    matches,
  };
}

function race(event: Json): Normalised {
  const competition = obj(arr(event.competitions)[0]);
  const drivers = objs(competition.competitors).sort(byOrder(999));
  const matches = drivers.map((driver, index): SportsMatch => {
    const athlete = obj(driver.athlete);
    const team = obj(driver.team);
    const points = parseWhole(firstRecord(driver));
    return {
      id: str(driver.id) ?? String(index),
      awayName: firstText(athlete.displayName, athlete.fullName) ?? 'Unknown',
      homeName: firstText(team.displayName, team.name) ?? 'Unknown',
      awayLogo: str(obj(athlete.headshot).href),
      homeLogo: firstLogo(team.logos),
      subtitle: scoreText(driver.score),
      points,
      awayRecord: points === undefined ? undefined : `${points} pts`,
      position: num(driver.order) ?? 0,
      status: 'finished',
    };
  });
  const driverSide = (driver: Json | undefined): SportsParticipant => {
    if (driver === undefined) return placeholder();
    const athlete = obj(driver.athlete);
    return { id: str(athlete.id) ?? str(driver.id) ?? '', name: firstText(athlete.displayName, athlete.fullName) ?? 'TBD' };
  };
  const objectScore = (driver: Json | undefined) =>
    driver !== undefined && driver.score !== null && typeof driver.score === 'object' ? scoreOf(driver.score) : undefined;
  return {
    competition,
    homeTeam: driverSide(drivers[0]),
    awayTeam: driverSide(drivers[1]),
    homeScore: objectScore(drivers[0]),
    awayScore: objectScore(drivers[1]),
    matches,
  };
}

function golf(event: Json): Normalised {
  const competition = obj(arr(event.competitions)[0]);
  const players = objs(competition.competitors).sort(byOrder(999));
  const matches = players.map((player, index): SportsMatch => {
    const athlete = obj(player.athlete);
    return {
      id: str(player.id) ?? String(index),
      awayName: firstText(athlete.displayName, athlete.fullName) ?? 'Unknown',
      homeName: '',
      awayLogo: str(obj(athlete.flag).href),
      subtitle: scoreText(player.score) ?? '',
      position: num(player.order),
      roundScores: roundScoresOf(player.linescores),
      status: statusOfState(competition.status ?? event.status),
    };
  });
  const leader = players[0];
  const leaderAthlete = obj(leader?.athlete);
  const awayTeam: SportsParticipant =
    leader === undefined || Object.keys(leaderAthlete).length === 0
      ? placeholder('Leader TBD')
      : {
          id: str(leaderAthlete.id) ?? '',
          name: firstText(leaderAthlete.displayName, leaderAthlete.fullName) ?? 'Leader',
          logo: str(obj(leaderAthlete.flag).href),
        };
  return {
    competition,
    homeTeam: { id: str(event.id) ?? '', name: str(event.name) ?? '', shortName: str(event.shortName) },
    awayTeam,
    matches,
  };
}

function tennis(event: Json): Normalised {
  const matches: SportsMatch[] = [];
  for (const group of objs(event.groupings)) {
    const groupName = str(obj(group.grouping).displayName);
    for (const match of objs(group.competitions)) {
      const players = objs(match.competitors);
      if (players.length < 2) continue;
      const [a, b] = players.map((player) => obj(player.athlete));
      const type = obj(obj(match.status).type);
      matches.push({
        id: str(match.id) ?? String(matches.length),
        awayName: firstText(a.displayName, a.shortName) ?? 'TBD',
        homeName: firstText(b.displayName, b.shortName) ?? 'TBD',
        awayLogo: str(obj(a.flag).href),
        homeLogo: str(obj(b.flag).href),
        roundScores: roundScoresOf(match.linescores),
        status: statusOfState(match.status),
        subtitle: firstText(type.shortDetail, type.detail) ?? '',
        groupName,
      });
    }
  }
  const featured =
    matches.find((m) => m.status === 'live') ?? matches.find((m) => m.status === 'finished') ?? matches[0];
  const venue = obj(event.venue);
  return {
    competition: {},
    ownChannelsOnly: true,
    venue: firstText(venue.displayName, venue.fullName),
    awayTeam: featured ? { id: featured.id, name: featured.awayName, logo: featured.awayLogo } : placeholder(),
    homeTeam: featured ? { id: featured.id, name: featured.homeName, logo: featured.homeLogo } : placeholder(),
    matches,
  };
}

/** The service's event as a `SportsEvent` of the league `leagueKey`. */
export function normalizeEvent(serviceEvent: unknown, leagueKey: string): SportsEvent {
  const event = obj(serviceEvent);
  const sport = leagueConfig(leagueKey)?.sport ?? leagueKey.toUpperCase();
  const kind = eventKindOf(leagueKey);
  const parts =
    kind === 'fight'
      ? fightCard(event, sport)
      : kind === 'race'
        ? race(event)
        : kind === 'golf'
          ? golf(event)
          : kind === 'tennis'
            ? tennis(event)
            : teamGame(event, leagueKey, sport);
  const status = obj(event.status);
  const venue =
    parts.venue ?? str(obj(parts.competition.venue).fullName) ?? str(obj(arr(event.venues)[0]).fullName);
  return {
    id: str(event.id) ?? '',
    title: str(event.name) ?? '',
    homeTeam: parts.homeTeam,
    awayTeam: parts.awayTeam,
    league: { id: leagueKey, name: leagueDisplayName(leagueKey), sport },
    startTime: new Date(str(event.date) ?? Number.NaN),
    status: statusOfState(status),
    homeScore: parts.homeScore,
    awayScore: parts.awayScore,
    period: str(status.period),
    timeElapsed: str(status.displayClock),
    channels: channelsOf(parts.ownChannelsOnly ? {} : parts.competition, event),
    venue,
    ...(parts.matches === undefined ? {} : { matches: parts.matches }),
  };
}
