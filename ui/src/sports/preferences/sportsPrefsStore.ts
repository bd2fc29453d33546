// The leagues the user follows and the sports switches. One list drives live
// scores, upcoming games, news and the pickers; the three per-section lists of
// older versions are read once and folded into it.
import { create } from 'zustand';
import { SPORTS_LEAGUES } from '../data/leagues';
import { readPref, writePref } from './prefsRows';

export const DEFAULT_ENABLED_LEAGUES: readonly string[] = [
  'nfl', 'nba', 'mlb', 'nhl', 'soccer-fifa.world', 'soccer-fifa.wwc', 'soccer-bra.1', 'soccer-bra.2',
  'soccer-bra.copa_do_brazil', 'ufc',
];

export const ENABLED_LEAGUES_KEY = 'sports_enabled_leagues';
export const SHOW_WORLDCUP_KEY = 'sports_show_worldcup';
export const AUTOSWAP_KEY = 'sports_autoswap_dead_streams';
export const LEGACY_LEAGUE_KEYS = ['sports_live_leagues', 'sports_upcoming_leagues', 'sports_news_leagues'] as const;

export type LeagueSection = 'live' | 'upcoming' | 'news';

export interface SportsPrefsState {
  enabledLeagues: string[];
  liveLeagues: string[];
  upcomingLeagues: string[];
  newsLeagues: string[];
  showWorldCupTab: boolean;
  autoSwapDeadStreams: boolean;
  loaded: boolean;
  loadSettings(): Promise<void>;
  setLiveLeagues(keys: readonly string[]): Promise<void>;
  setUpcomingLeagues(keys: readonly string[]): Promise<void>;
  setNewsLeagues(keys: readonly string[]): Promise<void>;
  toggleLeague(section: LeagueSection, key: string): Promise<void>;
  toggleLeagueAll(key: string): Promise<void>;
  setCategorySection(section: LeagueSection, category: string, on: boolean): Promise<void>;
  setCategoryAll(category: string, on: boolean): Promise<void>;
  setShowWorldCupTab(on: boolean): Promise<void>;
  setAutoSwapDeadStreams(on: boolean): Promise<void>;
  resetToDefaults(): Promise<void>;
}

// Every section reads the one enabled list; each gets its own copy so a screen
// that edits what it was handed changes nothing else.
const allLists = (keys: readonly string[]) => ({
  enabledLeagues: [...keys],
  liveLeagues: [...keys],
  upcomingLeagues: [...keys],
  newsLeagues: [...keys],
});

const stringList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

async function storedEnabledLeagues(): Promise<string[]> {
  const stored = await readPref(ENABLED_LEAGUES_KEY);
  if (stored !== undefined) return stringList(stored);
  const legacy = await Promise.all(LEGACY_LEAGUE_KEYS.map((key) => readPref(key)));
  const enabled = legacy.some((value) => value !== undefined)
    ? [...new Set(legacy.flatMap(stringList))]
    : [...DEFAULT_ENABLED_LEAGUES];
  await writePref(ENABLED_LEAGUES_KEY, enabled);
  return enabled;
}

export const useSportsPrefsStore = create<SportsPrefsState>()((set, get) => {
  // The state changes first, so a screen shows the choice at once; the write follows.
  const setEnabled = (keys: readonly string[]) => {
    set(allLists(keys));
    return writePref(ENABLED_LEAGUES_KEY, [...keys]);
  };
  return {
    ...allLists(DEFAULT_ENABLED_LEAGUES),
    showWorldCupTab: false,
    autoSwapDeadStreams: false,
    loaded: false,
    async loadSettings() {
      try {
        const enabled = await storedEnabledLeagues();
        const [worldCup, autoSwap] = await Promise.all([readPref(SHOW_WORLDCUP_KEY), readPref(AUTOSWAP_KEY)]);
        set({
          ...allLists(enabled),
          showWorldCupTab: worldCup === true,
          autoSwapDeadStreams: autoSwap === true,
          loaded: true,
        });
      } catch {
        // A broken stored value keeps the defaults; the screens stop waiting.
        set({ loaded: true });
      }
    },
    setLiveLeagues: setEnabled,
    setUpcomingLeagues: setEnabled,
    setNewsLeagues: setEnabled,
    toggleLeague: (_section, key) => get().toggleLeagueAll(key),
    toggleLeagueAll(key) {
      const current = get().enabledLeagues;
      return setEnabled(current.includes(key) ? current.filter((k) => k !== key) : [...current, key]);
    },
    setCategorySection: (_section, category, on) => get().setCategoryAll(category, on),
    setCategoryAll(category, on) {
      const keys = SPORTS_LEAGUES.filter((league) => league.category === category).map((league) => league.id);
      const current = get().enabledLeagues;
      return setEnabled(on ? [...new Set([...current, ...keys])] : current.filter((k) => !keys.includes(k)));
    },
    setShowWorldCupTab(on) {
      set({ showWorldCupTab: on });
      return writePref(SHOW_WORLDCUP_KEY, on);
    },
    setAutoSwapDeadStreams(on) {
      set({ autoSwapDeadStreams: on });
      return writePref(AUTOSWAP_KEY, on);
    },
    async resetToDefaults() {
      set({ ...allLists(DEFAULT_ENABLED_LEAGUES), showWorldCupTab: false });
      await Promise.all([writePref(ENABLED_LEAGUES_KEY, [...DEFAULT_ENABLED_LEAGUES]), writePref(SHOW_WORLDCUP_KEY, false)]);
    },
  };
});
