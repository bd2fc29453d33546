// The watchlist's clock and its cards, mounted once by the shell. The shell
// says how a channel plays: on an auto-switch in the main player, from a
// card's button the way any channel change plays.
import { WatchlistNotifications } from './WatchlistNotifications';
import type { AutoswitchAction, WatchlistChannelRow } from './scheduler';
import { useWatchlistScheduler } from './useWatchlistScheduler';

export interface WatchlistHostProps {
  onAutoswitch: AutoswitchAction;
  onSwitch(channel: WatchlistChannelRow): void;
}

export function WatchlistHost({ onAutoswitch, onSwitch }: WatchlistHostProps) {
  const watchlist = useWatchlistScheduler(onAutoswitch);
  return (
    <WatchlistNotifications
      notifications={watchlist.watchlistNotifications}
      onSwitch={(record) => void watchlist.handleWatchlistSwitch(record, onSwitch)}
      onDismiss={watchlist.handleWatchlistDismiss}
    />
  );
}
