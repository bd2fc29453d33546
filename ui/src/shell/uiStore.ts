// The page's shared interface state that is not a user setting: what each
// browser screen has selected, sync progress, guide presentation choices and
// the navigation stacks of the add-on and Nuvio screens. It outlives view
// changes but not the page. Each feature keeps its own slice in its folder;
// the store is their union, and a new screen adds its slice here.
import { create, type StateCreator } from 'zustand';
import { createNuvioUISlice, type NuvioUIState } from '../addons/nuvioSlice';
import { createStremioUISlice, type StremioUIState } from '../addons/stremioSlice';
import { createGuideUISlice, type GuideUIState } from '../guide/uiSlice';
import { createSyncUISlice, type SyncUIState } from '../sources/uiSlice';
import { createSportsUISlice, type SportsUIState } from '../sports/uiSlice';
import { createVodUISlice, type VodUIState } from '../vod/uiSlice';

export type { HistoryEntry } from '../addons/navigation';
export type { EpgView } from '../guide/uiSlice';
export { getInitialEpgThreeColumnRowLayout, isThreeColumnRowActive, isVerticalPreviewLayoutActive } from '../guide/uiSlice';
export type { SyncProgress } from '../sources/uiSlice';

/** The shell's own part: the title bar's hidden buttons. */
interface ShellUIState {
  navHiddenTabs: string[];
  setNavHiddenTabs(value: string[]): void;
}

export type UIState = ShellUIState & VodUIState & SportsUIState & SyncUIState & GuideUIState & StremioUIState & NuvioUIState;

/** One feature's part of the store; it may read and set the whole state. */
export type UISlice<T> = StateCreator<UIState, [], [], T>;

const createShellUISlice: UISlice<ShellUIState> = (set) => ({
  navHiddenTabs: [],
  setNavHiddenTabs: (value) => set({ navHiddenTabs: value }),
});

export const useUIStore = create<UIState>()((...store) => ({
  ...createShellUISlice(...store),
  ...createVodUISlice(...store),
  ...createSportsUISlice(...store),
  ...createSyncUISlice(...store),
  ...createGuideUISlice(...store),
  ...createStremioUISlice(...store),
  ...createNuvioUISlice(...store),
}));

// Selector hooks: each component subscribes to exactly one field or action.
export const useCacheClearing = () => useUIStore((state) => state.cacheClearing);
export const useCategorySortOrder = () => useUIStore((state) => state.categorySortOrder);
export const useChannelSortOrder = () => useUIStore((state) => state.channelSortOrder);
export const useChannelSortOrderMigrated = () => useUIStore((state) => state.channelSortOrderMigrated);
export const useChannelSyncing = () => useUIStore((state) => state.channelSyncing);
export const useEpgClockFormat = () => useUIStore((state) => state.epgClockFormat);
export const useEpgShowDate = () => useUIStore((state) => state.epgShowDate);
export const useEpgThreeColumn = () => useUIStore((state) => state.epgThreeColumn);
export const useEpgThreeColumnRowLayout = () => useUIStore((state) => state.epgThreeColumnRowLayout);
export const useEpgView = () => useUIStore((state) => state.epgView);
export const useEpgVisibleHours = () => useUIStore((state) => state.epgVisibleHours);
export const useIncludeAllChannelsToPlaylist = () => useUIStore((state) => state.includeAllChannelsToPlaylist);
export const useMoviesCategory = () => useUIStore((state) => state.moviesSelectedCategory);
export const useMoviesSearchQuery = () => useUIStore((state) => state.moviesSearchQuery);
export const useMoviesSelectedItem = () => useUIStore((state) => state.moviesSelectedItem);
export const useNuvioActiveMeta = () => useUIStore((state) => state.nuvioActiveMeta);
export const useNuvioActivePersonId = () => useUIStore((state) => state.nuvioActivePersonId);
export const useNuvioGoBack = () => useUIStore((state) => state.nuvioGoBack);
export const useNuvioHasUnsavedHomeLayout = () => useUIStore((state) => state.nuvioHasUnsavedHomeLayout);
export const useNuvioNavigate = () => useUIStore((state) => state.nuvioNavigate);
export const useNuvioPreselectVideoId = () => useUIStore((state) => state.nuvioPreselectVideoId);
export const useNuvioSelectedFolder = () => useUIStore((state) => state.nuvioSelectedFolder);
export const useNuvioSelectedFolderCollectionTitle = () => useUIStore((state) => state.nuvioSelectedFolderCollectionTitle);
export const useNuvioTabSaveFn = () => useUIStore((state) => state.nuvioTabSaveFn);
export const useNuvioView = () => useUIStore((state) => state.nuvioView);
export const useSeriesCategory = () => useUIStore((state) => state.seriesSelectedCategory);
export const useSeriesSearchQuery = () => useUIStore((state) => state.seriesSearchQuery);
export const useSeriesSelectedItem = () => useUIStore((state) => state.seriesSelectedItem);
export const useSeriesSelectedSeason = () => useUIStore((state) => state.seriesSelectedSeason);
export const useSetCacheClearing = () => useUIStore((state) => state.setCacheClearing);
export const useSetCategorySortOrder = () => useUIStore((state) => state.setCategorySortOrder);
export const useSetChannelSortOrder = () => useUIStore((state) => state.setChannelSortOrder);
export const useSetChannelSortOrderMigrated = () => useUIStore((state) => state.setChannelSortOrderMigrated);
export const useSetChannelSyncing = () => useUIStore((state) => state.setChannelSyncing);
export const useSetEpgClockFormat = () => useUIStore((state) => state.setEpgClockFormat);
export const useSetEpgShowDate = () => useUIStore((state) => state.setEpgShowDate);
export const useSetEpgThreeColumn = () => useUIStore((state) => state.setEpgThreeColumn);
export const useSetEpgThreeColumnRowLayout = () => useUIStore((state) => state.setEpgThreeColumnRowLayout);
export const useSetEpgView = () => useUIStore((state) => state.setEpgView);
export const useSetEpgVisibleHours = () => useUIStore((state) => state.setEpgVisibleHours);
export const useSetIncludeAllChannelsToPlaylist = () => useUIStore((state) => state.setIncludeAllChannelsToPlaylist);
export const useSetMoviesCategory = () => useUIStore((state) => state.setMoviesSelectedCategory);
export const useSetMoviesSearchQuery = () => useUIStore((state) => state.setMoviesSearchQuery);
export const useSetMoviesSelectedItem = () => useUIStore((state) => state.setMoviesSelectedItem);
export const useSetNuvioActiveMeta = () => useUIStore((state) => state.setNuvioActiveMeta);
export const useSetNuvioActivePersonId = () => useUIStore((state) => state.setNuvioActivePersonId);
export const useSetNuvioPreselectVideoId = () => useUIStore((state) => state.setNuvioPreselectVideoId);
export const useSetNuvioSelectedFolder = () => useUIStore((state) => state.setNuvioSelectedFolder);
export const useSetNuvioSelectedFolderCollectionTitle = () => useUIStore((state) => state.setNuvioSelectedFolderCollectionTitle);
export const useSetNuvioView = () => useUIStore((state) => state.setNuvioView);
export const useSetSeriesCategory = () => useUIStore((state) => state.setSeriesSelectedCategory);
export const useSetSeriesSearchQuery = () => useUIStore((state) => state.setSeriesSearchQuery);
export const useSetSeriesSelectedItem = () => useUIStore((state) => state.setSeriesSelectedItem);
export const useSetSeriesSelectedSeason = () => useUIStore((state) => state.setSeriesSelectedSeason);
export const useSetSidebarDragHotkey = () => useUIStore((state) => state.setSidebarDragHotkey);
export const useSetSportsSelectedChannel = () => useUIStore((state) => state.setSportsSelectedChannel);
export const useSetSportsSelectedTab = () => useUIStore((state) => state.setSportsSelectedTab);
export const useSetStremioActiveMeta = () => useUIStore((state) => state.setStremioActiveMeta);
export const useSetStremioCatalogScrollPosition = () => useUIStore((state) => state.setStremioCatalogScrollPosition);
export const useSetStremioPreselectVideoId = () => useUIStore((state) => state.setStremioPreselectVideoId);
export const useSetStremioSearchQuery = () => useUIStore((state) => state.setStremioSearchQuery);
export const useSetStremioSelectedAddonId = () => useUIStore((state) => state.setStremioSelectedAddonId);
export const useSetStremioSelectedCatalogId = () => useUIStore((state) => state.setStremioSelectedCatalogId);
export const useSetStremioSelectedCatalogType = () => useUIStore((state) => state.setStremioSelectedCatalogType);
export const useSetStremioSelectedCloudCatalogKey = () => useUIStore((state) => state.setStremioSelectedCloudCatalogKey);
export const useSetStremioSelectedSeason = () => useUIStore((state) => state.setStremioSelectedSeason);
export const useSetStremioView = () => useUIStore((state) => state.setStremioView);
export const useSetSyncProgress = () => useUIStore((state) => state.setSyncProgress);
export const useSetSyncStatusMessage = () => useUIStore((state) => state.setSyncStatusMessage);
export const useSetTraktCatalogRefreshToken = () => useUIStore((state) => state.setTraktCatalogRefreshToken);
export const useSetVodSyncing = () => useUIStore((state) => state.setVodSyncing);
export const useSidebarDragHotkey = () => useUIStore((state) => state.sidebarDragHotkey);
export const useSportsSelectedChannels = () => useUIStore((state) => state.sportsSelectedChannels);
export const useSportsSelectedTab = () => useUIStore((state) => state.sportsSelectedTab);
export const useStremioActiveMeta = () => useUIStore((state) => state.stremioActiveMeta);
export const useStremioActivePersonId = () => useUIStore((state) => state.stremioActivePersonId);
export const useStremioCatalogScrollPositions = () => useUIStore((state) => state.stremioCatalogScrollPositions);
export const useStremioGoBack = () => useUIStore((state) => state.stremioGoBack);
export const useStremioNavigate = () => useUIStore((state) => state.stremioNavigate);
export const useStremioPreselectVideoId = () => useUIStore((state) => state.stremioPreselectVideoId);
export const useStremioSearchQuery = () => useUIStore((state) => state.stremioSearchQuery);
export const useStremioSelectedAddonId = () => useUIStore((state) => state.stremioSelectedAddonId);
export const useStremioSelectedCatalogId = () => useUIStore((state) => state.stremioSelectedCatalogId);
export const useStremioSelectedCatalogType = () => useUIStore((state) => state.stremioSelectedCatalogType);
export const useStremioSelectedCloudCatalogKey = () => useUIStore((state) => state.stremioSelectedCloudCatalogKey);
export const useStremioSelectedSeason = () => useUIStore((state) => state.stremioSelectedSeason);
export const useStremioView = () => useUIStore((state) => state.stremioView);
export const useSyncProgress = () => useUIStore((state) => state.syncProgress);
export const useSyncStatusMessage = () => useUIStore((state) => state.syncStatusMessage);
export const useTmdbMatching = () => useUIStore((state) => state.tmdbMatching);
export const useTraktCatalogRefreshToken = () => useUIStore((state) => state.traktCatalogRefreshToken);
export const useVodSyncing = () => useUIStore((state) => state.vodSyncing);
