// The English name the subtitle dialog shows for a language code: the
// subtitle languages' own table, else the code in capitals.
import { SUBTITLE_LANGUAGES } from '../../subtitles';

const NAMES = new Map(SUBTITLE_LANGUAGES.map(({ code, name }) => [code, name]));

export const languageLabel = (code: string) => NAMES.get(code) ?? code.toUpperCase();
