// Language codes as the subtitle screens and services speak them: the list
// the settings offer, the names SubSource expects, and IMDb ids out of
// whatever text the caller has.

/** The languages offered for subtitles and audio, in display order. */
export const SUBTITLE_LANGUAGES: readonly { code: string; name: string }[] = [
  ['en', 'English'], ['es', 'Spanish'], ['fr', 'French'], ['de', 'German'], ['it', 'Italian'], ['pt', 'Portuguese'],
  ['ru', 'Russian'], ['ar', 'Arabic'], ['hi', 'Hindi'], ['zh', 'Chinese'], ['ja', 'Japanese'], ['ko', 'Korean'],
  ['nl', 'Dutch'], ['pl', 'Polish'], ['tr', 'Turkish'], ['sv', 'Swedish'], ['da', 'Danish'], ['no', 'Norwegian'],
  ['fi', 'Finnish'], ['cs', 'Czech'], ['el', 'Greek'], ['hu', 'Hungarian'], ['he', 'Hebrew'], ['id', 'Indonesian'],
  ['ms', 'Malay'], ['th', 'Thai'], ['vi', 'Vietnamese'],
].map(([code, name]) => ({ code, name }));

// Two-letter code, SubSource's name, then the three-letter codes of the same
// language (bibliographic and terminology forms where they differ).
const LANGUAGES: readonly [string, string, ...string[]][] = [
  ['en', 'english', 'eng'], ['es', 'spanish', 'spa'], ['fr', 'french', 'fra', 'fre'], ['de', 'german', 'deu', 'ger'],
  ['it', 'italian', 'ita'], ['pt', 'portuguese', 'por'], ['ru', 'russian', 'rus'], ['ar', 'arabic', 'ara'],
  ['hi', 'hindi', 'hin'], ['zh', 'chinese', 'zho', 'chi'], ['ja', 'japanese', 'jpn'], ['ko', 'korean', 'kor'],
  ['nl', 'dutch', 'nld', 'dut'], ['pl', 'polish', 'pol'], ['tr', 'turkish', 'tur'], ['sv', 'swedish', 'swe'],
  ['da', 'danish', 'dan'], ['no', 'norwegian', 'nor'], ['fi', 'finnish', 'fin'], ['cs', 'czech', 'ces', 'cze'],
  ['el', 'greek', 'ell', 'gre'], ['he', 'hebrew', 'heb'], ['id', 'indonesian', 'ind'], ['ms', 'malay', 'msa', 'may'],
  ['th', 'thai', 'tha'], ['vi', 'vietnamese', 'vie'], ['ro', 'romanian', 'ron', 'rum'], ['hu', 'hungarian', 'hun'],
  ['bg', 'bulgarian', 'bul'], ['uk', 'ukrainian', 'ukr'], ['sr', 'serbian', 'srp'], ['hr', 'croatian', 'hrv'],
  ['sk', 'slovak', 'slk', 'slo'], ['sl', 'slovenian', 'slv'], ['lt', 'lithuanian', 'lit'], ['lv', 'latvian', 'lav'],
  ['et', 'estonian', 'est'], ['ca', 'catalan', 'cat'], ['tl', 'tagalog', 'tgl'], ['fa', 'persian', 'fas', 'per'],
  ['ur', 'urdu', 'urd'], ['bn', 'bengali', 'ben'], ['ta', 'tamil', 'tam'], ['te', 'telugu', 'tel'],
  ['mr', 'marathi', 'mar'], ['pa', 'punjabi', 'pan'], ['gu', 'gujarati', 'guj'], ['kn', 'kannada', 'kan'],
  ['ml', 'malayalam', 'mal'], ['si', 'sinhala', 'sin'], ['ne', 'nepali', 'nep'], ['my', 'burmese', 'mya', 'bur'],
  ['km', 'khmer', 'khm'], ['lo', 'lao', 'lao'], ['am', 'amharic', 'amh'], ['sw', 'swahili', 'swa'],
  ['zu', 'zulu', 'zul'], ['af', 'afrikaans', 'afr'], ['sq', 'albanian', 'sqi', 'alb'], ['hy', 'armenian', 'hye', 'arm'],
  ['ka', 'georgian', 'kat', 'geo'], ['az', 'azerbaijani', 'aze'], ['uz', 'uzbek', 'uzb'], ['kk', 'kazakh', 'kaz'],
  ['ky', 'kyrgyz', 'kir'], ['mn', 'mongolian', 'mon'], ['la', 'latin', 'lat'], ['cy', 'welsh', 'cym', 'wel'],
  ['ga', 'irish', 'gle'], ['eu', 'basque', 'eus', 'baq'], ['gl', 'galician', 'glg'], ['is', 'icelandic', 'isl', 'ice'],
  ['mt', 'maltese', 'mlt'],
];

/** SubSource's language name of each code: the two-letter codes first, then the three-letter ones. */
export const SUBSOURCE_LANGUAGE_NAMES: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries([
    ...LANGUAGES.map(([code, name]) => [code, name]),
    ...LANGUAGES.flatMap(([, name, ...longer]) => longer.map((code) => [code, name])),
  ]),
);

/** The name SubSource expects for a language code: "english" for none, else the code itself when unknown. */
export function subsourceLanguageName(code: string | null | undefined): string {
  const lower = (code ?? '').trim().toLowerCase();
  if (lower === '') return 'english';
  return Object.hasOwn(SUBSOURCE_LANGUAGE_NAMES, lower) ? SUBSOURCE_LANGUAGE_NAMES[lower] : lower;
}

/** The code of a SubSource language name: the first in table order, else the name's first two letters. */
export function subsourceLanguageCode(name: string | null | undefined): string {
  const lower = (name ?? '').trim().toLowerCase();
  const found = Object.entries(SUBSOURCE_LANGUAGE_NAMES).find(([, known]) => known === lower);
  return found !== undefined ? found[0] : lower.slice(0, 2);
}

/** The IMDb id ("tt" and digits) in a title-page address, an id or bare digits; null when there is none. */
export function extractImdbId(text: string | null | undefined): string | null {
  const value = (text ?? '').trim();
  if (value === '') return null;
  const fromPage = /title\/(tt\d+)/i.exec(value);
  if (fromPage !== null) return fromPage[1].toLowerCase();
  const anywhere = /tt\d+/i.exec(value);
  if (anywhere !== null) return anywhere[0].toLowerCase();
  return /^\d+$/.test(value) ? `tt${value}` : null;
}
