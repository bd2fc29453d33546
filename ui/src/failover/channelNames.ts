// Channel names decoded for matching: providers dress the same station as
// "US | ESPN HD", "[US] ESPN FHD" or "ESPN", so the name is taken apart into
// country, feed, callsign, quality and a bare name that equal stations share.

export type Feed = 'east' | 'west' | 'neutral';
export type Quality = '4k' | 'fhd' | 'hd' | 'sd';

export interface ParsedChannelName {
  stream_id: string;
  rawName: string;
  country: string | null;
  feed: Feed;
  callsign: string | null;
  quality: Quality;
  cleanName: string;
  tokens: string[];
}

export interface PairScore {
  score: number;
  reason: string;
}

const DECORATION = '•●★\\-_|~:\\s';
const LEADING_DECORATION = new RegExp(`^[${DECORATION}]+`);
// Longer codes first, so "USA" is not read as "US" followed by "A".
const COUNTRY_CODES = 'USA|US|UK|CA|AU|ES|FR|DE|IT|MX|LATINO|LATIN|NZ|IE';
const COUNTRY_FORMS = [
  new RegExp(`^[${DECORATION}]*\\[(${COUNTRY_CODES})\\]`, 'i'),
  new RegExp(`^[${DECORATION}]*\\((${COUNTRY_CODES})\\)`, 'i'),
  new RegExp(`^[${DECORATION}]*(${COUNTRY_CODES})[:|/\\-•\\s]+`, 'i'),
];
const COUNTRY_ALIASES: Readonly<Record<string, string>> = { USA: 'US', LATINO: 'LATIN' };

const EAST_WORDS = ['east', '(e)', 'est', '(east)', 'este', '(ny)'];
const WEST_WORDS = ['west', '(w)', 'pst', '(west)', 'oeste', '(la)'];
const UHD_WORDS = ['4k', '8k', 'uhd'];
const FHD_WORDS = ['fhd', '1080p', '1080i', 'raw', 'ᴿᴬᵂ'];
const HD_WORDS = ['hd', '720p', 'ᴴᴰ'];
const NOISE_WORDS = ['4k', '8k', 'uhd', 'fhd', 'hd', 'sd', 'hevc', '1080p', '1080i', '720p', '50fps', '60fps', 'raw', 'low', 'hq', 'ᴴᴰ', 'ᴿᴬᵂ'];

const NOT_CALLSIGNS = new Set([
  'WITH', 'WHEN', 'WHAT', 'WILL', 'WANT', 'WELL', 'WILD', 'WAVE', 'WARS', 'WEST', 'WIND', 'WORD', 'WORK', 'WIDE', 'WIRE',
  'WISH', 'WIFE', 'WEEK', 'WARM', 'WASH', 'WEAR', 'WOOD', 'WALL', 'WOKE', 'WOLF', 'KIDS', 'KING', 'KEEP', 'KNOW', 'KILL',
  'KISS', 'KICK', 'KIND', 'KARA', 'KORE', 'KART', 'KALE', 'KNIT', 'KNOX', 'KEEN', 'KEMP', 'WARNER', 'WORLD', 'WOMEN',
  'WATER', 'WHITE',
]);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Matches any of the words standing alone (not inside a longer word of letters and digits). */
function wordsPattern(words: readonly string[]): RegExp {
  return new RegExp(`(?<![a-z0-9])(?:${words.map(escape).join('|')})(?![a-z0-9])`, 'giu');
}

const EAST = wordsPattern(EAST_WORDS);
const WEST = wordsPattern(WEST_WORDS);
const UHD = wordsPattern(UHD_WORDS);
const FHD = wordsPattern(FHD_WORDS);
const HD = wordsPattern(HD_WORDS);
const NOISE = wordsPattern(NOISE_WORDS);
const BRACKETED = /\([^()]*\)|\[[^[\]]*\]/g;
const CALLSIGN_IN_BRACKETS = /\(([WK][A-Z]{3})\)/i;
const CALLSIGN_WORD = /(?<![a-z0-9])([WK][a-z]{3})(?![a-z0-9])/i;
const SEPARATORS = /[•●★\-:|_/]/g;

const has = (pattern: RegExp, text: string) => {
  pattern.lastIndex = 0;
  return pattern.test(text);
};

const acceptedCallsign = (word: string | undefined): string | null => {
  if (word === undefined) return null;
  const upper = word.toUpperCase();
  return NOT_CALLSIGNS.has(upper) ? null : upper;
};

function countryPrefix(name: string): { country: string; rest: string } | null {
  for (const form of COUNTRY_FORMS) {
    const match = form.exec(name);
    if (match === null) continue;
    const code = match[1].toUpperCase();
    return { country: COUNTRY_ALIASES[code] ?? code, rest: name.slice(match[0].length) };
  }
  return null;
}

export function parseChannelName(name: string, streamId: string, stripCountryPrefix = true): ParsedChannelName {
  let text = name.trim().replace(LEADING_DECORATION, '');
  const prefix = countryPrefix(text);
  if (prefix !== null && stripCountryPrefix) text = prefix.rest;
  text = text.replace(LEADING_DECORATION, '');

  const feed: Feed = has(EAST, text) ? 'east' : has(WEST, text) ? 'west' : 'neutral';
  const bracketed = CALLSIGN_IN_BRACKETS.exec(text)?.[1];
  const callsign = acceptedCallsign(bracketed ?? CALLSIGN_WORD.exec(text)?.[1]);
  const quality: Quality = has(UHD, text) ? '4k' : has(FHD, text) ? 'fhd' : has(HD, text) ? 'hd' : 'sd';

  const cleanName = text
    .replace(NOISE, ' ')
    .replace(EAST, ' ')
    .replace(WEST, ' ')
    .replace(BRACKETED, (group) => {
      const inside = acceptedCallsign(/^[([]\s*([WK][A-Z]{3})\s*[)\]]$/i.exec(group)?.[1]);
      return inside === null ? ' ' : ` ${inside} `;
    })
    .replace(SEPARATORS, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();
  const tokens = cleanName.split(' ').map((word) => word.replace(/[^a-z0-9]/g, '')).filter((word) => word !== '');
  return { stream_id: streamId, rawName: name, country: prefix?.country ?? null, feed, callsign, quality, cleanName, tokens };
}

const QUALITY_RANK: Readonly<Record<string, number>> = { '4k': 0, fhd: 1, hd: 2, sd: 3 };

/** Lower is better; an unknown quality sits with HD. */
export const qualityRank = (quality: string): number => QUALITY_RANK[quality] ?? 2;

/** How surely two channels carry the same station, or null when they must not be paired. */
export function scoreChannelPair(a: ParsedChannelName, b: ParsedChannelName): PairScore | null {
  if ((a.feed === 'west') !== (b.feed === 'west')) return null;
  if (a.country !== null && b.country !== null && a.country !== b.country) return null;
  if (a.callsign !== null && b.callsign !== null) {
    return a.callsign === b.callsign ? { score: 0.98, reason: `Same Callsign (${a.callsign})` } : null;
  }
  if (a.cleanName !== '' && a.cleanName === b.cleanName) {
    return a.quality !== b.quality
      ? { score: 0.96, reason: `Quality Variant (${a.quality.toUpperCase()} / ${b.quality.toUpperCase()})` }
      : { score: 0.98, reason: 'Exact Match across Sources' };
  }
  if (a.tokens.length > 0 && b.tokens.length > 0) {
    const left = new Set(a.tokens);
    const right = new Set(b.tokens);
    const shared = [...left].filter((token) => right.has(token)).length;
    const similarity = shared / new Set([...left, ...right]).size;
    if (similarity >= 0.8) return { score: 0.88, reason: 'High Name Similarity' };
    if (similarity >= 0.6) return { score: 0.76, reason: 'Partial Name Match' };
  }
  return null;
}
