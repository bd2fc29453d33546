// What the guide makes of stored programme rows: their descriptions, their
// times, the programme on air, and the spellings a search word is tried in.

const COMPRESSED_PREFIX = 'COMPRESSED:';

async function inflateBase64(encoded: string): Promise<string> {
  const bytes = Uint8Array.from(atob(encoded), (ch) => ch.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new TextDecoder('utf-8', { fatal: true }).decode(await new Response(stream).arrayBuffer());
}

/**
 * A stored description as text: null when empty; a "COMPRESSED:" text is the
 * base64 of a zlib stream and comes back inflated (as given when that fails).
 * Asynchronous because the page inflates through the platform's stream
 * decompressor.
 */
export async function decodeDescription(description: string | null | undefined): Promise<string | null> {
  if (typeof description !== 'string' || description === '') return null;
  if (!description.startsWith(COMPRESSED_PREFIX)) return description;
  try {
    return await inflateBase64(description.slice(COMPRESSED_PREFIX.length));
  } catch {
    return description;
  }
}

/** Milliseconds since the epoch of a date or a date text; NaN when absent or invalid. */
export function toTimeMs(value: Date | string | number | null | undefined): number {
  if (value === null || value === undefined || value === '') return Number.NaN;
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'number') return Number.isFinite(value) ? value : Number.NaN;
  return Date.parse(value);
}

export interface TimedRow {
  start?: string | null;
  end?: string | null;
}

/**
 * The row on air at `at`: valid start and end, start at or before it, end
 * after it; of several, the latest start (the first such row on ties).
 */
export function pickCurrentProgram<T extends TimedRow>(rows: readonly T[], at: Date | number = Date.now()): T | null {
  const now = toTimeMs(at);
  let best: T | null = null;
  let bestStart = -Infinity;
  for (const row of rows) {
    const start = toTimeMs(row.start);
    const end = toTimeMs(row.end);
    if (Number.isNaN(start) || Number.isNaN(end) || start > now || end <= now) continue;
    if (start > bestStart) {
      best = row;
      bestStart = start;
    }
  }
  return best;
}

const CYRILLIC_TO_LATIN: Record<string, string> = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l', м: 'm',
  н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'kh', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'shch',
  ъ: '', ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya', і: 'i', ї: 'yi', є: 'ye', ґ: 'g',
};

// Longest Latin spellings first, so "shch" is read before "sh" and "s".
const LATIN_TO_CYRILLIC: readonly [string, string][] = [
  ['shch', 'щ'], ['zh', 'ж'], ['kh', 'х'], ['ts', 'ц'], ['ch', 'ч'], ['sh', 'ш'], ['yu', 'ю'], ['ya', 'я'],
  ['yo', 'ё'], ['ye', 'е'], ['a', 'а'], ['b', 'б'], ['c', 'к'], ['d', 'д'], ['e', 'е'], ['f', 'ф'], ['g', 'г'],
  ['h', 'х'], ['i', 'и'], ['j', 'й'], ['k', 'к'], ['l', 'л'], ['m', 'м'], ['n', 'н'], ['o', 'о'], ['p', 'п'],
  ['q', 'к'], ['r', 'р'], ['s', 'с'], ['t', 'т'], ['u', 'у'], ['v', 'в'], ['w', 'в'], ['x', 'кс'], ['y', 'ы'],
  ['z', 'з'],
];

const HAS_CYRILLIC = /[\u0400-\u04ff]/;
const HAS_LATIN = /[a-z]/i;

function toLatin(word: string): string {
  let out = '';
  for (const ch of word.toLowerCase()) out += CYRILLIC_TO_LATIN[ch] ?? ch;
  return out;
}

function toCyrillic(word: string): string {
  const lower = word.toLowerCase();
  let out = '';
  for (let i = 0; i < lower.length; ) {
    const match = LATIN_TO_CYRILLIC.find(([latin]) => lower.startsWith(latin, i));
    if (match === undefined) {
      out += lower[i];
      i += 1;
    } else {
      out += match[1];
      i += match[0].length;
    }
  }
  return out;
}

const capitalise = (word: string) => (word === '' ? word : word[0].toUpperCase() + word.slice(1).toLowerCase());

/**
 * The spellings a search word is tried in: as typed, lower, upper and
 * capitalised; for Cyrillic also with ё/е exchanged and in Latin letters; for
 * Latin also in Cyrillic letters. Each added variant also capitalised and in
 * upper case; no empty or repeated variants.
 */
export function searchTermVariants(term: string): string[] {
  const variants = new Set<string>();
  const add = (word: string) => {
    if (word !== '') variants.add(word);
  };
  add(term);
  add(term.toLowerCase());
  add(term.toUpperCase());
  add(capitalise(term));
  const extra: string[] = [];
  if (HAS_CYRILLIC.test(term)) {
    const lower = term.toLowerCase();
    if (lower.includes('ё')) extra.push(lower.replaceAll('ё', 'е'));
    if (lower.includes('е')) extra.push(lower.replaceAll('е', 'ё'));
    extra.push(toLatin(term));
  }
  if (HAS_LATIN.test(term)) extra.push(toCyrillic(term));
  for (const word of extra) {
    add(word);
    add(capitalise(word));
    add(word.toUpperCase());
  }
  return [...variants];
}
