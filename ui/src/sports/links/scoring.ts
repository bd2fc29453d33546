// How well a channel carries a team: exact names first, then every city and
// nickname word found as a whole word, then the nickname alone, each marked
// down for extra words and for naming another team's city. A channel that
// names a pairing ("Lakers vs Celtics") is a single game, not the team's
// channel, and scores low.
import { normalizeForSearch } from '../../data/searchTerms';
import type { SportsTeam } from '../data/types';
import { CITIES, splitCityNickname, stripCity } from './teamNames';

export type MatchMode = 'full' | 'both' | 'nickname';

/** What scoring reads of a channel row. */
export interface ScoredChannel {
  stream_id: string;
  name?: string | null;
  alias?: string | null;
  source_id?: string | null;
  category_ids?: unknown;
  [column: string]: unknown;
}

export interface ChannelCandidate<C extends ScoredChannel = ScoredChannel> {
  channel: C;
  score: number;
  reason: 'name' | 'alias' | 'nickname';
  matchedTerm: string;
}

export type ScoredTeam = Pick<SportsTeam, 'name'> & Partial<Pick<SportsTeam, 'shortName'>>;

const NOISE_WORDS = new Set([
  'hd', 'fhd', 'uhd', '4k', '8k', 'sd', 'tv', 'ch', 'channel', 'net', 'network', 'us', 'usa', 'uk', 'live', 'premium',
  'feed', 'stream', 'sports', 'sport',
]);

const isWordChar = (code: number) => (code >= 97 && code <= 122) || (code >= 48 && code <= 57);

/** Whether the term occurs in the text as a whole word (bounded by anything but a to z and 0 to 9). */
export function isWholeWordIn(term: string, text: string): boolean {
  if (term === '') return false;
  for (let at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1)) {
    const before = at === 0 || !isWordChar(text.charCodeAt(at - 1));
    const end = at + term.length;
    if (before && (end === text.length || !isWordChar(text.charCodeAt(end)))) return true;
  }
  return false;
}

export const containsAllTerms = (terms: readonly string[], text: string) =>
  terms.length > 0 && terms.every((term) => isWholeWordIn(term, text));

const words = (text: string) => text.split(/\s+/).filter((w) => w !== '');

export interface TeamTerms {
  city: string[];
  nickname: string[];
  all: string[];
  /** The team's name and short name, normalized. */
  name: string;
  shortName: string;
}

export function teamTerms(team: ScoredTeam): TeamTerms {
  const stripped = normalizeForSearch(stripCity(team.name));
  let nickname = words(stripped !== '' ? stripped : normalizeForSearch(team.name)).filter((w) => w.length >= 3);
  if (nickname.length === 1 && nickname[0].length < 4) nickname = [];
  const city = words(normalizeForSearch(splitCityNickname(team.name).city)).filter((w) => w.length >= 2);
  return { city, nickname, all: [...city, ...nickname], name: normalizeForSearch(team.name), shortName: normalizeForSearch(team.shortName ?? '') };
}

// A league's channels are scored once per team: each row's names are
// normalized once (accent removal is the dearest step of scoring).
const normalizedNames = new WeakMap<object, { name: string; alias: string }>();
function namesOf(channel: ScoredChannel): { name: string; alias: string } {
  let names = normalizedNames.get(channel);
  if (names === undefined) {
    names = { name: normalizeForSearch(channel.name ?? ''), alias: normalizeForSearch(channel.alias ?? '') };
    normalizedNames.set(channel, names);
  }
  return names;
}

export function extraWordCount(text: string, terms: readonly string[]): number {
  let count = 0;
  for (const word of words(text)) {
    const plain = word.replace(/[^a-z0-9]/g, '');
    if (plain !== '' && !terms.includes(plain) && !NOISE_WORDS.has(plain)) count += 1;
  }
  return count;
}

const NORMALIZED_CITIES: readonly string[][] = CITIES.map((city) => words(normalizeForSearch(city)));

/** Whether the text names a listed city other than the team's own. */
export function mentionsOtherCity(text: string, cityTerms: readonly string[]): boolean {
  const own = cityTerms.join(' ');
  return NORMALIZED_CITIES.some((cityWords) => {
    const city = cityWords.join(' ');
    if (city === own || own.includes(city)) return false;
    return cityWords.every((word) => isWholeWordIn(word, text));
  });
}

const VERSUS_WORDS = ['vs', 'versus', 'at'];
const namesAPairing = (text: string) => text.includes('@') || VERSUS_WORDS.some((word) => isWholeWordIn(word, text));

const round = (score: number) => Math.round(score * 100) / 100;

/** The base mark after extra words: a rise (with its cap) for at most one, a fall (with its floor) for two, a larger fall for more. */
function markDown(base: number, extra: number, [up, cap]: [number, number], [down2, floor2]: [number, number], [down3, floor3]: [number, number]) {
  if (extra <= 1) return round(Math.min(base + up, cap));
  if (extra === 2) return round(Math.max(base - down2, floor2));
  return round(Math.max(base - down3, floor3));
}

/** The first of name and alias in which all the terms are found, or null. */
function textWithAll(terms: readonly string[], name: string, alias: string): string | null {
  if (containsAllTerms(terms, name)) return name;
  if (alias !== '' && containsAllTerms(terms, alias)) return alias;
  return null;
}

/**
 * The channel as a candidate for the team, or null when it does not carry it.
 * `terms` may be given by a caller that scores many channels for one team.
 */
export function scoreChannelForTeam<C extends ScoredChannel>(
  channel: C,
  team: ScoredTeam,
  config: { matchMode?: MatchMode } = {},
  terms: TeamTerms = teamTerms(team),
): ChannelCandidate<C> | null {
  const mode = config.matchMode ?? 'both';
  const { name, alias } = namesOf(channel);
  const { name: teamName, shortName } = terms;
  if (teamName !== '' && teamName === name) return { channel, score: 1, reason: 'name', matchedTerm: team.name };
  if (teamName !== '' && teamName === alias) return { channel, score: 0.98, reason: 'alias', matchedTerm: team.name };
  if (shortName !== '' && (shortName === name || shortName === alias)) {
    return { channel, score: 0.95, reason: 'name', matchedTerm: team.shortName ?? '' };
  }
  const fullText = textWithAll(terms.all, name, alias);
  const nicknameTerm = terms.nickname.join(' ');

  if (mode === 'full') {
    if (terms.city.length > 0 && fullText === null) return null;
    const text = fullText ?? textWithAll(terms.nickname, name, alias);
    if (text === null || mentionsOtherCity(text, terms.city)) return null;
    const full = fullText !== null;
    return {
      channel,
      score: markDown(full ? 0.95 : 0.88, extraWordCount(text, terms.all), [0.03, 0.98], [0.1, 0.75], [0.25, 0.55]),
      reason: full ? 'name' : 'nickname',
      matchedTerm: full ? terms.all.join(' ') : nicknameTerm,
    };
  }

  if (fullText !== null) {
    if (mentionsOtherCity(fullText, terms.city)) return null;
    const extra = extraWordCount(fullText, terms.all);
    return { channel, score: extra <= 1 ? 0.98 : extra === 2 ? 0.88 : 0.75, reason: 'name', matchedTerm: terms.all.join(' ') };
  }

  const text = textWithAll(terms.nickname, name, alias);
  if (text === null) return null;
  if (mode === 'both' && terms.city.length > 0 && mentionsOtherCity(text, terms.city)) return null;
  const base = terms.nickname.length === 1 && terms.nickname[0].length >= 4 ? 0.85 : 0.72;
  const score = namesAPairing(text)
    ? 0.3
    : markDown(base, extraWordCount(text, terms.nickname), [0.04, 0.92], [0.16, 0.58], [0.32, 0.4]);
  return { channel, score, reason: 'nickname', matchedTerm: nicknameTerm };
}

const AUTO_LEAD = 0.2 - 1e-9;

/** Whether the best of the candidates (best first) is clear enough to link without asking. */
export function isAutoAssignable(candidates: readonly { score: number }[]): boolean {
  const [best, second] = candidates;
  if (best === undefined) return false;
  if (best.score >= 0.95) return true;
  return best.score >= 0.82 && (second === undefined || best.score - second.score >= AUTO_LEAD);
}

/** The text a team is searched by: the whole name in mode "full", else the name without its city. */
export function teamSearchText(team: ScoredTeam, mode: MatchMode = 'both'): string {
  if (mode === 'full') return normalizeForSearch(team.name);
  const stripped = normalizeForSearch(stripCity(team.name));
  return stripped !== '' ? stripped : normalizeForSearch(team.name);
}
