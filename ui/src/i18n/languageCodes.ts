// Language codes as media streams carry them (two-letter, and the three-letter
// bibliographic and terminology forms) mapped to English language names, so
// that "ger", "deu" and "de" all name German. Two-letter codes come first: a
// name turned back into a code gives the two-letter one.
const TABLE: readonly (readonly [string, string])[] = [
  ['en', 'english'], ['fr', 'french'], ['de', 'german'], ['es', 'spanish'], ['it', 'italian'],
  ['pt', 'portuguese'], ['nl', 'dutch'], ['ru', 'russian'], ['pl', 'polish'], ['tr', 'turkish'],
  ['ar', 'arabic'], ['el', 'greek'], ['sv', 'swedish'], ['no', 'norwegian'], ['nb', 'norwegian'],
  ['da', 'danish'], ['fi', 'finnish'], ['cs', 'czech'], ['sk', 'slovak'], ['hu', 'hungarian'],
  ['ro', 'romanian'], ['bg', 'bulgarian'], ['hr', 'croatian'], ['sr', 'serbian'], ['bs', 'bosnian'],
  ['sl', 'slovenian'], ['sq', 'albanian'], ['mk', 'macedonian'], ['uk', 'ukrainian'], ['he', 'hebrew'],
  ['fa', 'persian'], ['hi', 'hindi'], ['ur', 'urdu'], ['bn', 'bengali'], ['ta', 'tamil'],
  ['te', 'telugu'], ['zh', 'chinese'], ['ja', 'japanese'], ['ko', 'korean'], ['vi', 'vietnamese'],
  ['th', 'thai'], ['id', 'indonesian'], ['ms', 'malay'], ['ca', 'catalan'], ['eu', 'basque'],
  ['gl', 'galician'], ['et', 'estonian'], ['lv', 'latvian'], ['lt', 'lithuanian'], ['is', 'icelandic'],
  ['ga', 'irish'], ['cy', 'welsh'], ['ku', 'kurdish'], ['hy', 'armenian'], ['ka', 'georgian'],
  ['eng', 'english'], ['fre', 'french'], ['fra', 'french'], ['ger', 'german'], ['deu', 'german'],
  ['spa', 'spanish'], ['ita', 'italian'], ['por', 'portuguese'], ['dut', 'dutch'], ['nld', 'dutch'],
  ['rus', 'russian'], ['pol', 'polish'], ['tur', 'turkish'], ['ara', 'arabic'], ['gre', 'greek'],
  ['ell', 'greek'], ['swe', 'swedish'], ['nor', 'norwegian'], ['nob', 'norwegian'], ['dan', 'danish'],
  ['fin', 'finnish'], ['cze', 'czech'], ['ces', 'czech'], ['slo', 'slovak'], ['slk', 'slovak'],
  ['hun', 'hungarian'], ['rum', 'romanian'], ['ron', 'romanian'], ['bul', 'bulgarian'], ['hrv', 'croatian'],
  ['srp', 'serbian'], ['bos', 'bosnian'], ['slv', 'slovenian'], ['alb', 'albanian'], ['sqi', 'albanian'],
  ['mac', 'macedonian'], ['mkd', 'macedonian'], ['ukr', 'ukrainian'], ['heb', 'hebrew'], ['per', 'persian'],
  ['fas', 'persian'], ['hin', 'hindi'], ['urd', 'urdu'], ['ben', 'bengali'], ['tam', 'tamil'],
  ['tel', 'telugu'], ['chi', 'chinese'], ['zho', 'chinese'], ['jpn', 'japanese'], ['kor', 'korean'],
  ['vie', 'vietnamese'], ['tha', 'thai'], ['ind', 'indonesian'], ['may', 'malay'], ['msa', 'malay'],
  ['cat', 'catalan'], ['baq', 'basque'], ['eus', 'basque'], ['glg', 'galician'], ['est', 'estonian'],
  ['lav', 'latvian'], ['lit', 'lithuanian'], ['ice', 'icelandic'], ['isl', 'icelandic'], ['gle', 'irish'],
  ['wel', 'welsh'], ['cym', 'welsh'], ['kur', 'kurdish'], ['arm', 'armenian'], ['hye', 'armenian'],
  ['geo', 'georgian'], ['kat', 'georgian'],
];

const NAMES = new Map(TABLE);

/** Every code of the table with its English name, two-letter codes first. */
export const LANGUAGE_CODE_NAMES: readonly (readonly [string, string])[] = TABLE;

/** The English name of a code; a text not in the table stands for itself, an empty one for English. */
export function languageNameOf(code: string): string {
  const key = code.trim().toLowerCase();
  if (key === '') return 'english';
  return NAMES.get(key) ?? key;
}

/** The first code of a language name, else the name's first two letters. */
export function languageCodeOf(name: string): string {
  const key = name.trim().toLowerCase();
  for (const [code, known] of TABLE) if (known === key) return code;
  return key.slice(0, 2);
}
