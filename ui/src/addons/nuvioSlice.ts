// The Nuvio screen: its navigation stack, folder, poster size, and the unsaved
// home layout the shell asks about before leaving.
import { readStoredInteger, writeStoredText } from '../common/storage';
import type { StateCreator } from 'zustand';
import { entryTarget, type HistoryEntry, type NavigationFields } from './navigation';

const NUVIO_TOP_LEVEL = new Set(['home', 'library', 'collections', 'addons', 'scrapers', 'settings']);

export interface NuvioUIState {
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

const nuvio = (fields: Partial<NavigationFields>): Partial<NuvioUIState> => ({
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

export const createNuvioUISlice: StateCreator<NuvioUIState> = (set, get) => ({
  nuvioView: 'home',
  nuvioHistory: [{ view: 'home' }],
  nuvioActiveMeta: null,
  nuvioActivePersonId: null,
  nuvioSelectedFolder: null,
  nuvioSelectedFolderCollectionTitle: '',
  nuvioPreselectVideoId: null,
  nuvioHasUnsavedHomeLayout: false,
  nuvioTabSaveFn: null,
  nuvioPosterSize: readStoredInteger('nuvioPosterSize', 150),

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
    writeStoredText('nuvioPosterSize', value);
    set({ nuvioPosterSize: value });
  },
});
