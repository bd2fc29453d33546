// Team names taken apart the way channel names carry them: a city (or a club's
// place), a nickname, and the words worth searching for. The lists are fixed
// data; entries are checked longest first so "New York City" wins over "New York".

const CITIES_AS_LISTED = [
  'San Francisco', 'Golden State', 'New England', 'Tampa Bay', 'Green Bay', 'Kansas City', 'Oklahoma City',
  'New York City', 'New York', 'New Orleans', 'Los Angeles', 'San Antonio', 'San Diego', 'San Jose', 'North Carolina',
  'South Carolina', 'West Virginia', 'Saint Louis', 'St. Louis', 'St Louis', 'Salt Lake City', 'Salt Lake', 'Saint Paul',
  'St. Paul', 'St Paul', 'Las Vegas', 'Fort Worth', 'St. Petersburg', 'Real Madrid', 'Atletico Madrid',
  'Paris Saint-Germain', 'Bayern Munich', 'Borussia Dortmund', 'Inter Milan', 'AC Milan', 'Aston Villa', 'West Ham',
  'Crystal Palace', 'Wolverhampton Wanderers', 'Arizona', 'Atlanta', 'Austin', 'Baltimore', 'Boston', 'Buffalo',
  'Carolina', 'Charlotte', 'Chicago', 'Cincinnati', 'Cleveland', 'Dallas', 'Denver', 'Detroit', 'Houston',
  'Indianapolis', 'Indiana', 'Jacksonville', 'Miami', 'Milwaukee', 'Minnesota', 'Memphis', 'Nashville', 'Oakland',
  'Orlando', 'Philadelphia', 'Phoenix', 'Pittsburgh', 'Portland', 'Sacramento', 'Seattle', 'Tennessee', 'Texas',
  'Toronto', 'Utah', 'Vancouver', 'Washington', 'Montreal', 'Calgary', 'Edmonton', 'Ottawa', 'Winnipeg', 'Vegas',
  'Columbus', 'Anaheim', 'Colorado', 'Florida', 'Flamengo', 'Palmeiras', 'Corinthians', 'Santos', 'Sao Paulo', 'Gremio',
  'Internacional', 'Manchester', 'Tottenham', 'Blackburn', 'Blackpool', 'Newcastle', 'Swindon', 'Coventry', 'Luton',
  'Cambridge', 'Rangers', 'Celtic', 'Aberdeen', 'Hibernian', 'Hearts', 'Arsenal', 'Chelsea', 'Liverpool', 'Everton',
  'Fulham', 'Brentford', 'Brighton', 'Bournemouth', 'Burnley', 'Southampton', 'Leicester', 'Leeds', 'Watford', 'Norwich',
  'Juventus', 'Napoli', 'Roma', 'Lazio', 'Fiorentina', 'Atalanta', 'Bologna', 'Torino', 'Barcelona', 'Sevilla',
  'Valencia', 'Villarreal', 'Betis', 'Sociedad', 'Bilbao', 'Monaco', 'Lyon', 'Marseille', 'Lille', 'Nice', 'Rennes',
  'Lens', 'Leipzig', 'Leverkusen', 'Frankfurt', 'Stuttgart', 'Wolfsburg', 'Freiburg', 'Hoffenheim', 'Gold Coast',
  'Port Adelaide', 'West Coast', 'North Melbourne', 'Greater Western Sydney', 'St Kilda', 'Adelaide', 'Brisbane',
  'Fremantle', 'Geelong', 'Hawthorn', 'Collingwood', 'Essendon', 'Richmond', 'Sydney', 'Carlton',
];

const CLUB_PREFIXES = [
  'Sporting', 'Real', 'Inter', 'FC', 'CF', 'SC', 'AC', 'AS', 'AFC', 'SS', 'BSC', 'US', 'Borussia', 'Bayern', 'Atletico',
  'Athletic', 'Club', 'CD', 'Racing', 'Deportivo', 'Dynamo', 'Dinamo', 'Lokomotiv', 'CSKA', 'Red Bull', 'Red Bulls',
  'United', 'City',
];

const COLLEGES_AS_LISTED = [
  'North Carolina', 'South Carolina', 'Florida State', 'Ohio State', 'Penn State', 'Michigan State', 'Oklahoma State',
  'Oregon State', 'Washington State', 'Kansas State', 'Arizona State', 'Colorado State', 'San Diego State',
  'San Jose State', 'Fresno State', 'Boise State', 'Utah State', 'New Mexico State', 'Texas A&M', 'Texas Tech',
  'Notre Dame', 'Ole Miss', 'Wake Forest', 'Boston College', 'Georgia Tech', 'Virginia Tech', 'West Virginia',
  'East Carolina', 'Western Kentucky', 'Southern Miss', 'Alabama', 'Georgia', 'Michigan', 'Ohio', 'Texas', 'Florida',
  'Tennessee', 'LSU', 'Auburn', 'Clemson', 'Oklahoma', 'Oregon', 'Washington', 'Utah', 'USC', 'UCLA', 'Miami',
  'Kentucky', 'Arkansas', 'Missouri', 'Wisconsin', 'Iowa', 'Nebraska', 'Minnesota', 'Indiana', 'Illinois', 'Purdue',
  'Stanford', 'California', 'Colorado', 'Arizona', 'Baylor', 'TCU', 'BYU', 'Houston', 'Cincinnati', 'UCF', 'Memphis',
];

// Array.prototype.sort is stable, so entries of equal length keep the listed order.
const longestFirst = (list: readonly string[]) => [...list].sort((a, b) => b.length - a.length);

/** The cities, longest first. */
export const CITIES: readonly string[] = longestFirst(CITIES_AS_LISTED);
const COLLEGES: readonly string[] = longestFirst(COLLEGES_AS_LISTED);

const FC_WORDS = /\b(?:fc|cf|sc)\b/gi;
const CORE_STOP_WORDS = new Set(['fc', 'cf', 'sc', 'the', 'club', 'united', 'city']);

const collapse = (text: string) => text.replace(/\s+/g, ' ').trim();

/** Whether `name` begins with `entry` followed by a blank (case-insensitive). */
function startsWithWord(name: string, entry: string): boolean {
  return name.length > entry.length && name[entry.length] === ' ' && name.slice(0, entry.length).toLowerCase() === entry.toLowerCase();
}

/** The first listed city the name begins with, leaving a non-empty rest. */
function leadingCity(name: string): { city: string; rest: string } | null {
  for (const city of CITIES) {
    if (!startsWithWord(name, city)) continue;
    const rest = name.slice(city.length).trim();
    if (rest !== '') return { city: name.slice(0, city.length), rest };
  }
  return null;
}

export function splitCityNickname(name: string): { city: string; nickname: string } {
  const trimmed = collapse(name);
  const listed = leadingCity(trimmed);
  if (listed !== null) return { city: listed.city, nickname: listed.rest };
  const lastBlank = trimmed.lastIndexOf(' ');
  if (lastBlank < 0) return { city: '', nickname: trimmed };
  return { city: trimmed.slice(0, lastBlank), nickname: trimmed.slice(lastBlank + 1) };
}

export function stripCity(name: string): string {
  return leadingCity(collapse(name))?.rest ?? name;
}

export interface ParsedTeamName {
  fullName: string;
  city: string;
  nickname: string;
  coreTerms: string[];
}

function cityAndRest(name: string): { city: string; rest: string } {
  for (const city of CITIES) {
    if (name.toLowerCase() === city.toLowerCase()) return { city: name, rest: '' };
    if (startsWithWord(name, city)) return { city: name.slice(0, city.length), rest: name.slice(city.length).trim() };
  }
  for (const prefix of CLUB_PREFIXES) {
    if (!startsWithWord(name, prefix)) continue;
    const remainder = name.slice(prefix.length + 1);
    const city = CITIES.find((c) => remainder.toLowerCase().startsWith(c.toLowerCase()));
    if (city !== undefined) {
      return { city: remainder.slice(0, city.length), rest: collapse(`${name.slice(0, prefix.length)} ${remainder.slice(city.length)}`) };
    }
  }
  const split = splitCityNickname(name);
  return { city: split.city, rest: split.nickname };
}

export function parseTeamName(name: string): ParsedTeamName {
  const fullName = collapse(name.replace(/[_\-.]+/g, ' '));
  const { city, rest } = cityAndRest(collapse(name));
  const withoutFc = collapse(rest.replace(FC_WORDS, ' '));
  const coreTerms = fullName
    .split(' ')
    .map((word) => word.toLowerCase().replace(/[^\p{L}\p{N}]/gu, ''))
    .filter((word) => word.length >= 3 && !CORE_STOP_WORDS.has(word));
  return { fullName, city, nickname: withoutFc !== '' ? withoutFc : rest, coreTerms };
}

export function collegeSchoolName(name: string): string {
  const plain = collapse(name.replace(/\([^)]*\)/g, ' '));
  const lower = plain.toLowerCase();
  const school = COLLEGES.find((entry) => lower === entry.toLowerCase() || startsWithWord(plain, entry));
  if (school !== undefined) return plain.slice(0, school.length);
  const lastBlank = plain.lastIndexOf(' ');
  return lastBlank < 0 ? plain : plain.slice(0, lastBlank);
}
