// The watchlist: its rows and their options, the clock that reminds and
// switches, the cards, and the dialogs the guide opens on a programme.
export { TrackShowModal } from './TrackShowModal';
export {
  addEpisodesToWatchlist,
  addToWatchlist,
  addTvEpisodeToWatchlist,
  clearAutoAddedEpisodesForShow,
  episodeProgramId,
  findWatchlistRow,
  getWatchlistCount,
  isInWatchlist,
  removeFromWatchlist,
  updateWatchlistOptions,
  WATCHLIST_UPDATED_EVENT,
  type WatchlistEpisode,
  type WatchlistItem,
  type WatchlistOptions,
} from './watchlistData';
export { WatchlistHost } from './WatchlistHost';
export { OptionSection, WatchlistOptionsModal } from './WatchlistOptionsModal';
export { AUTOSWITCH_SECONDS_MAX, REMINDER_MINUTES_MAX } from './optionFields';
