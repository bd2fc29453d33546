// The search-term expansion behind every channel-name search: a word is
// matched in its case forms, with ё and е taken as one letter, and in its
// Cyrillic and Latin spellings, so "москва" finds "Moskva 24" and the reverse.
import { escapeLike } from './sqlText';

const CYRILLIC_TO_LATIN: Readonly<Record<string, string>> = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l', м: 'm',
  н: 'n', о: 'o', п: 'p', р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'kh', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'shch',
  ъ: '', ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya', і: 'i', ї: 'yi', є: 'ye', ґ: 'g', ђ: 'dj', ј: 'j', љ: 'lj',
  њ: 'nj', ћ: 'c', џ: 'dz',
};

// Letter groups go first, longest before their prefixes, so "shch" is not read as "sh" + "ch".
const LATIN_GROUPS: readonly [string, string][] = [
  ['shch', 'щ'], ['sh', 'ш'], ['ch', 'ч'], ['zh', 'ж'], ['yu', 'ю'], ['ya', 'я'], ['kh', 'х'], ['ts', 'ц'],
  ['yi', 'ї'], ['ye', 'є'],
];

const LATIN_TO_CYRILLIC: Readonly<Record<string, string>> = {
  a: 'а', b: 'б', v: 'в', g: 'г', d: 'д', e: 'е', z: 'з', i: 'и', y: 'й', k: 'к', l: 'л', m: 'м', n: 'н', o: 'о',
  p: 'п', r: 'р', s: 'с', t: 'т', u: 'у', f: 'ф', h: 'х',
};

const HAS_CYRILLIC = /[\u0400-\u04FF]/;
const HAS_LATIN = /[A-Za-z]/;

const capitalized = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function cyrillicToLatin(text: string): string {
  let out = '';
  for (const ch of text) {
    const lower = ch.toLowerCase();
    const latin = CYRILLIC_TO_LATIN[lower];
    if (latin === undefined) out += ch;
    else out += ch !== lower ? capitalized(latin) : latin;
  }
  return out;
}

export function latinToCyrillic(text: string): string {
  let out = text;
  for (const [group, letter] of LATIN_GROUPS) out = out.replace(new RegExp(group, 'gi'), letter);
  let result = '';
  for (const ch of out) {
    const lower = ch.toLowerCase();
    const letter = LATIN_TO_CYRILLIC[lower];
    if (letter === undefined) result += ch;
    else result += ch !== lower ? letter.toUpperCase() : letter;
  }
  return result;
}

/** Lower case without accents, ё read as е, trimmed: the form names are compared in. */
export function normalizeForSearch(text: string): string {
  return text
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/ё/g, 'е')
    .trim();
}

/** The spellings a LIKE search tries for one word: at most 11 for a Cyrillic word, 7 for a Latin one. */
export function searchTermVariants(term: string): string[] {
  const t = term.trim();
  if (t === '') return [];
  const lower = t.toLowerCase();
  const variants = [t, lower, t.toUpperCase(), capitalized(lower)];
  const addSpellings = (text: string) => {
    if (text !== '' && text !== lower) variants.push(text, capitalized(text), text.toUpperCase());
  };
  if (HAS_CYRILLIC.test(t)) {
    const plainE = lower.replace(/ё/g, 'е');
    variants.push(plainE, lower.replace(/е/g, 'ё'), capitalized(plainE), plainE.toUpperCase());
    addSpellings(cyrillicToLatin(lower));
  } else if (HAS_LATIN.test(t)) {
    addSpellings(latinToCyrillic(lower));
  }
  return [...new Set(variants.filter((v) => v !== ''))];
}

/** The words of a query: the pieces between runs of white space. */
export function searchTerms(query: string): string[] {
  const trimmed = query.trim();
  return trimmed === '' ? [] : trimmed.split(/\s+/);
}

/** A LIKE pattern that finds `text` anywhere, its own "%" and "_" taken literally. */
export const containsPattern = (text: string) => `%${escapeLike(text)}%`;

/** One "column LIKE ?" condition per column, with the escape that makes "%" and "_" plain characters. */
export const likeCondition = (column: string) => `${column} LIKE ? ESCAPE '\\'`;

/**
 * Every word of the query must occur in the column (or in one of the
 * columns) in one of its spellings. The words are bound, never written into
 * the text; the column names are the caller's own.
 */
export function buildLikeClause(columns: string | readonly string[], query: string): { clause: string; params: string[] } {
  const names = typeof columns === 'string' ? [columns] : columns;
  const parts: string[] = [];
  const params: string[] = [];
  for (const term of searchTerms(query)) {
    const variants = searchTermVariants(term);
    parts.push(`(${names.flatMap((name) => variants.map(() => likeCondition(name))).join(' OR ')})`);
    for (let i = 0; i < names.length; i++) params.push(...variants.map(containsPattern));
  }
  return { clause: parts.join(' AND '), params };
}

/** Whether every word of the query occurs in the text, in any case, accent, ё/е or script. */
export function matchesSearch(text: string | null | undefined, query: string): boolean {
  const terms = searchTerms(query).map(normalizeForSearch).filter((t) => t !== '');
  if (terms.length === 0) return true;
  if (!text) return false;
  const plain = normalizeForSearch(text);
  const asLatin = cyrillicToLatin(plain);
  const asCyrillic = latinToCyrillic(plain);
  return terms.every((term) => {
    if (plain.includes(term) || asLatin.includes(term) || asCyrillic.includes(term)) return true;
    const termLatin = cyrillicToLatin(term);
    if (plain.includes(termLatin) || asLatin.includes(termLatin)) return true;
    const termCyrillic = latinToCyrillic(term);
    return plain.includes(termCyrillic) || asCyrillic.includes(termCyrillic);
  });
}
