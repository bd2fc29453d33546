// Which league a team belongs to, told from what a screen knows of it: an id
// it carries, the folder of its logo on the sports service, or a well-known
// name. A favourite whose league cannot be told is kept and marked for repair.

export type LeagueConfidence = 'explicit' | 'logo' | 'exact-name' | 'unknown';

export interface DetectableTeam {
  leagueId?: string | null;
  logo?: string | null;
  name?: string | null;
}

const LOGO_FOLDERS = ['nba', 'nfl', 'mlb', 'nhl', 'wnba', 'afl'];

// Lower case; the first league whose list holds a name wins.
const KNOWN_NAMES: readonly (readonly [string, readonly string[]])[] = [
  ['nba', [
    'atlanta hawks', 'boston celtics', 'brooklyn nets', 'charlotte hornets', 'chicago bulls', 'cleveland cavaliers',
    'dallas mavericks', 'denver nuggets', 'detroit pistons', 'golden state warriors', 'houston rockets', 'indiana pacers',
    'la clippers', 'los angeles clippers', 'los angeles lakers', 'memphis grizzlies', 'miami heat', 'milwaukee bucks',
    'minnesota timberwolves', 'new orleans pelicans', 'new york knicks', 'oklahoma city thunder', 'orlando magic',
    'philadelphia 76ers', 'phoenix suns', 'portland trail blazers', 'sacramento kings', 'san antonio spurs',
    'toronto raptors', 'utah jazz', 'washington wizards', 'nuggets', 'celtics', 'lakers', 'warriors', 'bulls', 'knicks',
    '76ers', 'sixers', 'bucks', 'clippers', 'mavericks', 'mavs', 'grizzlies', 'pelicans', 'timberwolves', 'trail blazers',
    'blazers', 'wizards', 'pacers', 'cavaliers', 'cavs', 'raptors',
  ]],
  ['nfl', [
    'arizona cardinals', 'atlanta falcons', 'baltimore ravens', 'buffalo bills', 'carolina panthers', 'chicago bears',
    'cincinnati bengals', 'cleveland browns', 'dallas cowboys', 'denver broncos', 'detroit lions', 'green bay packers',
    'houston texans', 'indianapolis colts', 'jacksonville jaguars', 'kansas city chiefs', 'las vegas raiders',
    'los angeles chargers', 'los angeles rams', 'miami dolphins', 'minnesota vikings', 'new england patriots',
    'new orleans saints', 'new york giants', 'new york jets', 'philadelphia eagles', 'pittsburgh steelers',
    'san francisco 49ers', 'seattle seahawks', 'tampa bay buccaneers', 'tennessee titans', 'washington commanders',
    'broncos', 'chiefs', 'packers', 'cowboys', 'steelers', '49ers', 'niners', 'seahawks', 'bills', 'dolphins', 'ravens',
    'bengals', 'browns', 'buccaneers', 'bucs', 'titans', 'raiders', 'chargers', 'commanders', 'patriots',
  ]],
  ['mlb', [
    'arizona diamondbacks', 'atlanta braves', 'baltimore orioles', 'boston red sox', 'chicago cubs', 'chicago white sox',
    'cincinnati reds', 'cleveland guardians', 'colorado rockies', 'detroit tigers', 'houston astros', 'kansas city royals',
    'los angeles angels', 'los angeles dodgers', 'miami marlins', 'milwaukee brewers', 'minnesota twins', 'new york mets',
    'new york yankees', 'oakland athletics', 'philadelphia phillies', 'pittsburgh pirates', 'san diego padres',
    'san francisco giants', 'seattle mariners', 'st. louis cardinals', 'st louis cardinals', 'tampa bay rays',
    'texas rangers', 'toronto blue jays', 'washington nationals', 'yankees', 'red sox', 'dodgers', 'cubs', 'braves', 'mets',
    'phillies', 'astros', 'mariners', 'white sox', 'guardians', 'blue jays', 'diamondbacks', 'd-backs',
  ]],
  ['nhl', [
    'anaheim ducks', 'arizona coyotes', 'boston bruins', 'buffalo sabres', 'calgary flames', 'carolina hurricanes',
    'chicago blackhawks', 'colorado avalanche', 'columbus blue jackets', 'dallas stars', 'detroit red wings',
    'edmonton oilers', 'florida panthers', 'los angeles kings', 'minnesota wild', 'montreal canadiens',
    'nashville predators', 'new jersey devils', 'new york islanders', 'new york rangers', 'ottawa senators',
    'philadelphia flyers', 'pittsburgh penguins', 'san jose sharks', 'seattle kraken', 'st. louis blues', 'st louis blues',
    'tampa bay lightning', 'toronto maple leafs', 'utah hockey club', 'utah mammoth', 'vancouver canucks',
    'vegas golden knights', 'washington capitals', 'winnipeg jets', 'canadiens', 'habs', 'maple leafs', 'leafs', 'bruins',
    'blackhawks', 'red wings', 'penguins', 'flyers', 'capitals', 'lightning', 'hurricanes', 'canes', 'devils', 'islanders',
    'sabres', 'blue jackets', 'avalanche', 'avs', 'kraken', 'canucks', 'golden knights',
  ]],
  ['wnba', [
    'atlanta dream', 'chicago sky', 'connecticut sun', 'dallas wings', 'indiana fever', 'las vegas aces',
    'los angeles sparks', 'minnesota lynx', 'new york liberty', 'phoenix mercury', 'seattle storm', 'washington mystics',
    'golden state valkyries', 'valkyries',
  ]],
  ['afl', [
    'adelaide crows', 'brisbane lions', 'carlton blues', 'collingwood magpies', 'essendon bombers', 'fremantle dockers',
    'geelong cats', 'gold coast suns', 'greater western sydney giants', 'hawthorn hawks', 'melbourne demons',
    'north melbourne kangaroos', 'port adelaide power', 'richmond tigers', 'st kilda saints', 'sydney swans',
    'west coast eagles', 'western bulldogs',
  ]],
  ['soccer-eng.1', [
    'arsenal', 'aston villa', 'bournemouth', 'brentford', 'brighton & hove albion', 'brighton', 'chelsea',
    'crystal palace', 'everton', 'fulham', 'ipswich town', 'ipswich', 'leicester city', 'leicester', 'liverpool',
    'manchester city', 'man city', 'manchester united', 'man utd', 'newcastle united', 'newcastle', 'nottingham forest',
    'southampton', 'tottenham hotspur', 'tottenham', 'west ham united', 'west ham', 'wolverhampton wanderers', 'wolves',
  ]],
  ['soccer-esp.1', [
    'real madrid', 'barcelona', 'fc barcelona', 'atletico madrid', 'atlético madrid', 'sevilla', 'valencia',
    'villarreal', 'real betis', 'real sociedad', 'athletic bilbao', 'athletic club',
  ]],
  ['soccer-ger.1', [
    'bayern munich', 'fc bayern', 'bayern', 'borussia dortmund', 'dortmund', 'bayer leverkusen', 'leverkusen',
    'rb leipzig', 'leipzig', 'eintracht frankfurt', 'vfb stuttgart',
  ]],
  ['soccer-ita.1', ['juventus', 'inter milan', 'internazionale', 'ac milan', 'napoli', 'as roma', 'lazio', 'atalanta', 'fiorentina']],
  ['soccer-fra.1', [
    'paris saint-germain', 'paris saint germain', 'psg', 'marseille', 'olympique marseille', 'lyon', 'olympique lyonnais',
    'monaco', 'as monaco', 'lille',
  ]],
  ['soccer-usa.1', [
    'inter miami', 'inter miami cf', 'la galaxy', 'lafc', 'los angeles fc', 'seattle sounders', 'atlanta united',
    'columbus crew', 'new york red bulls', 'new york city fc', 'nycfc', 'philadelphia union',
  ]],
];

const LEAGUE_OF_NAME: ReadonlyMap<string, string> = (() => {
  const map = new Map<string, string>();
  for (const [league, names] of KNOWN_NAMES) for (const name of names) if (!map.has(name)) map.set(name, league);
  return map;
})();

function leagueOfLogo(logo: string): string | null {
  let path: string;
  try {
    path = new URL(logo).pathname.toLowerCase();
  } catch {
    return null;
  }
  const match = /\/teamlogos\/([a-z]+)\//.exec(path);
  return match !== null && LOGO_FOLDERS.includes(match[1]) ? match[1] : null;
}

const nameKey = (name: string) => name.toLowerCase().trim().replace(/\s+/g, ' ').replace(/[\u2018\u2019]/g, "'");

export function detectTeamLeague(team: DetectableTeam | null | undefined): { leagueId: string | null; confidence: LeagueConfidence } {
  if (team === null || team === undefined) return { leagueId: null, confidence: 'unknown' };
  const explicit = typeof team.leagueId === 'string' ? team.leagueId.trim().toLowerCase() : '';
  if (explicit !== '') return { leagueId: explicit, confidence: 'explicit' };
  if (typeof team.logo === 'string' && team.logo !== '') {
    const league = leagueOfLogo(team.logo);
    if (league !== null) return { leagueId: league, confidence: 'logo' };
  }
  if (typeof team.name === 'string') {
    const league = LEAGUE_OF_NAME.get(nameKey(team.name));
    if (league !== undefined) return { leagueId: league, confidence: 'exact-name' };
  }
  return { leagueId: null, confidence: 'unknown' };
}

/** The team's league alone; null when it cannot be told. */
export const detectLeagueId = (team: DetectableTeam | null | undefined): string | null => detectTeamLeague(team).leagueId;
