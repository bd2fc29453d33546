// Today's scores of a set of leagues, shared through the page-wide cache:
// every mounted reader shows the same list, a fresh list is never asked
// again, and polling asks again only the leagues that can have changed.
import { useCallback, useEffect, useRef, useState } from 'react';
import { DEFAULT_LIVE_LEAGUES, fetchLiveScores, isEventLive, refreshLiveScores, type SportsEvent } from '../../data';
import {
  isSportsCacheFresh,
  leagueRecords,
  leagueSetKey,
  leaguesToRefetch,
  listenToSportsCache,
  liveCache,
  recordLeagueFetches,
  sameLeagues,
  writeLiveCache,
} from './liveCache';
import { useMountedRef, usePageShown } from './pageHooks';

export const DEFAULT_POLLING_MS = 30_000;
// Lets the screens that mount together settle on one fetch.
export const START_DELAY_MS = 100;
export const LIVE_SCORES_ERROR = 'sports:failedToLoadScores';

export interface LiveScoresOptions {
  pollingInterval?: number;
  enabled?: boolean;
  leagues?: readonly string[];
}

export interface LiveScores {
  events: SportsEvent[];
  loading: boolean;
  /** An i18n key, or null. */
  error: string | null;
  lastUpdated: number | null;
  refresh(): void;
  isPolling: boolean;
  progress: { completed: number; total: number } | null;
}

export function useLiveScores({
  pollingInterval = DEFAULT_POLLING_MS,
  enabled = true,
  leagues = DEFAULT_LIVE_LEAGUES,
}: LiveScoresOptions = {}): LiveScores {
  const [events, setEvents] = useState<SportsEvent[]>(() => liveCache().events);
  const [lastUpdated, setLastUpdated] = useState<number | null>(() => liveCache().lastUpdated);
  const [loading, setLoading] = useState(() => liveCache().events.length === 0);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<LiveScores['progress']>(null);
  const [isPolling, setIsPolling] = useState(false);

  const eventsRef = useRef(events);
  eventsRef.current = events;
  const lastUpdatedRef = useRef(lastUpdated);
  lastUpdatedRef.current = lastUpdated;
  const fetching = useRef(false);
  const fetchedFor = useRef<string | null>(null);
  const mounted = useMountedRef();
  const leagueKey = leagueSetKey(leagues);
  const leaguesRef = useRef(leagues);
  leaguesRef.current = leagues;

  // Every write of the cache, by this hook or another reader, shows here.
  useEffect(
    () =>
      listenToSportsCache((cache) => {
        if (!mounted.current) return;
        setEvents(cache.events);
        setLastUpdated(cache.lastUpdated);
      }),
    [],
  );

  const show = useCallback((list: SportsEvent[], requested: readonly string[]) => {
    const now = Date.now();
    eventsRef.current = list;
    if (mounted.current) {
      setEvents(list);
      setLastUpdated(now);
    }
    writeLiveCache(list, now, requested);
  }, [mounted]);

  const fetchScores = useCallback(
    async (force: boolean, full: boolean) => {
      if (!force && (fetching.current || window.__sportsFetching === true)) return;
      fetching.current = true;
      window.__sportsFetching = true;
      if (force) setLoading(true);
      setError(null);
      const requested = [...leaguesRef.current];
      const previous = eventsRef.current.length > 0 ? eventsRef.current : liveCache().events;
      const selected = full ? requested : leaguesToRefetch(requested, previous, leagueRecords());
      setProgress({ completed: 0, total: selected.length > 0 ? selected.length : requested.length });
      const onProgress = (list: SportsEvent[], _batch: number, _batches: number, done: number, count: number) => {
        if (mounted.current) setProgress({ completed: done, total: count });
        if (list.length > 0 || liveCache().events.length === 0) show(list, requested);
      };
      try {
        const whole = full || selected.length >= requested.length;
        const failed = new Set<string>();
        const result = whole
          ? await fetchLiveScores(requested, onProgress, [], failed)
          : await refreshLiveScores(selected, previous, onProgress, failed);
        const asked = whole ? requested : selected;
        // Only the leagues asked count as fetched: one left out keeps its age
        // and is asked again once that passes 5 minutes.
        recordLeagueFetches(asked, result);
        // No league answered and nothing is kept to show: the service is out of
        // reach, which the tab must not show as a day without games.
        if (asked.length > 0 && failed.size === asked.length && result.length === 0 && liveCache().events.length === 0 && mounted.current) setError(LIVE_SCORES_ERROR);
        // An empty answer never replaces a shown list unless the user asked for it.
        if (result.length > 0 || force || liveCache().events.length === 0) show(result, requested);
      } catch {
        if (mounted.current) setError(LIVE_SCORES_ERROR);
      } finally {
        fetching.current = false;
        window.__sportsFetching = false;
        if (mounted.current) {
          setLoading(false);
          setProgress(null);
        }
      }
    },
    [show, mounted],
  );

  // Start: nothing when the cache already holds a fresh list of these leagues.
  useEffect(() => {
    if (!enabled) return;
    const freshForThese = () => {
      const cache = liveCache();
      return isSportsCacheFresh() && sameLeagues(cache.leagues, leaguesRef.current);
    };
    if ((liveCache().events.length > 0 && freshForThese()) || fetchedFor.current === leagueKey) return;
    const timer = setTimeout(() => {
      if (freshForThese()) return;
      fetchedFor.current = leagueKey;
      void fetchScores(false, true);
    }, START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [enabled, leagueKey, fetchScores]);

  // Polling, while a game is live or nothing is listed yet; hidden pages skip their ticks.
  const wantsPolling = enabled && (events.length === 0 || events.some((event) => isEventLive(event)));
  useEffect(() => {
    if (!wantsPolling) {
      setIsPolling(false);
      return;
    }
    setIsPolling(true);
    const timer = setInterval(() => {
      if (!document.hidden) void fetchScores(false, false);
    }, pollingInterval);
    return () => {
      clearInterval(timer);
      setIsPolling(false);
    };
  }, [wantsPolling, pollingInterval, fetchScores]);

  // Back on the page: a list that has gone stale meanwhile is fetched whole.
  usePageShown(enabled, () => {
    if (lastUpdatedRef.current === null || !isSportsCacheFresh()) void fetchScores(false, true);
  });

  const refresh = useCallback(() => void fetchScores(true, true), [fetchScores]);
  return { events, loading, error, lastUpdated, refresh, isPolling, progress };
}
