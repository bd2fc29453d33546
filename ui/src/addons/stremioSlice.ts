// The add-on catalogue screen: its navigation stack, selections and poster size.
import { readStoredInteger, writeStoredText } from '../common/storage';
import type { StateCreator } from 'zustand';
import { entryTarget, type HistoryEntry, type NavigationFields } from './navigation';

const STREMIO_TOP_LEVEL = new Set(['home', 'library', 'calendar', 'settings', 'search']);

export interface StremioUIState {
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
}

const stremio = (fields: Partial<NavigationFields>): Partial<StremioUIState> => ({
  ...(fields.view !== undefined ? { stremioView: fields.view } : {}),
  ...(fields.history !== undefined ? { stremioHistory: fields.history } : {}),
  ...('meta' in fields ? { stremioActiveMeta: fields.meta } : {}),
  ...('personId' in fields ? { stremioActivePersonId: fields.personId } : {}),
});

export const createStremioUISlice: StateCreator<StremioUIState> = (set, get) => ({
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
  stremioPosterSize: readStoredInteger('stremioPosterSize', 150),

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
    writeStoredText('stremioPosterSize', value);
    set({ stremioPosterSize: value });
  },
});
