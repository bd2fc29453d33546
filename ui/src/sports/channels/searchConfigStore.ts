// Which playlist sources and categories a league's stream search scans. All
// leagues are kept together as one JSON object in the library's prefs table;
// empty lists mean every enabled source and every enabled category.
import { create } from 'zustand';
import { perLeaguePrefs } from '../preferences/prefsRows';

export const SEARCH_CONFIGS_KEY = 'sports_search_configs_v1';
/** Where an older version kept the object; moved once into the library. */
export const LEGACY_SEARCH_STORAGE_KEY = 'zelmo_sports_search_configs_v1';

export interface StreamSearchConfig {
  sourceIds: string[];
  categoryIds: string[];
}

type StoredConfigs = Record<string, { sourceIds?: unknown; categoryIds?: unknown }>;

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

interface SearchConfigState {
  configs: StoredConfigs;
  loaded: boolean;
  ensureLoaded(): Promise<void>;
  getConfig(league: string): StreamSearchConfig;
  setConfig(league: string, patch: Partial<StreamSearchConfig>): void;
  resetConfig(league: string): void;
  hasCustomConfig(league: string): boolean;
}

const rows = perLeaguePrefs<StoredConfigs[string]>(SEARCH_CONFIGS_KEY, LEGACY_SEARCH_STORAGE_KEY, 'search settings');

export const useSportsSearchConfigStore = create<SearchConfigState>()((set, get) => {
  // Written behind the change; a failed write keeps the choice for this run of the page.
  const save = (configs: StoredConfigs) => {
    set({ configs });
    rows.write(configs);
  };
  return {
    configs: {},
    loaded: false,
    ensureLoaded: () => rows.ensureLoaded(get().loaded, (configs) => set(configs === null ? { loaded: true } : { configs, loaded: true })),
    getConfig(league) {
      const entry = get().configs[league];
      return { sourceIds: textList(entry?.sourceIds), categoryIds: textList(entry?.categoryIds) };
    },
    setConfig(league, patch) {
      const current = get().getConfig(league);
      const next: StreamSearchConfig = {
        sourceIds: patch.sourceIds !== undefined ? [...patch.sourceIds] : current.sourceIds,
        categoryIds: patch.categoryIds !== undefined ? [...patch.categoryIds] : current.categoryIds,
      };
      save({ ...get().configs, [league]: next });
    },
    resetConfig(league) {
      const { [league]: _removed, ...rest } = get().configs;
      save(rest);
    },
    hasCustomConfig(league) {
      const c = get().getConfig(league);
      return c.sourceIds.length > 0 || c.categoryIds.length > 0;
    },
  };
});
