// Finding the EPG channel a decorated playlist name stands for: names such as
// "|UK| Sport Plus Main Event FHD" carry country markers, quality tags and
// pipes that the feed's names do not. Names are cleaned of those, country
// markers are kept aside to tell "|UK| Arena One" from "|DE| Arena One", and
// what is left is compared word by word.

/** An EPG channel a playlist channel may be matched to. */
export interface EpgCandidate {
  /** The EPG id to store. */
  id: string;
  display_name: string;
  icon_url?: string | null;
  /** A playlist source id, or "global_epg_" + a link id for a whole-feed cache. */
  source_id: string;
  /** Playlist-channel candidates only: the smallest stream id of the group. */
  stream_id?: string;
  score?: number;
}

export type CandidateMode = 'epg' | 'm3u';

export type MatchVia = 'clean-exact' | 'clean-scored' | 'none';

export interface CandidateMatch extends EpgCandidate {
  score: number;
  via: MatchVia;
}

export interface MatchResult {
  match: CandidateMatch | null;
  ambiguous: boolean;
  cleanedName: string;
  /** The candidates the user chooses from when the name is ambiguous. */
  choices: EpgCandidate[];
  totalChoices: number;
  via: MatchVia;
}

export const DEFAULT_NOISE_TAGS: readonly string[] = [
  'hd', 'fhd', 'uhd', 'qhd', 'sd', '4k', '8k', '1080p', '1080i', '720p', '576p', '480p', '360p', 'hq', 'hevc',
  'h265', 'x265', 'h264', 'x264', 'avc', 'mpeg4', 'raw', 'backup', 'vip', 'multi', 'multiaudio',
];

const NON_COUNTRY = new Set(['hd', 'sd', 'fhd', 'uhd', '4k', '8k', '3d', 'tv', 'hq', 'hdr', 'av']);

const STOP_WORDS = new Set([
  'hd', 'fhd', 'uhd', '4k', 'sd', '1080p', '720p', '480p', 'us', 'uk', 'ca', 'au', 'east', 'west', 'channel', 'tv', 'the',
]);

/** Suggestions and the plain best match need at least this score. */
export const SUGGESTION_THRESHOLD = 0.4;
/** At or below this threshold the matcher scores every candidate, not only those sharing a word. */
const SCORE_ALL_THRESHOLD = 0.2;
const MAX_CHOICES = 8;
const SUBSTRING_BONUS = 0.2;
const MAX_SCORE = 1.2;

const BRACKETED_TAG = /^[|[(]{1,2}[A-Za-z]{2}[\]|)]{1,2}:?$/;
const PIPED_TAG = /^(?:\|[A-Za-z]{2}|[A-Za-z]{2}[|:])$/;
const PIPE_RUN = /^\|+$/;
const TWO_LETTERS = /^[A-Za-z]{2}$/;
const EDGE_MARKS = /^[|:.,\-_]+|[|:.,\-_]+$/g;

/** Lower case with everything but a-z and 0-9 removed. */
export const normalizeToken = (token: string) => token.toLowerCase().replace(/[^a-z0-9]/g, '');

const letters = (token: string) => token.replace(/[^A-Za-z]/g, '');
const isCountryCode = (token: string) => TWO_LETTERS.test(token) && !NON_COUNTRY.has(token.toLowerCase());
const isPipeRun = (token: string | undefined) => token !== undefined && PIPE_RUN.test(token);
const words = (name: string) => {
  const trimmed = name.trim();
  return trimmed === '' ? [] : trimmed.split(/\s+/);
};

/** The tokens of a typed or stored tag list: split at ",", ";", line breaks and white space, normalised. */
export function parseTagList(input: string | readonly string[] | null | undefined): string[] {
  const text = Array.isArray(input) ? input.join(',') : typeof input === 'string' ? input : '';
  return text
    .split(/[,;\r\n]+/)
    .flatMap((piece) => piece.split(/\s+/))
    .map(normalizeToken)
    .filter((token) => token !== '');
}

/** Whether the typed text stands for another list than the stored one. */
export function tagListChanged(typed: string, stored: readonly string[] | null | undefined): boolean {
  const parsed = parseTagList(typed);
  const current = stored ?? [];
  return parsed.length !== current.length || parsed.some((token, i) => token !== current[i]);
}

/** The country codes of a name, upper case, in order of appearance, each once. */
export function extractCountryTags(name: string): string[] {
  const tokens = words(name);
  const found: string[] = [];
  const add = (code: string) => {
    const upper = code.toUpperCase();
    if (!NON_COUNTRY.has(code.toLowerCase()) && !found.includes(upper)) found.push(upper);
  };
  tokens.forEach((token, i) => {
    if (BRACKETED_TAG.test(token)) add(letters(token));
    else if (PIPED_TAG.test(token)) {
      if (token.startsWith('|') || isPipeRun(tokens[i - 1]) || i === 0) add(letters(token));
    } else if (isPipeRun(tokens[i + 1]) && isCountryCode(token)) add(token);
  });
  return found;
}

function noiseSet(stripTags: readonly string[] | undefined): ReadonlySet<string> {
  return stripTags === undefined || stripTags.length === 0 ? DEFAULT_NOISE_SET : new Set([...DEFAULT_NOISE_TAGS, ...stripTags]);
}
const DEFAULT_NOISE_SET: ReadonlySet<string> = new Set(DEFAULT_NOISE_TAGS);

function cleanWith(name: string, noise: ReadonlySet<string>): string {
  const tokens = words(name);
  const kept: string[] = [];
  tokens.forEach((token, i) => {
    const normal = normalizeToken(token);
    if (normal === '' || noise.has(normal)) return;
    if (BRACKETED_TAG.test(token) || PIPED_TAG.test(token) || isPipeRun(token)) return;
    if (isCountryCode(token) && isPipeRun(tokens[i + 1])) return;
    const bare = token.replace(EDGE_MARKS, '');
    if (bare !== '') kept.push(bare);
  });
  return kept.join(' ');
}

/** The name without quality and format tags, country markers and pipes. */
export function cleanChannelName(name: string, stripTags?: readonly string[]): string {
  return cleanWith(name, noiseSet(stripTags));
}

const keyOf = (cleaned: string) => cleaned.toLowerCase().replace(/[^a-z0-9]/g, '');

/** The cleaned name in lower case with everything but a-z and 0-9 removed: what exact matches compare. */
export function cleanNameKey(name: string, stripTags?: readonly string[]): string {
  return keyOf(cleanChannelName(name, stripTags));
}

/** The words similarity compares: lower case, letters and digits only, stop words left out. */
function similarityTokens(text: string): string[] {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .split(/\s+/)
    .filter((token) => token !== '' && !STOP_WORDS.has(token));
}

interface Tokens {
  set: ReadonlySet<string>;
  joined: string;
}

const tokensOf = (text: string): Tokens => {
  const list = similarityTokens(text);
  return { set: new Set(list), joined: list.join(' ') };
};

function similarityOf(a: Tokens, b: Tokens): number {
  if (a.set.size === 0 || b.set.size === 0) return 0;
  const [small, large] = a.set.size <= b.set.size ? [a.set, b.set] : [b.set, a.set];
  let shared = 0;
  for (const token of small) if (large.has(token)) shared += 1;
  let score = (2 * shared) / (a.set.size + b.set.size);
  if (a.joined.includes(b.joined) || b.joined.includes(a.joined)) score += SUBSTRING_BONUS;
  return Math.min(score, MAX_SCORE);
}

/** Word overlap of two names (Dice over their words without stop words), 0.2 more when one contains the other; 0 to 1.2. */
export function nameSimilarity(a: string | null | undefined, b: string | null | undefined): number {
  if (!a || !b) return 0;
  return similarityOf(tokensOf(a), tokensOf(b));
}

interface CleanedEntry {
  noise: ReadonlySet<string>;
  cleaned: string;
}

// Cleaned display names per candidate object, kept while the object lives and
// made again when the strip tags change: the matcher runs over the same list
// for every channel of an automatch.
const cleanedCache = new WeakMap<EpgCandidate, CleanedEntry>();

function cleanedCandidateName(candidate: EpgCandidate, noise: ReadonlySet<string>): string {
  const cached = cleanedCache.get(candidate);
  if (cached !== undefined && cached.noise === noise) return cached.cleaned;
  const cleaned = cleanWith(candidate.display_name ?? '', noise);
  cleanedCache.set(candidate, { noise, cleaned });
  return cleaned;
}

export interface CandidateIndex {
  candidates: readonly EpgCandidate[];
  /** Cleaned key → candidates, in list order. */
  byKey: Map<string, EpgCandidate[]>;
  /** Similarity word → candidates, in list order. */
  byToken: Map<string, EpgCandidate[]>;
  /** Candidate → its cleaned display name. */
  cleaned: Map<EpgCandidate, string>;
  /** The strip tags the index was built with. */
  stripTags: readonly string[];
  scoring: Scoring;
}

// What scoring needs, by position in the list: the matcher counts shared
// words through the postings instead of comparing sets, so that a word in
// thousands of names costs one increment per name.
interface Scoring {
  postings: Map<string, number[]>;
  sizes: Int32Array;
  joined: string[];
  counts: Int32Array;
}

// The last noise set built, so that every cleaning of one strip-tag list
// shares one set (and the cache above holds across indexes).
let lastNoise: { tags: string; set: ReadonlySet<string> } = { tags: '', set: DEFAULT_NOISE_SET };
function sharedNoise(stripTags: readonly string[]): ReadonlySet<string> {
  const tags = stripTags.join(',');
  if (tags !== lastNoise.tags) lastNoise = { tags, set: noiseSet(stripTags) };
  return lastNoise.set;
}

const push = <K, V>(map: Map<K, V[]>, key: K, value: V) => {
  const list = map.get(key);
  if (list === undefined) map.set(key, [value]);
  else list.push(value);
};

/** Indexes the candidates once for a run of matches. */
export function buildCandidateIndex(candidates: readonly EpgCandidate[], stripTags: readonly string[] = []): CandidateIndex {
  const noise = sharedNoise(stripTags);
  const scoring: Scoring = {
    postings: new Map(),
    sizes: new Int32Array(candidates.length),
    joined: new Array<string>(candidates.length),
    counts: new Int32Array(candidates.length),
  };
  const index: CandidateIndex = { candidates, byKey: new Map(), byToken: new Map(), cleaned: new Map(), stripTags, scoring };
  candidates.forEach((candidate, position) => {
    const cleaned = cleanedCandidateName(candidate, noise);
    const tokens = tokensOf(cleaned);
    index.cleaned.set(candidate, cleaned);
    scoring.sizes[position] = tokens.set.size;
    scoring.joined[position] = tokens.joined;
    const key = keyOf(cleaned);
    if (key !== '') push(index.byKey, key, candidate);
    for (const token of tokens.set) {
      push(index.byToken, token, candidate);
      push(scoring.postings, token, position);
    }
  });
  return index;
}

/**
 * The first candidate with the highest `nameSimilarity` to the name's words:
 * among those sharing a word (in order of first appearance), or among all
 * when `everyone`. A candidate whose word overlap plus the substring bonus
 * cannot beat the best so far is not compared further.
 */
function bestScored(index: CandidateIndex, own: Tokens, everyone: boolean, allowed: (candidate: EpgCandidate) => boolean) {
  const { postings, sizes, joined, counts } = index.scoring;
  const touched: number[] = [];
  for (const token of own.set) {
    for (const position of postings.get(token) ?? []) {
      if (counts[position] === 0) touched.push(position);
      counts[position] += 1;
    }
  }
  let best = -1;
  let bestScore = -1;
  const consider = (position: number) => {
    const size = sizes[position];
    let score = 0;
    if (size > 0 && own.set.size > 0) {
      const overlap = (2 * counts[position]) / (own.set.size + size);
      if (Math.min(overlap + SUBSTRING_BONUS, MAX_SCORE) <= bestScore) return;
      const other = joined[position];
      const bonus = own.joined.includes(other) || other.includes(own.joined) ? SUBSTRING_BONUS : 0;
      score = Math.min(overlap + bonus, MAX_SCORE);
    }
    if (score > bestScore && allowed(index.candidates[position])) {
      best = position;
      bestScore = score;
    }
  };
  if (everyone) for (let position = 0; position < sizes.length; position++) consider(position);
  else for (const position of touched) consider(position);
  for (const position of touched) counts[position] = 0;
  return best < 0 ? null : { candidate: index.candidates[best], score: bestScore };
}

const isIndex = (value: readonly EpgCandidate[] | CandidateIndex): value is CandidateIndex => !Array.isArray(value);

const noMatch = (cleanedName: string): MatchResult => ({ match: null, ambiguous: false, cleanedName, choices: [], totalChoices: 0, via: 'none' });

function countriesCompatible(a: readonly string[], b: readonly string[]): boolean {
  return a.length === 0 || b.length === 0 || a.some((code) => b.includes(code));
}

/**
 * The EPG channel a playlist name stands for: a candidate whose cleaned name
 * is the same (told apart by country markers), else the best-scoring one at
 * or above the threshold. A channel is never matched to its own entry.
 */
export function matchChannelToEpg(
  name: string,
  candidatesOrIndex: readonly EpgCandidate[] | CandidateIndex,
  threshold: number,
  stripTags: readonly string[] = [],
  ownStreamId?: string | null,
): MatchResult {
  const cleanedName = cleanChannelName(name, stripTags);
  const key = keyOf(cleanedName);
  if (key === '') return noMatch(cleanedName);
  const index = isIndex(candidatesOrIndex) ? candidatesOrIndex : buildCandidateIndex(candidatesOrIndex, stripTags);
  if (index.candidates.length === 0) return noMatch(cleanedName);
  const allowed = (candidate: EpgCandidate) => ownStreamId === undefined || ownStreamId === null || candidate.stream_id !== ownStreamId;

  const hits = (index.byKey.get(key) ?? []).filter(allowed);
  if (hits.length > 0) {
    const countries = extractCountryTags(name);
    const compatible = hits.filter((candidate) => countriesCompatible(countries, extractCountryTags(candidate.display_name ?? '')));
    if (compatible.length === 1) {
      return { match: { ...compatible[0], score: 1, via: 'clean-exact' }, ambiguous: false, cleanedName, choices: [], totalChoices: hits.length, via: 'clean-exact' };
    }
    const others = hits.filter((candidate) => !compatible.includes(candidate));
    return { match: null, ambiguous: true, cleanedName, choices: [...compatible, ...others].slice(0, MAX_CHOICES), totalChoices: hits.length, via: 'none' };
  }

  const found = bestScored(index, tokensOf(cleanedName), threshold <= SCORE_ALL_THRESHOLD, allowed);
  if (found === null || found.score < threshold) return noMatch(cleanedName);
  const { candidate: best, score: bestScore } = found;
  return { match: { ...best, score: bestScore, via: 'clean-scored' }, ambiguous: false, cleanedName, choices: [], totalChoices: 0, via: 'clean-scored' };
}

/** The candidates scoring at least 0.4 against the name, best first (ties keep list order), at most `limit`. */
export function rankCandidates(name: string, candidates: readonly EpgCandidate[], limit = 10): (EpgCandidate & { score: number })[] {
  const own = tokensOf(name);
  return candidates
    .map((candidate) => ({ ...candidate, score: similarityOf(own, tokensOf(candidate.display_name ?? '')) }))
    .filter((candidate) => candidate.score >= SUGGESTION_THRESHOLD)
    .sort((a, b) => b.score - a.score)
    .slice(0, limit);
}

/** The first candidate with the highest score, when that is at least 0.4. */
export function bestCandidate(name: string, candidates: readonly EpgCandidate[]): (EpgCandidate & { score: number }) | null {
  return rankCandidates(name, candidates, 1)[0] ?? null;
}

/** Candidates with their similarity words worked out once, for a run that compares every channel with all of them. */
export interface FuzzyCandidates {
  candidates: readonly EpgCandidate[];
  tokens: readonly Tokens[];
}

export function prepareFuzzyCandidates(candidates: readonly EpgCandidate[]): FuzzyCandidates {
  return { candidates, tokens: candidates.map((candidate) => tokensOf(candidate.display_name ?? '')) };
}

/**
 * The first prepared candidate with the highest score against the name (as
 * `bestCandidate`), never the excluded playlist channel's own entry; null
 * when no score reaches 0.4.
 */
export function bestFuzzyMatch(name: string, prepared: FuzzyCandidates, excludeStreamId?: string | null): (EpgCandidate & { score: number }) | null {
  const own = tokensOf(name);
  let best = -1;
  let bestScore = -1;
  prepared.candidates.forEach((candidate, position) => {
    if (excludeStreamId && candidate.stream_id === excludeStreamId) return;
    const score = similarityOf(own, prepared.tokens[position]);
    if (score > bestScore) {
      best = position;
      bestScore = score;
    }
  });
  return best < 0 || bestScore < SUGGESTION_THRESHOLD ? null : { ...prepared.candidates[best], score: bestScore };
}
