// Which subtitle and audio track a stream should start with, from the user's
// languages: streams name languages three ways ("de", "ger", "German"), carry
// closed captions that must never pass for a language track, and mark forced
// tracks that only translate signs. These are the rules alone; the poll that
// applies them while the player reads a stream's tracks is `autoSelect.ts`.
import { LANGUAGE_CODE_NAMES, languageCodeOf, languageNameOf } from '../../i18n';

export interface PlayerTrack {
  id: number;
  type: string;
  title?: string;
  lang?: string;
  codec?: string;
  default?: boolean;
  selected?: boolean;
  external?: boolean;
  'external-filename'?: string;
}

/** A language in one form: its first two-letter code. */
export function normalizeLangCode(text: string): string {
  return languageCodeOf(languageNameOf(text.toLowerCase()));
}

const CAPTION_TITLE =
  /\bcc[1-4]\b|^cc$|closed captions?|cea-?608|cea-?708|eia-?608|eia-?708|teletext|dvb_subtitle|dvb_teletext|scte-?2[07]|\[cc\]|\(cc\)/;
const CAPTION_CODEC = /eia_?608|cea_?608|eia_?708|cea_?708|teletext|dvb_subtitle|dvb_teletext|cc_dec|scte_?2[07]/;

export function isClosedCaptionTrack(track: PlayerTrack): boolean {
  return CAPTION_TITLE.test((track.title ?? '').toLowerCase()) || CAPTION_CODEC.test((track.codec ?? '').toLowerCase());
}

// The subtitle downloads name their files service__...__language__...; the part that holds the language.
const DOWNLOAD_NAMES: readonly { prefix: string; parts: number }[] = [
  { prefix: 'stremio__', parts: 5 },
  { prefix: 'opensubtitles__', parts: 3 },
  { prefix: 'subsource__', parts: 4 },
];

/** The language of a subtitle track as a two-letter code, or null when nothing names one. */
export function subtitleTrackLanguage(track: PlayerTrack): string | null {
  const file = track['external-filename'];
  if (track.external === true && typeof file === 'string' && file !== '') {
    const name = file.split(/[/\\]/).pop() ?? '';
    for (const { prefix, parts } of DOWNLOAD_NAMES) {
      const pieces = name.split('__');
      if (name.startsWith(prefix) && pieces.length >= parts) return normalizeLangCode(pieces[parts - 1]);
    }
  }
  const lang = (track.lang ?? '').trim();
  if (lang !== '') return normalizeLangCode(lang);
  const title = (track.title ?? '').toLowerCase();
  if (title === '') return null;
  const three = LANGUAGE_CODE_NAMES.find(([code]) => code.length === 3 && title.includes(code));
  if (three !== undefined) return normalizeLangCode(three[0]);
  const named = LANGUAGE_CODE_NAMES.find(([code, name]) => code.length === 2 && title.includes(name));
  if (named !== undefined) return named[0];
  if (/cc[1-4]|closed caption|cea-608|eia-608|teletext/.test(title)) return 'en';
  return null;
}

const FORCED = /forced|forçado/;
const isForced = (track: PlayerTrack) => FORCED.test((track.title ?? '').toLowerCase());
const byEmbeddedThenId = (a: PlayerTrack, b: PlayerTrack) =>
  Number(a.external === true) - Number(b.external === true) || a.id - b.id;

export type SubtitleVerdict =
  | { kind: 'off' }
  | { kind: 'language'; track: PlayerTrack; code: string }
  | { kind: 'fallback'; track: PlayerTrack; code: string }
  | { kind: 'none'; code: string }
  | { kind: 'wait' };

/**
 * The subtitle track for the wanted language ("off" switches subtitles off):
 * a non-forced track of the language before a forced one, embedded before
 * external, the lower id first; without one, the stream's own default
 * embedded track; with no tracks yet, wait.
 */
export function chooseSubtitle(tracks: readonly PlayerTrack[], language: string): SubtitleVerdict {
  if (language === 'off') return { kind: 'off' };
  const code = normalizeLangCode(language);
  const plain = tracks.filter((track) => !isClosedCaptionTrack(track));
  const matching = plain.filter((track) => subtitleTrackLanguage(track) === code);
  const unforced = matching.filter((track) => !isForced(track));
  const pool = unforced.length > 0 ? unforced : matching;
  if (pool.length > 0) return { kind: 'language', track: [...pool].sort(byEmbeddedThenId)[0], code };
  if (tracks.length === 0) return { kind: 'wait' };
  const embedded = plain.filter((track) => track.external !== true);
  const fallback =
    embedded.find((track) => track.default === true) ??
    embedded.find((track) => /default|forced|forçado/.test((track.title ?? '').toLowerCase())) ??
    (plain.length === 1 && plain[0].external !== true ? plain[0] : undefined);
  return fallback !== undefined ? { kind: 'fallback', track: fallback, code } : { kind: 'none', code };
}

/** The audio track of the wanted language, null to keep the player's own ("default") or when none matches. */
export function chooseAudio(tracks: readonly PlayerTrack[], language: string): PlayerTrack | null {
  if (language === 'default') return null;
  const code = normalizeLangCode(language);
  const matching = tracks.filter((track) => (track.lang ?? '').trim() !== '' && normalizeLangCode(track.lang ?? '') === code);
  matching.sort((a, b) => Number(b.default === true) - Number(a.default === true) || a.id - b.id);
  return matching[0] ?? null;
}
