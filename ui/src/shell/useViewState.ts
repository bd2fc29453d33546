// The shell's view state: which view shows, the category strip, the settings
// popup and the title-bar search. Every change of view goes through `commit`,
// which first asks about an unsaved Nuvio home layout. It also decides when
// the player's controls show: they hide by themselves only while a stream
// plays full-window with nothing else open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { setPropertyQuietly } from '../bridge/windowObjects/desktopCommands';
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

export const DEFAULT_AUTOHIDE_SECONDS = 3;

/** Whether the controls may hide at all: only while playing full-window with the strip closed. */
export function controlsMayHide(playing: boolean, nav: Pick<NavState, 'activeView' | 'categoriesOpen'>): boolean {
  return playing && nav.activeView === 'none' && !nav.categoriesOpen;
}

export function useViewState({ playing = false }: { playing?: boolean } = {}) {
  const settings = useNavSettings();
  const [nav, setNav] = useState<NavState>(INITIAL_NAV_STATE);
  const [pendingChange, setPendingChange] = useState<PendingChange | null>(null);
  const [searchQuery, setSearchQuery] = useState('');
  const [debouncedSearchQuery, setDebouncedSearchQuery] = useState('');
  const [controlsShown, setShowControls] = useState(true);
  const controlsHoveredRef = useRef(false);
  const autohideSetting = useSettingsStore((s) => s.overlayAutohideTimer);
  const onClickOnly = useSettingsStore((s) => s.overlayOnClickOnly) === true;
  const autohideSeconds = Number(autohideSetting) > 0 ? Number(autohideSetting) : DEFAULT_AUTOHIDE_SECONDS;
  const mayHide = controlsMayHide(playing, nav);
  // Hidden controls only while they may hide: an open dialog or strip never loses them.
  const showControls = controlsShown || !mayHide;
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

  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hideLater = useCallback(() => {
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(function check() {
      // The pointer resting on the bar keeps it; the wait starts again.
      if (controlsHoveredRef.current) hideTimer.current = setTimeout(check, autohideSeconds * 1000);
      else setShowControls(false);
    }, autohideSeconds * 1000);
  }, [autohideSeconds]);
  const autohides = mayHide && !onClickOnly;
  useEffect(() => {
    if (!mayHide) setShowControls(true);
    if (autohides) hideLater();
    return () => {
      if (hideTimer.current !== null) clearTimeout(hideTimer.current);
      hideTimer.current = null;
    };
  }, [mayHide, autohides, hideLater]);

  /** A mouse move shows the controls and restarts the wait; with click-only controls the shell toggles them instead. */
  const handleMouseMove = useCallback(() => {
    if (onClickOnly && mayHide) return;
    setShowControls(true);
    if (autohides) hideLater();
  }, [onClickOnly, mayHide, autohides, hideLater]);

  /** With click-only controls a click on the full-window video shows or hides them. */
  const handleVideoClick = useCallback(() => {
    if (onClickOnly && mayHide) setShowControls((shown) => !shown);
  }, [onClickOnly, mayHide]);

  // The full-window video shows whole again: no zoom or shift left from a page that framed it.
  useEffect(() => {
    if (nav.activeView !== 'none') return;
    for (const name of ['video-zoom', 'video-align-x', 'video-align-y']) void setPropertyQuietly(name, 0);
  }, [nav.activeView]);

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
    setShowControls,
    controlsHoveredRef,
    handleMouseMove,
    handleVideoClick,
    searchInputRef,
    latest,
  };
}
