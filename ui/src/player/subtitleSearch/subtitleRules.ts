// The rules of the subtitle dialog, apart from its drawing: how the subtitles
// an addon advertises become one list per language, how a downloaded text
// that is only a translation queue's placeholder is told from a subtitle, how
// a title is cleaned before a service is asked, the short-lived memory of the
// last SubSource search, and what a loaded track is called.
import { summariseLanguages } from '../../addons';
import { LANGUAGE_CODE_NAMES } from '../../i18n';
import { addonSubtitleLabel } from '../subtitles/addonSubtitles';
import { normalizeLangCode, subtitleTrackLanguage, type PlayerTrack } from '../tracks/trackChoice';

/** An addon subtitle entry as the addon sources hand it over. */
export interface AddonSubtitleEntry {
  url?: string;
  lang?: string;
  label?: string;
  id?: string;
  addonName?: string;
  metaId?: string;
  key?: string;
  subtitleFileName?: string;
  ext?: string;
}

export interface AddonSubtitleListEntry extends AddonSubtitleEntry {
  url: string;
  langCode: string;
  origin: string;
  generic: boolean;
  trackKey: string;
  /** How many entries of this language there were before the cap. */
  totalInLanguage: number;
}

export const ADDON_SUBTITLE_CAP = 15;

const knownCode = (code: string) =>
  code.length === 2 && LANGUAGE_CODE_NAMES.some(([known, name]) => known === code || name === code);

/** A subtitle language in two letters, however an addon or a service wrote it. */
export function normalizeSubtitleLang(text: string | null | undefined): string {
  const lower = (text ?? '').trim().toLowerCase();
  // The language table reads an empty code as English; an entry without one has none.
  if (lower === '') return '';
  if (lower === 'pob' || lower === 'pt-br') return 'pt';
  const looked = normalizeLangCode(lower);
  if (knownCode(looked)) return looked;
  // "port", "engt": a stray trailing "t" on a three-letter code.
  if (lower.length > 2 && lower.endsWith('t')) {
    const shorter = normalizeLangCode(lower.slice(0, -1));
    if (knownCode(shorter)) return shorter;
  }
  return looked !== '' ? looked : lower.slice(0, 2);
}

/** 32-bit FNV-1a of the text, as 8 lowercase hex digits. */
export function fnv1a(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

const isGeneric = (entry: AddonSubtitleEntry) =>
  (entry.id ?? '').startsWith('info:') || /\/subtitle\/info\//.test((entry.url ?? '').toLowerCase());

/**
 * One list per language in the order languages first appear: the real
 * subtitles of a language when it has any (placeholders only otherwise), at
 * most `cap` of them (0 or less keeps all), each with a key unique in the list.
 */
export function buildAddonSubtitleList(entries: readonly AddonSubtitleEntry[], cap = ADDON_SUBTITLE_CAP): AddonSubtitleListEntry[] {
  const groups = new Map<string, AddonSubtitleEntry[]>();
  for (const entry of entries) {
    if (typeof entry.url !== 'string' || entry.url === '') continue;
    const code = normalizeSubtitleLang(entry.lang);
    if (code === '') continue;
    const group = groups.get(code) ?? [];
    group.push(entry);
    groups.set(code, group);
  }
  const used = new Set<string>();
  const list: AddonSubtitleListEntry[] = [];
  for (const [langCode, group] of groups) {
    const real = group.filter((entry) => !isGeneric(entry));
    const preferred = real.length > 0 ? real : group;
    const kept = cap > 0 ? preferred.slice(0, cap) : preferred;
    for (const entry of kept) {
      const origin = entry.addonName !== undefined && entry.addonName !== '' ? entry.addonName : 'Addon';
      const base = fnv1a(`${entry.addonName ?? ''}|${entry.url}`);
      let trackKey = base;
      for (let n = 2; used.has(trackKey); n += 1) trackKey = `${base}-${n}`;
      used.add(trackKey);
      list.push({ ...entry, url: entry.url as string, langCode, origin, generic: isGeneric(entry), trackKey, totalInLanguage: preferred.length });
    }
  }
  return list;
}

/** The entry to load for a language: a real subtitle before a placeholder. */
export function pickAddonSubtitle(list: readonly AddonSubtitleListEntry[], code: string): AddonSubtitleListEntry | null {
  const ofLanguage = list.filter((entry) => entry.langCode === code);
  return ofLanguage.find((entry) => !entry.generic) ?? ofLanguage[0] ?? null;
}

/** The activity-log line of a dialog opening with addon entries, and the languages only the addons offer. */
export function addonOpeningLine(entries: readonly AddonSubtitleListEntry[], loadedLanguages: readonly string[]): string {
  const loaded = new Set(loadedLanguages);
  const only = [...new Set(entries.map((entry) => entry.langCode))].filter((code) => !loaded.has(code));
  return `modal open: ${entries.length} add-on track(s) — ${summariseLanguages(entries.map((entry) => ({ lang: entry.langCode })))}; add-on-only languages=[${only.join(',')}]`;
}

/** The hover text of an addon entry: the addon's file name without its extension, and the address. */
export const addonEntryTitle = (entry: AddonSubtitleListEntry) =>
  [(entry.subtitleFileName ?? '').replace(/\.(srt|vtt|ass|ssa|sub)$/i, ''), entry.url].filter((part) => part !== '').join('\n');

export const addonEntryLabel = (entry: AddonSubtitleListEntry) =>
  addonSubtitleLabel({ label: entry.label, id: entry.id, lang: entry.lang, langCode: entry.langCode });

export interface AddonQueueState {
  queued: boolean;
  full: boolean;
  position: number | null;
  eta: string | null;
}

const PLACEHOLDER_CUE = /(?:^|\n)\s*0?0:00:00[,.]\d{3}\s*-->\s*(?:0?2:00:00|0?1:59:5\d)[,.]\d{3}/;

/** Whether a downloaded text is a translation queue's note instead of a subtitle, and where in the queue it stands. */
export function detectAddonQueue(text: string): AddonQueueState {
  const head = text.slice(0, 4000);
  if (/queue is currently full/i.test(head)) return { queued: true, full: true, position: null, eta: null };
  if (/your process has been queued|translating/i.test(head)) {
    const position = /Position:\s*#(\d+)/i.exec(head);
    const eta = /\(\s*(~?\s*\d+\s*(?:minutes|mins|seconds|secs|hours|hrs))\s*\)/i.exec(head);
    return { queued: true, full: false, position: position !== null ? Number(position[1]) : null, eta: eta !== null ? eta[1].trim() : null };
  }
  const arrows = head.split('-->').length - 1;
  if (arrows >= 1 && arrows <= 3 && PLACEHOLDER_CUE.test(head)) return { queued: true, full: false, position: null, eta: null };
  return { queued: false, full: false, position: null, eta: null };
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

export function addonQueueLabel(state: AddonQueueState, t: Translate): string {
  if (state.full) return t('subtitles:addonQueueFull');
  const translating = state.eta !== null ? t('subtitles:addonTranslating', { eta: state.eta }) : null;
  if (state.position !== null) {
    const queued = t('subtitles:addonQueued', { position: state.position });
    return translating !== null ? `${queued} (${translating})` : queued;
  }
  return translating ?? t('subtitles:addonQueuedUnknown');
}

const QUALITY_TAG = /\s+-\s+(?:\d{3,4}p|[248]k|uhd|fhd|hd|sd|web-?dl|webrip|bluray|brrip|hdrip|dvdrip|hdtv|hevc|x264|x265|h\.?26[45]|aac|ac3|mp3|dts|atmos|hdr)\s*$/i;

/** The title as a subtitle service should be asked for it: no language tag, year, quality or bracketed tags. */
export function cleanSearchTitle(title: string | null | undefined): string {
  let text = (title ?? '').trim();
  text = text.replace(/^[A-Za-z\u0400-\u04FF]{2,4}(?:\/[A-Za-z\u0400-\u04FF]{2,4})*\s*-\s*/, '');
  for (let changed = true; changed; ) {
    const before = text;
    text = text
      .replace(QUALITY_TAG, '')
      .replace(/\s*\[[^\]]*\]\s*$/, '')
      .replace(/(?:\s+-\s*|\s*\(|\s*\[|\s+)(?:19|20)\d{2}[)\]]?\s*$/, '')
      .trim();
    changed = text !== before && text !== '';
  }
  return text.replace(/\([^)]*\)/g, ' ').replace(/\b4K\b/gi, ' ').replace(/\s+/g, ' ').trim();
}

/** The episode a release name is for ("S01E02" gives 2), or null. */
export function episodeOfRelease(release: string): number | null {
  const match = /s\d{1,2}e(\d{1,2})/i.exec(release);
  return match !== null ? Number(match[1]) : null;
}

export const SEARCH_CACHE_MS = 300000;

export interface SearchCacheEntry<Movie, Subtitle> {
  query: string;
  movies: Movie[];
  selectedMovie: Movie | null;
  subtitles: Subtitle[];
  view: 'movies' | 'subtitles';
  timestamp: number;
}

/** The key an automatic SubSource search is remembered under. */
export const searchCacheKey = (title: string, year: string, season: number | null | undefined, lang: string) =>
  [cleanSearchTitle(title), year, season ?? '', lang].join('|');

/** The remembered search when it is for the same query and younger than five minutes. */
export function freshSearch<M, S>(entry: SearchCacheEntry<M, S> | null, query: string, now: number): SearchCacheEntry<M, S> | null {
  return entry !== null && entry.query === query && now - entry.timestamp < SEARCH_CACHE_MS ? entry : null;
}

const fileNameOf = (path: string) => path.split(/[/\\]/).pop() ?? '';
const spaced = (text: string) => text.replace(/_/g, ' ').trim();
const isJellyfinFile = (track: PlayerTrack) =>
  fileNameOf(track['external-filename'] ?? '').startsWith('jf-') || (track['external-filename'] ?? '').includes('zelmo-jellyfin-subs');

/** What the dialog calls a loaded track and where it says the track came from. */
export function trackLabel(track: PlayerTrack): { label: string; origin: string } {
  const file = track['external-filename'];
  if (track.external !== true || typeof file !== 'string' || file === '') {
    return { label: track.title !== undefined && track.title !== '' ? track.title : `Track ${track.id}`, origin: 'Embedded' };
  }
  const name = fileNameOf(file);
  const parts = name.replace(/\.[^.]+$/, '').split('__');
  if (name.startsWith('stremio__')) {
    return parts.length >= 5 ? { label: spaced(parts[2]), origin: spaced(parts[1]) } : { label: 'Stremio Subtitle', origin: 'Stremio Addon' };
  }
  for (const [prefix, origin] of [['subsource__', 'SubSource'], ['opensubtitles__', 'OpenSubtitles']] as const) {
    if (name.startsWith(prefix)) return { label: parts.length >= 4 ? spaced(parts[1]) : 'Downloaded Subtitle', origin };
  }
  if (isJellyfinFile(track)) {
    const title = track.title ?? '';
    const plain = title !== '' && !title.startsWith('jf-') && !/\.(vtt|srt)$/i.test(title);
    return { label: plain ? title : 'Jellyfin Subtitle', origin: 'Jellyfin' };
  }
  const stem = name.replace(/\.[^.]+$/, '');
  const pieces = stem.split('_');
  if (pieces.length >= 3) return { label: pieces.slice(0, -2).join(' '), origin: 'Downloaded Sub' };
  return { label: spaced(stem), origin: 'Local File' };
}

/** The language a loaded track is listed under in the dialog ("" when nothing names one). */
export function trackLanguage(track: PlayerTrack): string {
  if (track.external === true && typeof track['external-filename'] === 'string') {
    const fromName = subtitleTrackLanguage({ ...track, lang: undefined, title: undefined });
    if (fromName !== null) return fromName;
  }
  const lang = (track.lang ?? '').trim();
  return lang !== '' ? normalizeLangCode(lang) : '';
}

/** Whether a track is the file just added (paths compared with "/" separators and without case). */
export const samePath = (a: string | undefined, b: string) =>
  typeof a === 'string' && a.replace(/\\/g, '/').toLowerCase() === b.replace(/\\/g, '/').toLowerCase();

/** One name part of a downloaded file: letters, digits and "_" only, so no service's words can name a path. */
export function downloadNamePart(text: string | null | undefined, max: number): string {
  const cleaned = (text ?? '').replace(/__/g, '_').replace(/\s/g, '_').replace(/[^\p{L}\p{N}_]/gu, '').slice(0, max);
  return cleaned === '' ? 'unknown' : cleaned;
}
