// The user's subtitle picks in the web client's dropdowns, remembered in the
// server origin's page storage per item and per series (the next episode
// starts with the same choice), and put back when the client rebuilds a
// dropdown with its server's default.
import { capture } from './capture';
import { cachedItem } from './metadata';
import { extractMediaItemId, noDashes } from './webClient';

const PREFS_KEY = 'zelmo_jf_subprefs';
const DETAIL_KEY = 'zelmo_jf_subprefs_detail';
const LAST_KEY = 'zelmo_jf_last_subpref';

export interface SubPref {
  streamIndex: number;
  isOff: boolean;
  label: string;
  cleanLabel: string;
  exactItemId: string;
  seriesId: string;
  savedAt: number;
}

export function cleanSubLabel(label: unknown): string {
  if (typeof label !== 'string') return '';
  return label
    .replace(/\[[^\]]*?\]|\([^)]*?\)/g, ' ')
    .replace(/\b(?:default|forced|subrip|vtt|ass|pgs|embedded|external)\b/gi, ' ')
    .replace(/[-_\u2013\u2014]/g, ' ')
    .trim()
    .toLowerCase();
}

function readObject(key: string): Record<string, unknown> {
  try {
    const value = JSON.parse(localStorage.getItem(key) || '{}');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch {
    return {};
  }
}

function write(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or refused: the pick lives on in this page only
  }
}

export function readAllSubPrefs(): Record<string, unknown> {
  return readObject(PREFS_KEY);
}

export function makePrefKey(itemId: string | null, pref: SubPref | null): string {
  if (!pref) return '';
  const part = pref.isOff ? 'off' : pref.cleanLabel || pref.label || String(pref.streamIndex ?? '');
  return `${itemId || ''}_${part}`;
}

export function rememberSubPrefDetailed(itemId: string | null, seriesId: string | null, index: number, label: string): void {
  if (itemId && Number.isFinite(index)) {
    const prefs = readAllSubPrefs();
    prefs[itemId] = index;
    write(PREFS_KEY, prefs);
  }
  const isOff = index === -1;
  const detail: SubPref = {
    streamIndex: index,
    isOff,
    label: label || '',
    cleanLabel: isOff ? 'off' : cleanSubLabel(label),
    exactItemId: itemId || '',
    seriesId: seriesId || '',
    savedAt: Date.now(),
  };
  const details = readObject(DETAIL_KEY);
  if (itemId) details[itemId] = detail;
  if (seriesId) details[`series_${seriesId}`] = detail;
  write(DETAIL_KEY, details);
  write(LAST_KEY, detail);
}

const isPref = (value: unknown): value is SubPref =>
  Boolean(value) && typeof value === 'object' && typeof (value as SubPref).streamIndex === 'number';

export function getRememberedSubPref(itemId: string | null, seriesId: string | null): SubPref | null {
  const details = readObject(DETAIL_KEY);
  if (itemId && isPref(details[itemId])) return details[itemId] as SubPref;
  if (seriesId && isPref(details[`series_${seriesId}`])) return details[`series_${seriesId}`] as SubPref;
  try {
    const last = JSON.parse(localStorage.getItem(LAST_KEY) || 'null');
    if (isPref(last)) return last;
  } catch {
    // unreadable: as if never stored
  }
  const index = itemId ? readAllSubPrefs()[itemId] : undefined;
  if (typeof index === 'number') {
    return { streamIndex: index, isOff: index === -1, label: '', cleanLabel: index === -1 ? 'off' : '', exactItemId: itemId!, seriesId: seriesId || '', savedAt: 0 };
  }
  return null;
}

function pageElement(element: Element | null): Element | null {
  return element?.closest('[data-role="page"], .page') ?? null;
}

export function resolveContextItemId(element: Element | null): string | null {
  const tidy = (id: string) => noDashes(id).toLowerCase();
  const page = pageElement(element);
  const fromPage = page?.getAttribute('data-itemid') || page?.getAttribute('data-id');
  if (fromPage) return tidy(fromPage);
  const hashId = /[?&]id=([^&]*)/.exec(location.hash)?.[1];
  if (hashId) {
    try {
      return tidy(decodeURIComponent(hashId));
    } catch {
      return tidy(hashId);
    }
  }
  for (const media of Array.from(document.querySelectorAll('video, audio')) as HTMLMediaElement[]) {
    const source = media.currentSrc || media.src;
    if (!source) continue;
    const id = extractMediaItemId(source);
    if (id) return id.toLowerCase();
    break;
  }
  const requested = capture.lastPlaybackInfoReq?.itemId;
  return requested ? tidy(requested) : null;
}

export function contextSeriesId(element: Element | null, itemId: string | null): string | null {
  const cached = cachedItem(itemId)?.seriesId;
  if (cached) return cached;
  const attribute = pageElement(element)?.getAttribute('data-seriesid');
  return attribute ? noDashes(attribute) : null;
}
