// The page's shared interface state that is not a user setting: what each
// browser screen has selected, sync progress, guide presentation choices and
// the navigation stacks of the add-on and Nuvio screens. It outlives view
// changes but not the page.
import { create } from 'zustand';

import { mergeIntoMirror, readMirror, type SettingsPatch } from '../settings/settingsFile';
import { pageStorage } from './storage';

export interface HistoryEntry {
  view: string;
  meta?: unknown;
  personId?: string | number;
}

export interface SyncProgress {
  done: number;
  total: number;
}

export type EpgView = 'traditional' | 'alternate';

const STREMIO_TOP_LEVEL = new Set(['home', 'library', 'calendar', 'settings', 'search']);
const NUVIO_TOP_LEVEL = new Set(['home', 'library', 'collections', 'addons', 'scrapers', 'settings']);

// The settings mirror holds the guide's presentation choices for the first
// paint; the store keeps them in step with it.
function mirror(): SettingsPatch {
  return readMirror() ?? {};
}

function writeMirrorField(field: string, value: unknown): void {
  mergeIntoMirror({ [field]: value });
}

function writeText(key: string, value: unknown): void {
  try {
    pageStorage()?.setItem(key, String(value));
  } catch {
    // The store changes even when the page storage is full.
  }
}

function readText(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function readInteger(key: string, fallback: number): number {
  const parsed = Number.parseInt(readText(key) ?? '', 10);
  return Number.isNaN(parsed) ? fallback : parsed;
}

function initialEpgView(): EpgView {
  const value = mirror().epgView;
  return value === 'alternate' || value === 'traditional' ? value : 'traditional';
}

function initialEpgThreeColumn(): boolean {
  const stored = mirror();
  if (typeof stored.epgThreeColumn === 'boolean') return stored.epgThreeColumn;
  if (typeof stored.epgSmarters === 'boolean') return stored.epgSmarters;
  return false;
}

export function getInitialEpgThreeColumnRowLayout(): boolean {
  const value = mirror().epgThreeColumnRowLayout;
  return typeof value === 'boolean' ? value : false;
}

export function isThreeColumnRowActive(threeColumn: boolean, rowLayout: boolean): boolean {
  return threeColumn && rowLayout;
}

export function isVerticalPreviewLayoutActive(threeColumnOrAlternate: boolean, rowLayoutActive: boolean): boolean {
  return threeColumnOrAlternate && !rowLayoutActive;
}

interface NavigationFields {
  view: string;
  history: HistoryEntry[];
  meta: unknown;
  personId: string | number | null;
}

// Where a history entry leads: the meta for a detail, the person for a person page, neither otherwise.
function entryTarget(entry: HistoryEntry): { meta: unknown; personId: string | number | null } {
  if (entry.view === 'detail') return { meta: entry.meta ?? null, personId: null };
  if (entry.view === 'person') return { meta: null, personId: entry.personId ?? null };
  return { meta: null, personId: null };
}

export interface UIState {
  moviesSelectedCategory: unknown;
  moviesSelectedItem: unknown;
  moviesSearchQuery: string;
  seriesSelectedCategory: unknown;
  seriesSelectedItem: unknown;
  seriesSearchQuery: string;
  seriesSelectedSeason: number | undefined;

  sportsSelectedTab: string;
  sportsSelectedLeague: unknown;
  sportsSelectedChannels: Record<string, unknown>;

  channelSyncing: boolean;
  vodSyncing: boolean;
  tmdbMatching: boolean;
  cacheClearing: boolean;
  syncStatusMessage: string | null;
  syncProgress: SyncProgress | null;

  channelSortOrder: string;
  channelSortOrderMigrated: boolean;
  categorySortOrder: string;
  epgView: EpgView;
  epgThreeColumn: boolean;
  epgThreeColumnRowLayout: boolean;
  epgVisibleHours: 'auto' | number;
  epgClockFormat: string;
  epgShowDate: boolean;
  includeAllChannelsToPlaylist: boolean;
  sidebarDragHotkey: string;
  navHiddenTabs: string[];
  epgHiddenButtons: string[];

  stremioView: string;
  stremioHistory: HistoryEntry[];
  stremioActiveMeta: unknown;
  stremioActivePersonId: string | number | null;
  stremioSelectedAddonId: string | null;
  stremioSelectedCatalogId: string | null;
  stremioSelectedCatalogType: string | null;
  stremioSearchQuery: string;
  stremioSelectedSeason: number | undefined;
  stremioPreselectVideoId: string | null;
  stremioCatalogScrollPositions: Record<string, number>;
  traktCatalogRefreshToken: number;
  stremioSelectedCloudCatalogKey: string | null;
  stremioPosterSize: number;

  nuvioView: string;
  nuvioHistory: HistoryEntry[];
  nuvioActiveMeta: unknown;
  nuvioActivePersonId: string | number | null;
  nuvioSelectedFolder: unknown;
  nuvioSelectedFolderCollectionTitle: string;
  nuvioPreselectVideoId: string | null;
  nuvioHasUnsavedHomeLayout: boolean;
  nuvioTabSaveFn: (() => unknown) | null;
  nuvioPosterSize: number;

  setMoviesSelectedCategory(value: unknown): void;
  setMoviesSelectedItem(value: unknown): void;
  setMoviesSearchQuery(value: string): void;
  setSeriesSelectedCategory(value: unknown): void;
  setSeriesSelectedItem(value: unknown): void;
  setSeriesSearchQuery(value: string): void;
  setSeriesSelectedSeason(value: number | undefined): void;
  setSportsSelectedTab(value: string): void;
  setSportsSelectedLeague(value: unknown): void;
  setSportsSelectedChannels(value: Record<string, unknown>): void;
  setSportsSelectedChannel(key: string, value: unknown): void;
  setChannelSyncing(value: boolean): void;
  setVodSyncing(value: boolean): void;
  setTmdbMatching(value: boolean): void;
  setCacheClearing(value: boolean): void;
  setSyncStatusMessage(value: string | null): void;
  setSyncProgress(value: SyncProgress | null): void;
  setChannelSortOrder(value: string): void;
  setChannelSortOrderMigrated(value: boolean): void;
  setCategorySortOrder(value: string): void;
  setEpgView(value: EpgView): void;
  setEpgThreeColumn(value: boolean): void;
  setEpgThreeColumnRowLayout(value: boolean): void;
  setEpgVisibleHours(value: 'auto' | number): void;
  setEpgClockFormat(value: string): void;
  setEpgShowDate(value: boolean): void;
  setIncludeAllChannelsToPlaylist(value: boolean): void;
  setSidebarDragHotkey(value: string): void;
  setNavHiddenTabs(value: string[]): void;
  setEpgHiddenButtons(value: string[]): void;

  setStremioView(view: string): void;
  stremioNavigate(entry: HistoryEntry): void;
  stremioGoBack(): void;
  stremioReset(view: string): void;
  setStremioActiveMeta(value: unknown): void;
  setStremioActivePersonId(value: string | number | null): void;
  setStremioSelectedAddonId(value: string | null): void;
  setStremioSelectedCatalogId(value: string | null): void;
  setStremioSelectedCatalogType(value: string | null): void;
  setStremioSearchQuery(value: string): void;
  setStremioSelectedSeason(value: number | undefined): void;
  setStremioPreselectVideoId(value: string | null): void;
  setStremioCatalogScrollPositions(value: Record<string, number>): void;
  setStremioCatalogScrollPosition(key: string, value: number): void;
  setTraktCatalogRefreshToken(value: number): void;
  setStremioSelectedCloudCatalogKey(value: string | null): void;
  setStremioPosterSize(value: number): void;

  setNuvioView(view: string): void;
  nuvioNavigate(entry: HistoryEntry): void;
  nuvioGoBack(): void;
  setNuvioActiveMeta(value: unknown): void;
  setNuvioActivePersonId(value: string | number | null): void;
  setNuvioSelectedFolder(value: unknown): void;
  setNuvioSelectedFolderCollectionTitle(value: string): void;
  setNuvioPreselectVideoId(value: string | null): void;
  setNuvioHasUnsavedHomeLayout(value: boolean): void;
  setNuvioTabSaveFn(value: (() => unknown) | null): void;
  setNuvioPosterSize(value: number): void;
}

export const useUIStore = create<UIState>()((set, get) => {
  const stremio = (fields: Partial<NavigationFields>): Partial<UIState> => ({
    ...(fields.view !== undefined ? { stremioView: fields.view } : {}),
    ...(fields.history !== undefined ? { stremioHistory: fields.history } : {}),
    ...('meta' in fields ? { stremioActiveMeta: fields.meta } : {}),
    ...('personId' in fields ? { stremioActivePersonId: fields.personId } : {}),
  });
  const nuvio = (fields: Partial<NavigationFields>): Partial<UIState> => ({
    ...(fields.view !== undefined ? { nuvioView: fields.view } : {}),
    ...(fields.history !== undefined ? { nuvioHistory: fields.history } : {}),
    ...('meta' in fields ? { nuvioActiveMeta: fields.meta } : {}),
    ...('personId' in fields ? { nuvioActivePersonId: fields.personId } : {}),
  });
  // The Nuvio detail is drawn over the page that opened it, so entering it keeps the view.
  const nuvioArrive = (entry: HistoryEntry): Partial<NavigationFields> => {
    const target = entryTarget(entry);
    return entry.view === 'detail' ? target : { ...target, view: entry.view };
  };

  return {
    moviesSelectedCategory: null,
    moviesSelectedItem: null,
    moviesSearchQuery: '',
    seriesSelectedCategory: null,
    seriesSelectedItem: null,
    seriesSearchQuery: '',
    seriesSelectedSeason: undefined,

    sportsSelectedTab: 'live',
    sportsSelectedLeague: null,
    sportsSelectedChannels: {},

    channelSyncing: false,
    vodSyncing: false,
    tmdbMatching: false,
    cacheClearing: false,
    syncStatusMessage: null,
    syncProgress: null,

    channelSortOrder: 'provider',
    channelSortOrderMigrated: false,
    categorySortOrder: 'default',
    epgView: initialEpgView(),
    epgThreeColumn: initialEpgThreeColumn(),
    epgThreeColumnRowLayout: getInitialEpgThreeColumnRowLayout(),
    epgVisibleHours: 'auto',
    epgClockFormat: '12h',
    epgShowDate: false,
    includeAllChannelsToPlaylist: false,
    sidebarDragHotkey: readText('sidebar_drag_hotkey') ?? 'Control',
    navHiddenTabs: [],
    epgHiddenButtons: [],

    stremioView: 'home',
    stremioHistory: [{ view: 'home' }],
    stremioActiveMeta: null,
    stremioActivePersonId: null,
    stremioSelectedAddonId: null,
    stremioSelectedCatalogId: null,
    stremioSelectedCatalogType: null,
    stremioSearchQuery: '',
    stremioSelectedSeason: undefined,
    stremioPreselectVideoId: null,
    stremioCatalogScrollPositions: {},
    traktCatalogRefreshToken: 0,
    stremioSelectedCloudCatalogKey: null,
    stremioPosterSize: readInteger('stremioPosterSize', 150),

    nuvioView: 'home',
    nuvioHistory: [{ view: 'home' }],
    nuvioActiveMeta: null,
    nuvioActivePersonId: null,
    nuvioSelectedFolder: null,
    nuvioSelectedFolderCollectionTitle: '',
    nuvioPreselectVideoId: null,
    nuvioHasUnsavedHomeLayout: false,
    nuvioTabSaveFn: null,
    nuvioPosterSize: readInteger('nuvioPosterSize', 150),

    setMoviesSelectedCategory: (value) => set({ moviesSelectedCategory: value }),
    setMoviesSelectedItem: (value) => set({ moviesSelectedItem: value }),
    setMoviesSearchQuery: (value) => set({ moviesSearchQuery: value }),
    setSeriesSelectedCategory: (value) => set({ seriesSelectedCategory: value }),
    setSeriesSelectedItem: (value) => set({ seriesSelectedItem: value }),
    setSeriesSearchQuery: (value) => set({ seriesSearchQuery: value }),
    setSeriesSelectedSeason: (value) => set({ seriesSelectedSeason: value }),
    setSportsSelectedTab: (value) => set({ sportsSelectedTab: value }),
    setSportsSelectedLeague: (value) => set({ sportsSelectedLeague: value }),
    setSportsSelectedChannels: (value) => set({ sportsSelectedChannels: value }),
    setSportsSelectedChannel: (key, value) =>
      set({ sportsSelectedChannels: { ...get().sportsSelectedChannels, [key]: value } }),
    setChannelSyncing: (value) => set({ channelSyncing: value }),
    setVodSyncing: (value) => set({ vodSyncing: value }),
    setTmdbMatching: (value) => set({ tmdbMatching: value }),
    setCacheClearing: (value) => set({ cacheClearing: value }),
    setSyncStatusMessage: (value) => set({ syncStatusMessage: value }),
    setSyncProgress: (value) => set({ syncProgress: value }),
    setChannelSortOrder: (value) => set({ channelSortOrder: value }),
    setChannelSortOrderMigrated: (value) => set({ channelSortOrderMigrated: value }),
    setCategorySortOrder: (value) => set({ categorySortOrder: value }),
    setEpgView: (value) => {
      writeMirrorField('epgView', value);
      set({ epgView: value });
    },
    setEpgThreeColumn: (value) => {
      writeMirrorField('epgThreeColumn', value);
      set({ epgThreeColumn: value });
    },
    setEpgThreeColumnRowLayout: (value) => {
      writeMirrorField('epgThreeColumnRowLayout', value);
      set({ epgThreeColumnRowLayout: value });
    },
    setEpgVisibleHours: (value) => set({ epgVisibleHours: value }),
    setEpgClockFormat: (value) => set({ epgClockFormat: value }),
    setEpgShowDate: (value) => set({ epgShowDate: value }),
    setIncludeAllChannelsToPlaylist: (value) => set({ includeAllChannelsToPlaylist: value }),
    setSidebarDragHotkey: (value) => {
      writeText('sidebar_drag_hotkey', value);
      set({ sidebarDragHotkey: value });
    },
    setNavHiddenTabs: (value) => set({ navHiddenTabs: value }),
    setEpgHiddenButtons: (value) => set({ epgHiddenButtons: value }),

    setStremioView: (view) =>
      set(
        STREMIO_TOP_LEVEL.has(view)
          ? stremio({ view, history: [{ view }], meta: null, personId: null })
          : stremio({ view }),
      ),
    stremioNavigate: (entry) =>
      set(stremio({ ...entryTarget(entry), view: entry.view, history: [...get().stremioHistory, entry] })),
    stremioGoBack: () => {
      const history = get().stremioHistory;
      if (history.length <= 1) return;
      const kept = history.slice(0, -1);
      const last = kept[kept.length - 1];
      set(stremio({ ...entryTarget(last), view: last.view, history: kept }));
    },
    stremioReset: (view) => set(stremio({ view, history: [{ view }], meta: null, personId: null })),
    setStremioActiveMeta: (value) => set({ stremioActiveMeta: value }),
    setStremioActivePersonId: (value) => set({ stremioActivePersonId: value }),
    setStremioSelectedAddonId: (value) => set({ stremioSelectedAddonId: value }),
    setStremioSelectedCatalogId: (value) => set({ stremioSelectedCatalogId: value }),
    setStremioSelectedCatalogType: (value) => set({ stremioSelectedCatalogType: value }),
    setStremioSearchQuery: (value) => set({ stremioSearchQuery: value }),
    setStremioSelectedSeason: (value) => set({ stremioSelectedSeason: value }),
    setStremioPreselectVideoId: (value) => set({ stremioPreselectVideoId: value }),
    setStremioCatalogScrollPositions: (value) => set({ stremioCatalogScrollPositions: value }),
    setStremioCatalogScrollPosition: (key, value) =>
      set({ stremioCatalogScrollPositions: { ...get().stremioCatalogScrollPositions, [key]: value } }),
    setTraktCatalogRefreshToken: (value) => set({ traktCatalogRefreshToken: value }),
    setStremioSelectedCloudCatalogKey: (value) => set({ stremioSelectedCloudCatalogKey: value }),
    setStremioPosterSize: (value) => {
      writeText('stremioPosterSize', value);
      set({ stremioPosterSize: value });
    },

    setNuvioView: (view) =>
      set(
        NUVIO_TOP_LEVEL.has(view) ? nuvio({ view, history: [{ view }], meta: null, personId: null }) : nuvio({ view }),
      ),
    nuvioNavigate: (entry) => set(nuvio({ ...nuvioArrive(entry), history: [...get().nuvioHistory, entry] })),
    nuvioGoBack: () => {
      const history = get().nuvioHistory;
      if (history.length <= 1) return;
      const kept = history.slice(0, -1);
      set(nuvio({ ...nuvioArrive(kept[kept.length - 1]), history: kept }));
    },
    setNuvioActiveMeta: (value) => set({ nuvioActiveMeta: value }),
    setNuvioActivePersonId: (value) => set({ nuvioActivePersonId: value }),
    setNuvioSelectedFolder: (value) => set({ nuvioSelectedFolder: value }),
    setNuvioSelectedFolderCollectionTitle: (value) => set({ nuvioSelectedFolderCollectionTitle: value }),
    setNuvioPreselectVideoId: (value) => set({ nuvioPreselectVideoId: value }),
    setNuvioHasUnsavedHomeLayout: (value) => set({ nuvioHasUnsavedHomeLayout: value }),
    setNuvioTabSaveFn: (value) => set({ nuvioTabSaveFn: value }),
    setNuvioPosterSize: (value) => {
      writeText('nuvioPosterSize', value);
      set({ nuvioPosterSize: value });
    },
  };
});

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
