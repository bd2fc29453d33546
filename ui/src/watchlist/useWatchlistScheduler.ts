// The watchlist's clock for the whole life of the shell: a run at start, every
// ten seconds and at once when the enabled sources change; the cards it raised
// and the rows of the enabled sources for the lists that show them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppEvents } from '../common/pageEvents';
import { useEnabledSourceIds } from '../live';
import { loadChannel, ofEnabledSources, runWatchlistPass, SCHEDULER_PERIOD_MS, type AutoswitchAction, type WatchlistChannelRow, type WatchlistNotice } from './scheduler';
import { getWatchlist, WATCHLIST_UPDATED_EVENT, type WatchlistItem } from './watchlistData';

export function useWatchlistScheduler(onAutoswitch?: AutoswitchAction) {
  const enabled = useEnabledSourceIds();
  const [watchlistItems, setWatchlistItems] = useState<WatchlistItem[]>([]);
  const [watchlistRefreshTrigger, setWatchlistRefreshTrigger] = useState(0);
  const [watchlistNotifications, setWatchlistNotifications] = useState<WatchlistNotice[]>([]);
  const action = useRef(onAutoswitch);
  action.current = onAutoswitch;
  const enabledNow = useRef(enabled);
  enabledNow.current = enabled;

  const refreshWatchlist = useCallback(() => {
    void getWatchlist().then((rows) => setWatchlistItems(ofEnabledSources(rows, enabledNow.current)));
  }, []);

  useEffect(() => refreshWatchlist(), [enabled, watchlistRefreshTrigger, refreshWatchlist]);
  useAppEvents({ [WATCHLIST_UPDATED_EVENT]: refreshWatchlist });

  // One run at a time across restarts: a run whose timer was replaced (the
  // sources changed) still hands in its cards, since it already wrote the marks.
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  useEffect(() => {
    const run = async () => {
      if (running.current) return;
      running.current = true;
      try {
        const raised = await runWatchlistPass(enabled, action.current && ((channel, row) => action.current?.(channel, row)));
        if (mounted.current && raised.length > 0) setWatchlistNotifications((list) => [...list, ...raised]);
      } catch {
        // The next tick tries again.
      } finally {
        running.current = false;
      }
    };
    void run();
    const timer = setInterval(() => void run(), SCHEDULER_PERIOD_MS);
    return () => clearInterval(timer);
  }, [enabled]);

  const handleWatchlistSwitch = useCallback(async (record: WatchlistNotice, play: (channel: WatchlistChannelRow) => void | Promise<void>) => {
    try {
      const channel = await loadChannel(record.channelId);
      if (channel !== null) await play(channel);
    } catch {
      // A channel that is gone switches nothing.
    }
  }, []);

  const handleWatchlistDismiss = useCallback((id: number) => {
    setWatchlistNotifications((list) => list.filter((n) => n.id !== id));
  }, []);

  return {
    watchlistItems,
    watchlistRefreshTrigger,
    watchlistNotifications,
    setWatchlistItems,
    setWatchlistRefreshTrigger,
    setWatchlistNotifications,
    refreshWatchlist,
    handleWatchlistSwitch,
    handleWatchlistDismiss,
  };
}
