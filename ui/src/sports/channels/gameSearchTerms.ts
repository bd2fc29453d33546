// The phrases a game is looked for by in channel names and programme titles:
// the two teams' cities, nicknames and core words in both orders, a college
// game by its schools, a fight card or a race by its title alone.
import { COLLEGE_LEAGUES, INDIVIDUAL_SPORT_LEAGUES } from '../data/leagues';
import { collegeSchoolName, parseTeamName, stripCity } from '../links/teamNames';

/** Runs of "_", "-" and "." read as a blank; white space collapsed and trimmed. */
export function cleanSearchPhrase(phrase: string): string {
  return phrase.replace(/[_\-.]+/g, ' ').replace(/\s+/g, ' ').trim();
}

const isIndividual = (league: string) => INDIVIDUAL_SPORT_LEAGUES.includes(league);
const isCollege = (league: string) => COLLEGE_LEAGUES.includes(league);

/** Cleaned, at least two characters, each phrase once whatever its case. */
function distinctPhrases(phrases: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of phrases) {
    const phrase = cleanSearchPhrase(raw);
    const key = phrase.toLowerCase();
    if (phrase.length < 2 || seen.has(key)) continue;
    seen.add(key);
    out.push(phrase);
  }
  return out;
}

export function buildGameSearchTerms(home: string, away: string, league: string, title = ''): string[] {
  if (isIndividual(league) && title.trim() !== '') return [title.trim()];
  if (isCollege(league)) {
    const a = collegeSchoolName(home);
    const b = collegeSchoolName(away);
    const pair = (x: string, y: string) => (x !== '' && y !== '' ? `${x} ${y}` : '');
    return distinctPhrases([pair(a, b), pair(b, a), pair(home.trim(), away.trim())]);
  }
  const a = parseTeamName(home);
  const b = parseTeamName(away);
  const phrases: string[] = [];
  if (a.city !== '' && b.city !== '') phrases.push(`${a.city} ${b.city}`, `${b.city} ${a.city}`);
  if (a.nickname !== '' && b.nickname !== '') phrases.push(`${a.nickname} ${b.nickname}`, `${b.nickname} ${a.nickname}`);
  if (a.city !== '' && b.nickname !== '') phrases.push(`${a.city} ${b.nickname}`);
  if (b.city !== '' && a.nickname !== '') phrases.push(`${b.city} ${a.nickname}`);
  const strippedA = stripCity(home);
  const strippedB = stripCity(away);
  phrases.push(`${strippedA} ${strippedB}`, `${strippedB} ${strippedA}`);
  if (a.coreTerms.length > 0 && b.coreTerms.length > 0) phrases.push([...a.coreTerms, ...b.coreTerms].join(' '));
  const kept = distinctPhrases(phrases);
  return kept.length > 0 ? kept : distinctPhrases([`${home} ${away}`]);
}

/** The one phrase that fills a search box for the game. */
export function primaryGameSearchTerm(home: string, away: string, league: string, title = ''): string {
  if (isIndividual(league) && title.trim() !== '') return title.trim();
  if (away.trim() === '') {
    const parsed = parseTeamName(home);
    return parsed.city !== '' ? parsed.city : parsed.nickname !== '' ? parsed.nickname : stripCity(home);
  }
  if (isCollege(league)) return `${collegeSchoolName(home)} ${collegeSchoolName(away)}`;
  return buildGameSearchTerms(home, away, league, title)[0] ?? `${stripCity(home)} ${stripCity(away)}`;
}
