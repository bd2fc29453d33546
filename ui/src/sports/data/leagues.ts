// The fixed table of the 45 leagues the sports screens follow. The key is
// the league's id everywhere in the interface (links, favourites,
// preferences); `serviceLeague` is the path segment the service knows it by.

export interface LeagueConfig {
  sport: string;
  league: string;
  name: string;
  category: string;
}

export interface SportsLeague {
  id: string;
  name: string;
  sport: string;
  category: string;
}

type Row = readonly [key: string, sport: string, serviceLeague: string, name: string];

const soccer = (league: string, name: string): Row => [`soccer-${league}`, 'soccer', league, name];
const rugby = (league: string, name: string): Row => [`rugby-${league}`, 'rugby', league, name];

const ROWS: readonly Row[] = [
  ['nfl', 'football', 'nfl', 'NFL'],
  ['college-football', 'football', 'college-football', 'NCAAF'],
  ['nba', 'basketball', 'nba', 'NBA'],
  ['mens-college-basketball', 'basketball', 'mens-college-basketball', 'NCAAM'],
  ['womens-college-basketball', 'basketball', 'womens-college-basketball', 'NCAAW'],
  ['wnba', 'basketball', 'wnba', 'WNBA'],
  ['mlb', 'baseball', 'mlb', 'MLB'],
  ['nhl', 'hockey', 'nhl', 'NHL'],
  soccer('fifa.world', 'FIFA World Cup'),
  soccer('fifa.wwc', "FIFA Women's World Cup"),
  soccer('eng.1', 'Premier League'),
  soccer('eng.2', 'Championship'),
  soccer('esp.1', 'La Liga'),
  soccer('ger.1', 'Bundesliga'),
  soccer('ita.1', 'Serie A'),
  soccer('fra.1', 'Ligue 1'),
  soccer('usa.1', 'MLS'),
  soccer('usa.nwsl', 'NWSL'),
  soccer('usa.nwsl.cup', 'NWSL Challenge Cup'),
  soccer('uefa.champions', 'Champions League'),
  soccer('uefa.europa', 'Europa League'),
  soccer('uefa.europa.conf', 'Conference League'),
  soccer('uefa.nations', 'UEFA Nations League'),
  soccer('mex.1', 'Liga MX'),
  soccer('ned.1', 'Eredivisie'),
  soccer('por.1', 'Primeira Liga'),
  soccer('bra.1', 'Brasileirão Série A'),
  soccer('bra.2', 'Brasileirão Série B'),
  soccer('bra.3', 'Brasileirão Série C'),
  soccer('bra.copa_do_brazil', 'Copa do Brasil'),
  ['ufc', 'mma', 'ufc', 'UFC'],
  ['pga', 'golf', 'pga', 'PGA Tour'],
  ['lpga', 'golf', 'lpga', 'LPGA'],
  ['atp', 'tennis', 'atp', 'ATP Tour'],
  ['wta', 'tennis', 'wta', 'WTA Tour'],
  ['f1', 'racing', 'f1', 'Formula 1'],
  ['nascar', 'racing', 'nascar-premier', 'NASCAR Cup'],
  ['indycar', 'racing', 'irl', 'IndyCar'],
  rugby('180659', 'Six Nations'),
  rugby('164205', 'Rugby World Cup'),
  rugby('267979', 'Premiership'),
  rugby('242041', 'Super Rugby'),
  rugby('270559', 'Top 14'),
  ['rugby-league-3', 'rugby-league', '3', 'NRL'],
  ['afl', 'australian-football', 'afl', 'AFL'],
];

/** Every league, in the table's order; the category is the sport. */
export const SPORTS_LEAGUES: readonly SportsLeague[] = ROWS.map(([id, sport, , name]) => ({
  id,
  name,
  sport,
  category: sport,
}));

export const LEAGUE_CONFIG: Readonly<Record<string, LeagueConfig>> = Object.fromEntries(
  ROWS.map(([id, sport, league, name]) => [id, { sport, league, name, category: sport }]),
);

export const SPORT_CATEGORY_NAMES: Readonly<Record<string, string>> = {
  football: 'Football',
  basketball: 'Basketball',
  baseball: 'Baseball',
  hockey: 'Hockey',
  soccer: 'Soccer',
  mma: 'MMA & Combat',
  golf: 'Golf',
  tennis: 'Tennis',
  racing: 'Racing',
  rugby: 'Rugby Union',
  'rugby-league': 'Rugby League',
  'australian-football': 'Australian Football',
};

export const DEFAULT_LIVE_LEAGUES: readonly string[] = [
  'soccer-fifa.world', 'soccer-fifa.wwc', 'nfl', 'college-football', 'nba', 'mens-college-basketball', 'mlb', 'nhl',
  'soccer-bra.1', 'soccer-bra.2', 'soccer-bra.copa_do_brazil', 'soccer-eng.1', 'soccer-uefa.champions',
  'soccer-usa.1', 'soccer-usa.nwsl', 'soccer-uefa.nations', 'ufc', 'rugby-180659', 'rugby-league-3', 'afl',
];

export const DEFAULT_UPCOMING_LEAGUES: readonly string[] = [
  'soccer-fifa.world', 'soccer-fifa.wwc', 'nfl', 'college-football', 'nba', 'mens-college-basketball', 'mlb', 'nhl',
  'soccer-bra.1', 'soccer-bra.2', 'soccer-bra.copa_do_brazil', 'soccer-eng.1', 'soccer-esp.1', 'soccer-ger.1',
  'soccer-ita.1', 'soccer-uefa.champions', 'soccer-usa.1', 'soccer-usa.nwsl', 'soccer-uefa.nations', 'ufc', 'f1',
  'rugby-180659', 'rugby-164205', 'rugby-267979', 'rugby-242041', 'rugby-270559', 'rugby-league-3', 'afl',
];

/** Leagues whose events have athletes, not teams. */
export const INDIVIDUAL_SPORT_LEAGUES: readonly string[] = ['ufc', 'f1', 'nascar', 'indycar', 'pga', 'lpga', 'atp', 'wta'];

/** College leagues (the last two are not followed, but their names are recognised). */
export const COLLEGE_LEAGUES: readonly string[] = [
  'mens-college-basketball', 'womens-college-basketball', 'college-football', 'college-baseball', 'college-softball',
];

export function leagueConfig(key: string): LeagueConfig | undefined {
  return Object.hasOwn(LEAGUE_CONFIG, key) ? LEAGUE_CONFIG[key] : undefined;
}

/** The league's display name; an unknown key reads as itself upper-cased. */
export function leagueDisplayName(key: string): string {
  return leagueConfig(key)?.name ?? key.toUpperCase();
}

export function getAllLeagues(): { id: string; name: string; sport: string }[] {
  return SPORTS_LEAGUES.map(({ id, name, sport }) => ({ id, name, sport }));
}

export function getLeagueCategories(): { id: string; name: string; leagues: string[] }[] {
  const categories = new Map<string, string[]>();
  for (const league of SPORTS_LEAGUES) {
    const keys = categories.get(league.category) ?? [];
    keys.push(league.id);
    categories.set(league.category, keys);
  }
  return [...categories].map(([id, leagues]) => ({ id, name: SPORT_CATEGORY_NAMES[id] ?? id, leagues }));
}

export function getLeaguesByCategory(category: string): { id: string; name: string; sport: string }[] {
  return SPORTS_LEAGUES.filter((league) => league.category === category).map(({ id, name, sport }) => ({
    id,
    name,
    sport,
  }));
}

const SOCCER_FOR_SPORT_WORD = [
  'eng.1', 'eng.2', 'esp.1', 'ger.1', 'ita.1', 'fra.1', 'usa.1', 'usa.nwsl', 'usa.nwsl.cup', 'uefa.champions',
  'uefa.europa', 'uefa.europa.conf', 'uefa.nations', 'mex.1', 'ned.1', 'por.1', 'fifa.world', 'fifa.wwc',
].map((league) => `soccer-${league}`);

const LEAGUES_FOR_SPORT_WORD: Readonly<Record<string, readonly string[]>> = {
  football: ['nfl', 'college-football'],
  'american football': ['nfl', 'college-football'],
  basketball: ['nba', 'mens-college-basketball', 'wnba'],
  baseball: ['mlb'],
  hockey: ['nhl'],
  soccer: SOCCER_FOR_SPORT_WORD,
  'rugby union': ['rugby-180659', 'rugby-164205', 'rugby-267979', 'rugby-242041', 'rugby-270559'],
  'rugby league': ['rugby-league-3'],
  'australian football': ['afl'],
  'aussie rules': ['afl'],
  afl: ['afl'],
};

/** The leagues a sport word (as a channel or a listing names it) stands for. */
export function getLeaguesForSport(word: string): string[] {
  const key = word.trim().toLowerCase();
  return Object.hasOwn(LEAGUES_FOR_SPORT_WORD, key) ? [...LEAGUES_FOR_SPORT_WORD[key]] : [];
}
