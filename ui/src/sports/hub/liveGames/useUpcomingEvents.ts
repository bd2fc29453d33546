// The coming days' games of a set of leagues, shared through the page-wide
// upcoming cache. Schedules change slowly: no polling, a fetch only when the
// cache is stale (2 hours, or the day has turned) or asked for other leagues.
import { useCallback, useEffect, useRef, useState } from 'react';
import { DEFAULT_UPCOMING_LEAGUES, fetchUpcomingEvents, type SportsEvent } from '../../data';
import { DEFAULT_UPCOMING_DAYS, isUpcomingStale, leagueSetKey, sameLeagues, upcomingCache, writeUpcomingCache } from './liveCache';
import { useMountedRef, usePageShown } from './pageHooks';
import { START_DELAY_MS } from './useLiveScores';

export const UPCOMING_ERROR = 'sports:failedToLoadUpcomingGames';

export interface UpcomingOptions {
  daysAhead?: number;
  enabled?: boolean;
  leagues?: readonly string[];
}

export interface UpcomingEvents {
  events: SportsEvent[];
  loading: boolean;
  /** An i18n key, or null. */
  error: string | null;
  lastUpdated: number | null;
  refresh(): void;
}

export function useUpcomingEvents({
  daysAhead = DEFAULT_UPCOMING_DAYS,
  enabled = true,
  leagues = DEFAULT_UPCOMING_LEAGUES,
}: UpcomingOptions = {}): UpcomingEvents {
  const [events, setEvents] = useState<SportsEvent[]>(() => upcomingCache().events);
  const [lastUpdated, setLastUpdated] = useState<number | null>(() => upcomingCache().lastUpdated);
  const [loading, setLoading] = useState(() => upcomingCache().events.length === 0);
  const [error, setError] = useState<string | null>(null);
  const fetching = useRef(false);
  const mounted = useMountedRef();
  const lastUpdatedRef = useRef(lastUpdated);
  lastUpdatedRef.current = lastUpdated;
  const asked = useRef({ leagues, daysAhead });
  asked.current = { leagues, daysAhead };
  const leagueKey = leagueSetKey(leagues);

  const fetchUpcoming = useCallback(async (force: boolean) => {
    if (!force && (fetching.current || window.__upcomingFetching === true)) return;
    fetching.current = true;
    window.__upcomingFetching = true;
    setLoading(true);
    setError(null);
    const { leagues: requested, daysAhead: days } = asked.current;
    try {
      const result = await fetchUpcomingEvents(days, requested);
      const cacheHasEvents = upcomingCache().events.length > 0;
      if (!(result.length === 0 && cacheHasEvents && !force)) {
        const now = Date.now();
        if (mounted.current) {
          setEvents(result);
          setLastUpdated(now);
        }
        if (result.length > 0 || force || !cacheHasEvents) writeUpcomingCache(result, now, requested, days);
      }
    } catch {
      if (mounted.current) setError(UPCOMING_ERROR);
    } finally {
      fetching.current = false;
      window.__upcomingFetching = false;
      if (mounted.current) setLoading(false);
    }
  }, [mounted]);

  // Start: the kept list serves when it is current and was asked for the same leagues and days.
  useEffect(() => {
    if (!enabled) return;
    const cacheServes = () => {
      const cache = upcomingCache();
      return cache.events.length > 0 && !isUpcomingStale() && sameLeagues(cache.leagues, asked.current.leagues) && cache.daysAhead === asked.current.daysAhead;
    };
    if (cacheServes()) {
      const cache = upcomingCache();
      setEvents(cache.events);
      setLastUpdated(cache.lastUpdated);
      setLoading(false);
      return;
    }
    const timer = setTimeout(() => {
      if (!cacheServes()) void fetchUpcoming(false);
    }, START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [enabled, leagueKey, daysAhead, fetchUpcoming]);

  usePageShown(enabled, () => {
    if (lastUpdatedRef.current === null || isUpcomingStale()) void fetchUpcoming(false);
  });

  const refresh = useCallback(() => void fetchUpcoming(true), [fetchUpcoming]);
  return { events, loading, error, lastUpdated, refresh };
}
