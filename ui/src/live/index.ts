// The channel lists of the Live TV wing, on the guide data: the stored
// channels and their order, the named lists and collections, the category
// sidebar's rows, recent channels and the search.
export {
  addToRecentChannels,
  type Channel,
  enabledSourceIds,
  getChannel,
  getFailoverPrimary,
  neighbourChannel,
  stepList,
} from './channelLibrary';
export {
  ALL_OF_SOURCE_PREFIX,
  FAVORITES_KEY,
  FAVORITES_OF_SOURCE_PREFIX,
  INDIVIDUAL_PREFIX,
  PLAYLIST_LINK_PREFIX,
  RECENT_KEY,
  WATCHLIST_KEY,
} from './channelLists';
export { type ChannelRow, type ChannelSortMode, displayName, parseCategoryIds } from './channelOrder';
export { ContextMenu, type MenuItem, type MenuPoint, SourceContextMenu } from './collections/ContextMenus';
export { FavoriteButton } from './collections/FavoriteButton';
export { PINS_CHANGED_EVENT } from './collections/pins';
export { CategoryManager, type CategoryManagerProps } from './managers/CategoryManager';
export { ChannelManager, type ChannelManagerProps } from './managers/ChannelManager';
export { isSourceConfigured, type ProviderSource } from './managers/managerData';
export { type SidebarMenu, SidebarMenus } from './collections/SidebarMenus';
export { type AdvancedSearchConfig, AdvancedSearchModal } from './search/AdvancedSearchModal';
export type { FoundProgram } from './search/programSearch';
export { searchChannels } from './search/channelSearch';
export { type LiveSearch, useLiveSearch } from './search/useSearch';
export { EMPTY_SIDEBAR, loadSidebarData } from './sidebarData';
export {
  buildSidebarRows,
  fixedEntries,
  type FixedEntry,
  rowMatchesSelection,
  selectionOf,
  type SidebarContextTarget,
  type SidebarRow,
} from './sidebarRows';
export { textMatches } from './textMatch';
export { useChannelList, useEnabledSourceIds } from './useChannelList';
