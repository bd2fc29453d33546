// The sidebar's stream prefetch waits: first 15 seconds after the sidebar
// appears, so that opening the player is not slowed by searches, then for any
// running channel sync, whose end would empty the results again at once.
import { useSyncUI } from '../../sources';
import { buildGameSearchTerms } from '../channels/gameSearchTerms';
import { prefetchGameStreams, QUEUED_LIMIT } from '../channels/gameStreamQueue';
import type { SportsEvent } from '../data/types';

export const PREFETCH_DELAY_MS = 15_000;
export const SYNC_CHECK_MS = 2_000;

/** Calls `start` once the delay has passed and no channel sync runs; the answer cancels the wait. */
export function whenPrefetchMayStart(start: () => void, delayMs = PREFETCH_DELAY_MS, checkMs = SYNC_CHECK_MS): () => void {
  let done = false;
  let poll: ReturnType<typeof setInterval> | null = null;
  let unsubscribe: (() => void) | null = null;
  const stopWatching = () => {
    if (poll !== null) clearInterval(poll);
    unsubscribe?.();
    poll = null;
    unsubscribe = null;
  };
  const tryStart = () => {
    if (done || useSyncUI.getState().channelSyncing) return;
    done = true;
    stopWatching();
    start();
  };
  const timer = setTimeout(() => {
    tryStart();
    if (done) return;
    // The store tells of the sync's end; the check every two seconds covers a change it missed.
    unsubscribe = useSyncUI.subscribe(tryStart);
    poll = setInterval(tryStart, checkMs);
  }, delayMs);
  return () => {
    done = true;
    clearTimeout(timer);
    stopWatching();
  };
}

/** Queues a background search of every game's streams, stored where its card looks first. */
export function prefetchGameList(events: readonly SportsEvent[]): void {
  for (const event of events) {
    const terms = buildGameSearchTerms(event.homeTeam.name, event.awayTeam.name, event.league.id, event.title);
    prefetchGameStreams(event.id, terms, event.league.id, QUEUED_LIMIT);
  }
}
