// A league's teams and every league's logo, kept in page storage: teams for
// 7 days, logos until the caches are cleared.
import { readStoredText, writeStoredText, pageStorage } from '../../common/storage';
import { espnFetchJson } from './espnFetch';
import { coreBase, siteUrl } from './hosts';
import { arr, firstLogo, firstText, type Json, obj, objs, str } from './json';
import { leagueConfig, SPORTS_LEAGUES } from './leagues';
import type { SportsTeam } from './types';

export const TEAMS_CACHE_PREFIX = 'sports_teams_cache_v2_';
export const LOGOS_CACHE_KEY = 'sports_league_logos_cache_v3';
export const TEAMS_TTL_MS = 7 * 24 * 3_600_000;
const LOGOS_TTL_MS = 365 * 24 * 3_600_000;
const LOGO_BATCH_SIZE = 6;
// The service lists a 19th AFL "team" that is not a club; lists holding it
// were kept by earlier versions and are dropped.
const AFL_NOT_A_CLUB = '19';
const AFL_CLUBS = 18;

interface Stored<T> {
  data: T;
  timestamp: number;
}

function readStored<T>(key: string): Stored<T> | undefined {
  const raw = readStoredText(key);
  if (raw === null) return undefined;
  try {
    const parsed = obj(JSON.parse(raw));
    return typeof parsed.timestamp === 'number' && 'data' in parsed ? (parsed as unknown as Stored<T>) : undefined;
  } catch {
    return undefined;
  }
}

function removeStored(key: string): void {
  try {
    pageStorage()?.removeItem(key);
  } catch {
    // A blocked storage simply misses the cache.
  }
}

function normalizeTeam(team: Json, leagueKey: string): SportsTeam {
  return {
    id: str(team.id) ?? '',
    name: firstText(team.displayName, team.name) ?? '',
    shortName: firstText(team.shortDisplayName, team.abbreviation) ?? '',
    logo: firstLogo(team.logos) ?? str(team.logo),
    leagueId: leagueKey,
    location: str(team.location),
    abbreviation: str(team.abbreviation),
    color: str(team.color),
    alternateColor: str(team.alternateColor),
    standingSummary: str(team.standingSummary),
  };
}

function cachedTeams(leagueKey: string): SportsTeam[] | undefined {
  const key = TEAMS_CACHE_PREFIX + leagueKey;
  const stored = readStored<SportsTeam[]>(key);
  if (stored === undefined || !Array.isArray(stored.data)) return undefined;
  const teams = stored.data;
  const staleAfl =
    leagueKey === 'afl' && (teams.length > AFL_CLUBS || teams.some((team) => team.id === AFL_NOT_A_CLUB));
  if (staleAfl || Date.now() - stored.timestamp >= TEAMS_TTL_MS) {
    removeStored(key);
    return undefined;
  }
  return teams.map((team) => (team.leagueId ? team : { ...team, leagueId: leagueKey }));
}

/** The league's teams, from page storage while younger than 7 days. */
export async function fetchLeagueTeams(leagueKey: string): Promise<SportsTeam[]> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return [];
  const cached = cachedTeams(leagueKey);
  if (cached !== undefined) return cached;
  try {
    const answer = await espnFetchJson(siteUrl(config, '/teams'), { ttlMs: TEAMS_TTL_MS });
    const teams: SportsTeam[] = [];
    for (const sport of objs(obj(answer).sports)) {
      for (const league of objs(sport.leagues)) {
        for (const entry of objs(league.teams)) {
          const team = normalizeTeam(obj(entry.team), leagueKey);
          if (leagueKey === 'afl' && team.id === AFL_NOT_A_CLUB) continue;
          teams.push(team);
        }
      }
    }
    if (teams.length > 0) writeStoredText(TEAMS_CACHE_PREFIX + leagueKey, JSON.stringify({ data: teams, timestamp: Date.now() }));
    return teams;
  } catch {
    return [];
  }
}

function leagueLogo(answer: unknown): string | undefined {
  const logos = objs(obj(answer).logos);
  const dark = logos.find((logo) => arr(logo.rel).includes('dark'));
  return str((dark ?? logos[0])?.href);
}

/** League key to logo URL; only leagues missing from page storage are asked, 6 at a time. */
export async function fetchLeagueLogos(
  leagueKeys: readonly string[] = SPORTS_LEAGUES.map((league) => league.id),
): Promise<Record<string, string>> {
  const stored = readStored<Record<string, string>>(LOGOS_CACHE_KEY);
  const logos: Record<string, string> = { ...obj(stored?.data) } as Record<string, string>;
  const missing = leagueKeys.filter((key) => leagueConfig(key) !== undefined && !Object.hasOwn(logos, key));
  for (let at = 0; at < missing.length; at += LOGO_BATCH_SIZE) {
    await Promise.all(
      missing.slice(at, at + LOGO_BATCH_SIZE).map(async (key) => {
        const config = leagueConfig(key)!;
        try {
          const answer = await espnFetchJson(`${coreBase()}/v2/sports/${config.sport}/leagues/${config.league}`, {
            ttlMs: LOGOS_TTL_MS,
          });
          const logo = leagueLogo(answer);
          if (logo !== undefined) logos[key] = logo;
        } catch {
          // A league without its logo shows its emblem.
        }
      }),
    );
  }
  if (missing.length > 0) writeStoredText(LOGOS_CACHE_KEY, JSON.stringify({ data: logos, timestamp: Date.now() }));
  return logos;
}

const CACHE_PREFIXES = ['sports_teams_cache_', 'sports_league_logos_', 'sports_logo_'];

/** Drops the sports client's page-storage caches. */
export function clearSportsCaches(): void {
  const storage = pageStorage();
  if (storage === undefined) return;
  try {
    const keys: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key !== null && CACHE_PREFIXES.some((prefix) => key.startsWith(prefix))) keys.push(key);
    }
    for (const key of keys) storage.removeItem(key);
  } catch {
    // A blocked storage has nothing of ours to drop.
  }
}
