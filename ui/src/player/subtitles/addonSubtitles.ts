// Subtitle tracks that an addon advertises for the playing item: fetched by
// the page, kept as a file in the data folder's "subtitles" folder (which the
// desktop's file scope admits), and handed to the player as that file.

import { saveNamedSubtitle } from '../../subtitles';
import { logInfo, logWarn } from '../../common/logger';

export interface AddonSubtitleTrack {
  url?: string;
  lang?: string;
  /** The addon's name. */
  origin?: string;
  trackKey?: string;
  id?: string;
  label?: string;
  langCode?: string;
}

export interface AddonSubtitleFile {
  /** Absolute path of the written file. */
  filePath: string;
  /** Path below the data folder. */
  relPath: string;
  ext: 'vtt' | 'srt';
  text: string;
}

function log(...parts: unknown[]): void {
  logInfo('[AddonSubtitle] download:', ...parts);
}

/** At most `max` characters of `text` on one line, for the log. */
export function shortenLogText(text: string, max: number): string {
  const line = text.replace(/\s+/g, ' ').trim();
  return line.length > max ? `${line.slice(0, max)}…` : line;
}

export function subtitleFormatOf(url: string, text: string): 'vtt' | 'srt' {
  return url.toLowerCase().includes('.vtt') || text.includes('WEBVTT') ? 'vtt' : 'srt';
}

/** Encodes the URL as a whole, decoding it first when it holds escapes, so nothing is encoded twice. */
export function normalizeSubtitleUrl(url: string | undefined | null): string {
  if (url === undefined || url === null || url === '') return '';
  try {
    return url.includes('%') ? encodeURI(decodeURI(url)) : encodeURI(url);
  } catch {
    return url;
  }
}

const languageNames = (() => {
  try {
    return new Intl.DisplayNames(['en'], { type: 'language' });
  } catch {
    return null;
  }
})();

function languageName(code: string): string | null {
  if (code === '' || languageNames === null) return null;
  try {
    const name = languageNames.of(code);
    return name !== undefined && name.toLowerCase() !== code.toLowerCase() ? name : null;
  } catch {
    return null;
  }
}

/** The track's own label when it says something; else its language's English name, its code, or "Subtitle". */
export function addonSubtitleLabel(track: AddonSubtitleTrack): string {
  const label = (track.label ?? '').trim();
  const code = (track.langCode ?? track.lang ?? '').trim();
  const same = (other: string | undefined) => other !== undefined && other.trim() !== '' && label.toLowerCase() === other.trim().toLowerCase();
  if (/\p{L}/u.test(label) && !same(track.id) && !same(track.lang) && !same(code)) return label;
  return languageName(code) ?? (code !== '' ? code.toUpperCase() : 'Subtitle');
}

// One part of a file name: letters, digits and "_" only, so that no name
// built from an addon's words can leave the subtitles folder.
function namePart(text: string | undefined, max: number, empty: string): string {
  const cleaned = (text ?? '')
    .replace(/\s/g, '_')
    .replace(/[^\p{L}\p{N}_]/gu, '')
    .replace(/_+/g, '_')
    .slice(0, max);
  return cleaned === '' ? empty : cleaned;
}

export interface AddonSubtitleName {
  addon?: string;
  label?: string;
  metaId?: string;
  lang?: string;
  key?: string;
  ext: string;
}

export function addonSubtitleFileName(name: AddonSubtitleName): string {
  const ext = namePart(name.ext, 5, 'srt');
  return [
    'stremio',
    namePart(name.addon, 30, 'Addon'),
    namePart(name.label, 40, 'Subtitle'),
    namePart(name.metaId, 30, 'unknown'),
    namePart(name.lang, 10, 'und'),
    namePart(name.key, 16, 'track'),
  ].join('__') + `.${ext}`;
}

async function fetchSubtitleText(url: string): Promise<{ status: number | null; text: string }> {
  if (window.fetchProxy !== undefined) {
    const answer = await window.fetchProxy.fetch(url);
    if (answer.error !== undefined || answer.data === undefined) {
      const error = answer.error ?? `HTTP request failed to ${url}`;
      logWarn('[AddonSubtitle] download: proxy failed for', url, error);
      throw new Error(error);
    }
    const { ok, status, text } = answer.data;
    if (!ok) {
      logWarn(`[AddonSubtitle] download: HTTP ${status || 'error'} for ${url}`, shortenLogText(text ?? '', 160));
      throw new Error(`HTTP ${status || 'error'} for ${url}`);
    }
    return { status, text: text ?? '' };
  }
  const response = await fetch(url);
  if (!response.ok) {
    logWarn(`[AddonSubtitle] download: HTTP ${response.status} for ${url}`);
    throw new Error(`HTTP ${response.status} for ${url}`);
  }
  return { status: response.status, text: await response.text() };
}

/** Fetches the track and writes it below the data folder; fails with what went wrong. */
export async function downloadAddonSubtitle(track: AddonSubtitleTrack, metaId: string | undefined): Promise<AddonSubtitleFile> {
  const url = normalizeSubtitleUrl(track.url);
  if (url === '') throw new Error('Subtitle track has no URL');
  log(`${track.origin ?? ''} ${track.lang ?? ''} → ${url}`);
  const { status, text } = await fetchSubtitleText(url);
  const ext = subtitleFormatOf(track.url ?? '', text);
  log(`HTTP ${status ?? '?'} — ${text.length} char(s), ${ext}; head: ${shortenLogText(text, 160)}`);
  const fileName = addonSubtitleFileName({
    addon: track.origin,
    label: addonSubtitleLabel(track),
    metaId,
    lang: track.lang,
    key: track.trackKey,
    ext,
  });
  const { filePath, relPath } = await saveNamedSubtitle(fileName, text);
  log(`wrote ${relPath}`);
  return { filePath, relPath, ext, text };
}
