// The sports service's four hosts, by role: the first site API host (scores,
// teams, news, summaries, standings, athletes), the second one (the same API,
// asked only when the first refuses), the core API host (league records and
// season leaders) and the logo host (team logos and player headshots). A test
// run moves each to this machine through the desktop's endpoints.
import { endpointFor } from '../../bridge/endpoints';
import { leagueConfig, LEAGUE_CONFIG, type LeagueConfig } from './leagues';

export const SPORTS_SITE_SERVICE = 'sports-site';
export const SPORTS_SITE_2_SERVICE = 'sports-site-2';
export const SPORTS_CORE_SERVICE = 'sports-core';
export const SPORTS_LOGOS_SERVICE = 'sports-logos';

const REAL_SITE_BASE = 'https://site.api.espn.com';
const REAL_SITE_2_BASE = 'https://site.web.api.espn.com';
const REAL_CORE_BASE = 'https://sports.core.api.espn.com';
const REAL_LOGOS_BASE = 'https://a.espncdn.com';

export const siteBase = (): string => endpointFor(SPORTS_SITE_SERVICE, REAL_SITE_BASE);
export const site2Base = (): string => endpointFor(SPORTS_SITE_2_SERVICE, REAL_SITE_2_BASE);
export const coreBase = (): string => endpointFor(SPORTS_CORE_SERVICE, REAL_CORE_BASE);
export const logosBase = (): string => endpointFor(SPORTS_LOGOS_SERVICE, REAL_LOGOS_BASE);

/** The site API path of a league: ".../apis/site/v2/sports/football/nfl" followed by `path`. */
export function siteUrl(config: LeagueConfig, path: string): string {
  return `${siteBase()}/apis/site/v2/sports/${config.sport}/${config.league}${path}`;
}

/** The common athlete path on the first site host. */
export function athleteUrl(config: LeagueConfig, athleteId: string, suffix = ''): string {
  return `${siteBase()}/apis/common/v3/sports/${config.sport}/${config.league}/athletes/${encodeURIComponent(athleteId)}${suffix}`;
}

/** Team-level requests of an unknown league ask as the nfl would. */
export function teamLevelConfig(key: string): LeagueConfig {
  return leagueConfig(key) ?? LEAGUE_CONFIG.nfl;
}

export function headshotUrl(sport: string, athleteId: string): string {
  return `${logosBase()}/i/headshots/${sport}/players/full/${athleteId}.png`;
}

const LOGO_FOLDERS: Readonly<Record<string, string>> = {
  nfl: 'nfl',
  'college-football': 'ncaa',
  'mens-college-basketball': 'ncaa',
  'womens-college-basketball': 'ncaa',
  nba: 'nba',
  wnba: 'wnba',
  mlb: 'mlb',
  nhl: 'nhl',
  ufc: 'mma',
  pga: 'golf',
  lpga: 'golf',
  atp: 'tennis',
  wta: 'tennis',
  f1: 'racing',
  nascar: 'racing',
  indycar: 'racing',
  'rugby-180659': 'rugby/teams',
  'rugby-164205': 'rugby/teams',
  'rugby-267979': 'rugby/teams',
  'rugby-242041': 'rugby/teams',
  'rugby-270559': 'rugby/teams',
  'rugby-league-3': 'rugby/teams',
};

// The logo host names AFL clubs by a short code, not by the team id.
const AFL_CODES: readonly string[] = [
  'fre', 'melb', 'wce', 'syd', 'nmfc', 'wb', 'port', 'gws', 'carl', 'suns', 'bl', 'rich', 'haw', 'geel', 'adel', 'ess',
  'coll', 'stk',
];

const NOT_A_TEAM = new Set(['TBD', 'field', 'session', 'session2']);

/** The logo host's address of a team logo, for answers that carry none. */
export function teamLogoFallbackUrl(teamId: string | undefined, leagueKey: string): string | undefined {
  if (teamId === undefined || teamId === '' || NOT_A_TEAM.has(teamId)) return undefined;
  let folder: string | undefined;
  let name = teamId;
  if (leagueKey.startsWith('soccer-')) folder = 'soccer';
  else if (leagueKey === 'afl') {
    const index = Number(teamId);
    if (!Number.isInteger(index) || index < 1 || index > AFL_CODES.length) return undefined;
    folder = 'afl';
    name = AFL_CODES[index - 1];
  } else folder = Object.hasOwn(LOGO_FOLDERS, leagueKey) ? LOGO_FOLDERS[leagueKey] : undefined;
  return folder === undefined ? undefined : `${logosBase()}/i/teamlogos/${folder}/500/${name}.png`;
}
