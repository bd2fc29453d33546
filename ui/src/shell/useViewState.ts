// The shell's view state: which view shows, the category strip, the settings
// popup and the title-bar search. Every change of view goes through `commit`,
// which first asks about an unsaved Nuvio home layout.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { addToast } from '../common/toastStore';
import { useAddonsUI } from '../addons';
import { useUIStore } from '../common/uiStore';
import {
  INITIAL_NAV_STATE,
  needsNuvioSaveQuestion,
  startupView,
  type NavSettings,
  type NavState,
} from './navigation';

export const SEARCH_DEBOUNCE_MS = 150;
export const SEARCH_MIN_CHARACTERS = 2;

export function useNavSettings(): NavSettings {
  const categoriesHidden = useSettingsStore((s) => s.categoriesHidden);
  const categoriesHiddenTransparent = useSettingsStore((s) => s.categoriesHiddenTransparent);
  const categorySidebarAutohide = useSettingsStore((s) => s.categorySidebarAutohide);
  const jellyfinEnabled = useSettingsStore((s) => s.jellyfinEnabled);
  return { categoriesHidden, categoriesHiddenTransparent, categorySidebarAutohide, jellyfinEnabled };
}

export interface PendingChange {
  next: NavState;
}

export function useViewState() {
  const settings = useNavSettings();
  const [nav, setNav] = useState<NavState>(INITIAL_NAV_STATE);
  const [pendingChange, setPendingChange] = useState<PendingChange | null>(null);
  const [searchQuery, setSearchQuery] = useState('');
  const [debouncedSearchQuery, setDebouncedSearchQuery] = useState('');
  const [showControls] = useState(true);
  const searchInputRef = useRef<HTMLInputElement>(null);

  // Listeners added once read the latest state through this reference.
  const latest = useRef({ nav, settings });
  latest.current = { nav, settings };

  const commit = useCallback((next: NavState) => {
    const current = latest.current.nav;
    const ui = useAddonsUI.getState();
    if (needsNuvioSaveQuestion(current, next, ui.nuvioView, ui.nuvioHasUnsavedHomeLayout)) {
      setPendingChange({ next });
      return;
    }
    setNav(next);
  }, []);

  /** Applies a rule to the latest state. */
  const navigate = useCallback(
    (rule: (state: NavState, settings: NavSettings) => NavState) =>
      commit(rule(latest.current.nav, latest.current.settings)),
    [commit],
  );

  const answerPendingChange = useCallback(
    async (answer: 'save' | 'discard' | 'cancel') => {
      const pending = pendingChange;
      setPendingChange(null);
      if (pending === null || answer === 'cancel') return;
      const ui = useAddonsUI.getState();
      if (answer === 'save') {
        try {
          await ui.nuvioTabSaveFn?.();
        } catch (error) {
          addToast(error instanceof Error ? error.message : String(error), 'error');
          return;
        }
      }
      ui.setNuvioHasUnsavedHomeLayout(false);
      setNav(pending.next);
    },
    [pendingChange],
  );

  useEffect(() => {
    const timer = setTimeout(() => setDebouncedSearchQuery(searchQuery), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [searchQuery]);

  // The start-up view and the hidden buttons, applied once the settings file has been read.
  const layoutSettingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded);
  const startupApplied = useRef(false);
  useEffect(() => {
    if (!layoutSettingsLoaded || startupApplied.current) return;
    startupApplied.current = true;
    const stored = useSettingsStore.getState();
    const ui = useUIStore.getState();
    ui.setNavHiddenTabs([...stored.navHiddenTabs]);
    ui.setEpgHiddenButtons([...stored.epgHiddenButtons]);
    setNav((state) => startupView(state, stored.startupView, latest.current.settings));
  }, [layoutSettingsLoaded]);

  return {
    nav,
    navigate,
    commit,
    pendingChange,
    answerPendingChange,
    searchQuery,
    setSearchQuery,
    debouncedSearchQuery,
    isSearchMode: debouncedSearchQuery.length >= SEARCH_MIN_CHARACTERS,
    showControls,
    searchInputRef,
    latest,
  };
}
