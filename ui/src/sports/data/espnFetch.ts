// The one cached GET of the sports client. Answers are kept for a short
// time (30 s unless asked otherwise) so the screens asking for the same
// scoreboard share it, and identical requests in flight share one request.
// A refusal (403, or no answer at all) from the first site host is asked
// once of the second; its answer is kept under the first host's address, so
// later callers find it whichever host served it.
import { site2Base, siteBase } from './hosts';

export const DEFAULT_TTL_MS = 30_000;
// Bounds the memory the answers take over a long session with many leagues.
export const MAX_CACHED_ANSWERS = 500;

const HEADERS = {
  'User-Agent':
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 Safari/537.36',
  Accept: 'application/json, text/plain, */*',
};

interface CachedAnswer {
  data: unknown;
  expiry: number;
}

const answers = new Map<string, CachedAnswer>();
const inFlight = new Map<string, Promise<unknown>>();

export interface EspnFetchOptions {
  ttlMs?: number;
  suppressWarns?: boolean;
}

interface Reply {
  ok: boolean;
  status: number;
  text: string;
}

// Through the desktop when its bridge is there: its proxy and address rules
// hold for every request, so a failure there is never retried around them
// with the page's own fetch. A plain browser (no bridge) uses its own fetch.
async function send(url: string): Promise<Reply> {
  const proxy = typeof window === 'undefined' ? undefined : window.fetchProxy;
  if (proxy !== undefined) {
    const answer = await proxy.fetch(url, { method: 'GET', headers: HEADERS });
    if (answer.data === undefined) return { ok: false, status: 0, text: '' };
    return { ok: answer.data.ok, status: answer.data.status, text: answer.data.text };
  }
  try {
    const response = await fetch(url);
    return { ok: response.ok, status: response.status, text: response.ok ? await response.text() : '' };
  } catch {
    return { ok: false, status: 0, text: '' };
  }
}

function replaceBase(url: string, from: string, to: string): string {
  return url.startsWith(from) ? to + url.slice(from.length) : url;
}

async function request(key: string, ttlMs: number): Promise<unknown> {
  let reply = await send(key);
  if (!reply.ok && (reply.status === 403 || reply.status === 0)) {
    const second = replaceBase(key, siteBase(), site2Base());
    if (second !== key) {
      const retry = await send(second);
      if (retry.ok) reply = retry;
    }
  }
  if (!reply.ok) return null;
  let data: unknown;
  try {
    data = JSON.parse(reply.text);
  } catch {
    return null;
  }
  answers.delete(key);
  answers.set(key, { data, expiry: Date.now() + ttlMs });
  // The map keeps insertion order: the first entries are the oldest.
  while (answers.size > MAX_CACHED_ANSWERS) answers.delete(answers.keys().next().value as string);
  return data;
}

/** The parsed JSON answer of `url`, or null on any failure; never throws. */
export function espnFetchJson(url: string, options: EspnFetchOptions = {}): Promise<unknown> {
  const key = replaceBase(url, site2Base(), siteBase());
  const cached = answers.get(key);
  if (cached !== undefined) {
    if (cached.expiry > Date.now()) return Promise.resolve(cached.data);
    answers.delete(key);
  }
  const pending = inFlight.get(key);
  if (pending !== undefined) return pending;
  const started = request(key, options.ttlMs ?? DEFAULT_TTL_MS)
    .catch(() => null)
    .finally(() => inFlight.delete(key));
  inFlight.set(key, started);
  return started;
}

/** Forgets every kept answer (the page-storage caches stay). */
export function clearResponseCache(): void {
  answers.clear();
}

export function cachedAnswerCount(): number {
  return answers.size;
}
