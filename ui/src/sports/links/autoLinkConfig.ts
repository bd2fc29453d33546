// How each league is matched automatically: the strategy, the sources and
// categories searched, and the thresholds. All leagues are kept together as
// one JSON object in the library's prefs table.
import { create } from 'zustand';
import { perLeaguePrefs } from '../preferences/prefsRows';
import type { MatchMode } from './scoring';

export const AUTOLINK_CONFIGS_KEY = 'sports_autolink_configs_v1';
/** Where an older version kept the object; moved once into the library. */
export const LEGACY_AUTOLINK_STORAGE_KEY = 'zelmo_sports_autolink_configs_v1';

export interface AutoLinkConfig {
  matchMode: MatchMode;
  sourceIds: string[];
  categoryIds: string[];
  minConfidence: number;
  maxCandidatesPerTeam: number;
  autoApply: boolean;
}

export const DEFAULT_AUTOLINK_CONFIG: Readonly<AutoLinkConfig> = Object.freeze({
  matchMode: 'both',
  sourceIds: [],
  categoryIds: [],
  minConfidence: 0.7,
  maxCandidatesPerTeam: 1,
  autoApply: false,
});

type StoredConfigs = Record<string, Partial<Record<keyof AutoLinkConfig, unknown>>>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const MODES: readonly MatchMode[] = ['full', 'both', 'nickname'];
const textList = (value: unknown, fallback: string[]) =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [...fallback];

/** A stored entry read field by field; a field of the wrong type takes the default. */
export function readConfig(entry: StoredConfigs[string] | undefined): AutoLinkConfig {
  const d = DEFAULT_AUTOLINK_CONFIG;
  if (entry === undefined || !isObject(entry)) return { ...d, sourceIds: [], categoryIds: [] };
  return {
    matchMode: MODES.includes(entry.matchMode as MatchMode) ? (entry.matchMode as MatchMode) : d.matchMode,
    sourceIds: textList(entry.sourceIds, d.sourceIds),
    categoryIds: textList(entry.categoryIds, d.categoryIds),
    minConfidence: typeof entry.minConfidence === 'number' ? entry.minConfidence : d.minConfidence,
    maxCandidatesPerTeam: typeof entry.maxCandidatesPerTeam === 'number' ? entry.maxCandidatesPerTeam : d.maxCandidatesPerTeam,
    autoApply: typeof entry.autoApply === 'boolean' ? entry.autoApply : d.autoApply,
  };
}

interface AutoLinkConfigState {
  configs: StoredConfigs;
  loaded: boolean;
  ensureLoaded(): Promise<void>;
  getConfig(league: string): AutoLinkConfig;
  setConfig(league: string, patch: Partial<AutoLinkConfig>): void;
  resetConfig(league: string): void;
  hasCustomConfig(league: string): boolean;
}

const rows = perLeaguePrefs<StoredConfigs[string]>(AUTOLINK_CONFIGS_KEY, LEGACY_AUTOLINK_STORAGE_KEY, 'auto-link settings');

export const useLeagueAutoLinkConfigStore = create<AutoLinkConfigState>()((set, get) => {
  // The whole object is written behind the change; a failed write leaves the
  // choice in place for this run of the page.
  const save = (configs: StoredConfigs) => {
    set({ configs });
    rows.write(configs);
  };
  return {
    configs: {},
    loaded: false,
    ensureLoaded: () => rows.ensureLoaded(get().loaded, (configs) => set(configs === null ? { loaded: true } : { configs, loaded: true })),
    getConfig: (league) => readConfig(get().configs[league]),
    setConfig(league, patch) {
      const current = get().getConfig(league);
      const next: AutoLinkConfig = {
        ...current,
        ...patch,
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
      const entry = get().configs[league];
      if (entry === undefined) return false;
      const c = readConfig(entry);
      return (
        c.matchMode !== 'both' || c.sourceIds.length > 0 || c.categoryIds.length > 0 || c.minConfidence !== 0.7 ||
        c.maxCandidatesPerTeam !== 1 || c.autoApply !== false
      );
    },
  };
});
