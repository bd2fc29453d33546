// Whether a logo is dark and wants a light tile. Verdicts are kept in memory
// and in local storage (written at most every 2 s), since measuring means
// drawing the image.
import { FetchGate, fetchLogoBytes, LOGO_FETCH_LIMIT, measureBytes } from './logoBytes';
import { LruCache } from './lruCache';

export type LogoVerdict = 'light' | 'dark';

const STORAGE_KEY = 'zelmo.logo-luminance.v1';
const WEEK_MS = 7 * 24 * 3_600_000;
const PERSIST_LIMIT = 10_000;
const WRITE_DELAY_MS = 2_000;
/** A caller that waited this long for a fetch place gives up and reads as light. */
export const VERDICT_FETCH_WAIT_MS = 15_000;
/** Below this average luminance a logo counts as dark. */
export const DARK_LUMINANCE = 70;
export const VERDICT_RESET_EVENT = 'zelmo:logo-verdict-cache-reset';

const memory = new LruCache<string, LogoVerdict>(5_000, WEEK_MS);
const running = new Map<string, Promise<LogoVerdict>>();
const fetchGate = new FetchGate(LOGO_FETCH_LIMIT);
let persisted: Record<string, { v: LogoVerdict; t: number }> | null = null;
let writeTimer: ReturnType<typeof setTimeout> | null = null;

function persistedMap(): Record<string, { v: LogoVerdict; t: number }> {
  if (persisted !== null) return persisted;
  persisted = {};
  try {
    const raw = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}') as Record<string, unknown>;
    const now = Date.now();
    for (const [url, entry] of Object.entries(raw ?? {})) {
      if (entry === 'light' || entry === 'dark') persisted[url] = { v: entry, t: now };
      else if (entry !== null && typeof entry === 'object' && ((entry as { v?: unknown }).v === 'light' || (entry as { v?: unknown }).v === 'dark')) {
        persisted[url] = { v: (entry as { v: LogoVerdict }).v, t: Number((entry as { t?: unknown }).t) || 0 };
      }
    }
  } catch {
    persisted = {};
  }
  return persisted;
}

function scheduleWrite(): void {
  if (writeTimer !== null) return;
  writeTimer = setTimeout(() => {
    writeTimer = null;
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(persistedMap()));
    } catch {
      // A full or unavailable storage only costs a later measurement.
    }
  }, WRITE_DELAY_MS);
}

/** Adds a key to a persisted map, first dropping its oldest quarter when it is full. */
export function putBounded<T>(map: Record<string, T>, key: string, value: T, limit = PERSIST_LIMIT): void {
  if (!(key in map)) {
    const keys = Object.keys(map);
    if (keys.length >= limit) for (const old of keys.slice(0, Math.floor(keys.length / 4))) delete map[old];
  }
  map[key] = value;
}

/** The average luminance of RGBA pixels weighted by opacity; 255 when nothing is opaque. */
export function averageLuminance(pixels: ArrayLike<number>): number {
  let sum = 0;
  let weight = 0;
  for (let i = 0; i + 3 < pixels.length; i += 4) {
    const alpha = pixels[i + 3] / 255;
    sum += (0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2]) * alpha;
    weight += alpha;
  }
  return weight === 0 ? 255 : sum / weight;
}

export const verdictOf = (luminance: number | null): LogoVerdict => (luminance !== null && luminance < DARK_LUMINANCE ? 'dark' : 'light');

function measure(image: HTMLImageElement): number | null {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = 16;
    canvas.height = 16;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (context === null) return 255;
    context.drawImage(image, 0, 0, 16, 16);
    return averageLuminance(context.getImageData(0, 0, 16, 16).data);
  } catch {
    return null;
  }
}

export function peekLogoVerdict(url: string): LogoVerdict | undefined {
  return memory.get(url) ?? persistedMap()[url]?.v;
}

function store(url: string, verdict: LogoVerdict): void {
  memory.set(url, verdict);
  const map = persistedMap();
  const stored = map[url];
  if (stored === undefined || stored.v !== verdict || Date.now() - stored.t > WEEK_MS) {
    putBounded(map, url, { v: verdict, t: Date.now() });
    scheduleWrite();
  }
}

// The shown picture could not be read (not loaded, or another origin's): its bytes are fetched instead.
async function measureFetched(url: string): Promise<number | null> {
  if (!(await fetchGate.enter(VERDICT_FETCH_WAIT_MS))) return null;
  try {
    const bytes = await fetchLogoBytes(url);
    return bytes === null ? null : await measureBytes(bytes, measure);
  } finally {
    fetchGate.leave();
  }
}

export function logoLuminanceVerdict(url: string, image?: HTMLImageElement | null): Promise<LogoVerdict> {
  const known = memory.get(url);
  if (known !== undefined) return Promise.resolve(known);
  const stored = persistedMap()[url];
  if (stored !== undefined && Date.now() - stored.t <= WEEK_MS) return Promise.resolve(stored.v);
  const shared = running.get(url);
  if (shared !== undefined) return shared;
  const work = Promise.resolve().then(async () => {
    let luminance = image && image.complete && image.naturalWidth > 0 ? measure(image) : null;
    if (luminance === null) luminance = await measureFetched(url);
    const verdict = verdictOf(luminance);
    if (luminance !== null) store(url, verdict);
    return verdict;
  }).finally(() => running.delete(url));
  running.set(url, work);
  return work;
}

export function resetLogoVerdicts(): void {
  memory.clear();
  persisted = {};
  try {
    localStorage.removeItem(STORAGE_KEY);
  } catch {
    // Nothing stored is nothing to remove.
  }
}

export function normalizeLogoPadding(value: unknown): 'none' | 'default' | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim().toLowerCase();
  if (text === 'none') return 'none';
  if (text === 'default' || text === 'padded') return 'default';
  return undefined;
}
