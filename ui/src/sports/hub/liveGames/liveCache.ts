// The page-wide caches of today's scores and of the coming games. They sit on
// the window object for the page's whole life, so the hub, the live widgets,
// the shell and the phone remote all read one list, and leaving and entering
// the hub shows the last list at once instead of an empty screen.
import { isEventLive, type SportsEvent } from '../../data';

export interface LiveScoresCache {
  events: SportsEvent[];
  lastUpdated: number | null;
  leagues: string[];
}

export interface LeagueFetchRecord {
  lastFetched: number;
  hasLive: boolean;
}

export interface UpcomingCache {
  events: SportsEvent[];
  lastUpdated: number | null;
  leagues: string[];
  daysAhead: number;
  /** The local calendar day of the fetch ("2026-03-14"). */
  cachedDate: string | null;
}

export type SportsCacheListener = (cache: LiveScoresCache) => void;

declare global {
  interface Window {
    __sportsCache?: LiveScoresCache;
    __sportsCacheListeners?: Set<SportsCacheListener>;
    __sportsFetching?: boolean;
    __sportsLeaguesCache?: Record<string, LeagueFetchRecord>;
    __upcomingCache?: UpcomingCache;
    __upcomingFetching?: boolean;
  }
}

// With a game on, scores move by the minute; without one the list only changes slowly.
export const LIVE_FRESH_MS = 30_000;
export const IDLE_FRESH_MS = 5 * 60_000;
export const LEAGUE_REFETCH_MS = 5 * 60_000;
export const UPCOMING_STALE_MS = 2 * 3_600_000;
export const DEFAULT_UPCOMING_DAYS = 3;

export function liveCache(): LiveScoresCache {
  window.__sportsCache ??= { events: [], lastUpdated: null, leagues: [] };
  return window.__sportsCache;
}

export function leagueRecords(): Record<string, LeagueFetchRecord> {
  window.__sportsLeaguesCache ??= {};
  return window.__sportsLeaguesCache;
}

export function upcomingCache(): UpcomingCache {
  window.__upcomingCache ??= { events: [], lastUpdated: null, leagues: [], daysAhead: DEFAULT_UPCOMING_DAYS, cachedDate: null };
  return window.__upcomingCache;
}

export const sameLeagues = (a: readonly string[], b: readonly string[]): boolean => leagueSetKey(a) === leagueSetKey(b);
export const leagueSetKey = (leagues: readonly string[]): string => [...leagues].sort().join(',');

export function getCachedSportsEvents(): SportsEvent[] {
  return liveCache().events;
}

/** Fresh: fetched under 30 s ago while a cached game is live, else under 5 minutes ago. */
export function isSportsCacheFresh(now = Date.now()): boolean {
  const cache = liveCache();
  if (cache.lastUpdated === null) return false;
  const age = now - cache.lastUpdated;
  return age < (cache.events.some((event) => isEventLive(event, now)) ? LIVE_FRESH_MS : IDLE_FRESH_MS);
}

/** Calls `listener` with the events after every write; answers the unsubscribe function. */
export function subscribeSportsCache(listener: (events: SportsEvent[]) => void): () => void {
  return listenToSportsCache((cache) => listener(cache.events));
}

export function listenToSportsCache(listener: SportsCacheListener): () => void {
  window.__sportsCacheListeners ??= new Set();
  const listeners = window.__sportsCacheListeners;
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function writeLiveCache(events: SportsEvent[], lastUpdated: number, leagues: readonly string[]): void {
  window.__sportsCache = { events, lastUpdated, leagues: [...leagues] };
  const written = window.__sportsCache;
  for (const listener of [...(window.__sportsCacheListeners ?? [])]) {
    try {
      listener(written);
    } catch {
      // One broken reader never keeps the list from the others.
    }
  }
}

/**
 * The leagues a poll asks again: those with a live game in the shown list,
 * those never fetched, and those not fetched for 5 minutes.
 */
export function leaguesToRefetch(
  requested: readonly string[],
  shown: readonly SportsEvent[],
  records: Readonly<Record<string, LeagueFetchRecord>>,
  now = Date.now(),
): string[] {
  const withLive = new Set(shown.filter((event) => isEventLive(event, now)).map((event) => event.league.id));
  return requested.filter((league) => {
    const record = records[league];
    return withLive.has(league) || record === undefined || now - record.lastFetched > LEAGUE_REFETCH_MS;
  });
}

export function recordLeagueFetches(leagues: readonly string[], events: readonly SportsEvent[], now = Date.now()): void {
  const records = leagueRecords();
  for (const league of leagues) {
    records[league] = { lastFetched: now, hasLive: events.some((event) => event.league.id === league && isEventLive(event, now)) };
  }
}

const pad = (value: number) => String(value).padStart(2, '0');
export const localDate = (time: number): string => {
  const date = new Date(time);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
};

/** Stale: never fetched, fetched 2 hours ago or more, or on another local day. */
export function isUpcomingStale(now = Date.now()): boolean {
  const cache = upcomingCache();
  if (cache.lastUpdated === null) return true;
  return now - cache.lastUpdated >= UPCOMING_STALE_MS || cache.cachedDate !== localDate(now);
}

export function writeUpcomingCache(events: SportsEvent[], lastUpdated: number, leagues: readonly string[], daysAhead: number): void {
  window.__upcomingCache = { events, lastUpdated, leagues: [...leagues], daysAhead, cachedDate: localDate(lastUpdated) };
}
