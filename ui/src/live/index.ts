// The channel lists of the Live TV wing, on the guide data: the stored
// channels and their order, the named lists and collections, the category
// sidebar's rows, recent channels and the search.
export {
  addToRecentChannels,
  type Channel,
  channelNamed,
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
  loadChannelList,
  WATCHLIST_KEY,
} from './channelLists';
export { mergeLogoOverrides } from './logoOverrides';
export { type ChannelRow, type ChannelSortMode, displayName, isEnabled, parseCategoryIds } from './channelOrder';
export { ContextMenu, type MenuItem, type MenuPoint, placeMenu, SourceContextMenu, stepMenuFocus, useFloatingMenu } from './collections/ContextMenus';
export { addChannelsToCustomGroup, type CustomGroup, listCustomGroups } from './collections/customGroups';
export { FavoriteButton } from './collections/FavoriteButton';
export { PINNED_CATEGORIES_KEY, PINNED_FOLDERS_KEY, PINS_CHANGED_EVENT, readPins } from './collections/pins';
export { CUSTOMIZED_SORT_KEY, getCustomizedCategorySortSources, SORT_OVERRIDES_EVENT } from './categorySortOverrides';
export { loadCustomGroupWidgetChannels, loadFavoriteWidgetChannels } from './collections/widgetChannels';
export { getRecentChannels, onRecentChannelsUpdate, type RecentChannel } from './recentChannels';
export { CategoryManager, type CategoryManagerProps } from './managers/CategoryManager';
export { ChannelManager, type ChannelManagerProps } from './managers/ChannelManager';
export { isSourceConfigured, type ProviderSource } from './managers/managerData';
export { type SidebarMenu, SidebarMenus } from './collections/SidebarMenus';
export { PlaylistEditor, type PlaylistEditorProps } from './playlistEditor/PlaylistEditor';
export { PlaylistListModal, type PlaylistListModalProps } from './playlistEditor/PlaylistListModal';
export { type AdvancedSearchConfig, AdvancedSearchModal } from './search/AdvancedSearchModal';
export type { FoundProgram } from './search/programSearch';
export { searchChannels } from './search/channelSearch';
export { likeDistinctVariants, programIndexQuery, programSearchIndexInStep } from './search/programStatements';
export { type LiveSearch, useLiveSearch } from './search/useSearch';
export { EMPTY_SIDEBAR, loadSidebarData } from './sidebarData';
export { applySidebarMove, planSidebarMove } from './sidebarOrder';
export { estimatedRowHeight, pinnedPlacements, stickyTops } from './sidebarPinned';
export {
  buildSidebarRows,
  compareSidebarCategories,
  compareSidebarFolders,
  compareSidebarLinks,
  fixedEntries,
  orderSources,
  type SidebarCategory,
  type SidebarFolder,
  type SidebarLink,
  type FixedEntry,
  rowMatchesSelection,
  selectionOf,
  type SidebarContextTarget,
  type SidebarRow,
} from './sidebarRows';
export { textMatches } from './textMatch';
export { useChannelList, useEnabledSourceIds } from './useChannelList';
