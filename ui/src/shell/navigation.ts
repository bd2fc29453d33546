// The navigation rules of the shell as pure functions of the view state, so
// the title bar, the keyboard and the page-wide events all move the same way.

export const PANEL_VIEWS = ['movies', 'series', 'dvr', 'sports', 'calendar', 'stremio', 'nuvio', 'jellyfin'] as const;

export interface NavState {
  activeView: string;
  categoriesOpen: boolean;
  guideTransparent: boolean;
  showSettingsPopup: boolean;
  settingsTab: string;
  pendingSettingsSubTab: string | null;
  editSourceId: string | null;
  advancedSearchOpen: boolean;
}

export interface NavSettings {
  categoriesHidden: boolean;
  categoriesHiddenTransparent: boolean;
  categorySidebarAutohide: boolean;
  jellyfinEnabled: boolean;
}

export const INITIAL_NAV_STATE: NavState = {
  activeView: 'none',
  categoriesOpen: false,
  guideTransparent: false,
  showSettingsPopup: false,
  settingsTab: 'sources',
  pendingSettingsSubTab: null,
  editSourceId: null,
  advancedSearchOpen: false,
};

export function isPanelView(view: string): boolean {
  return (PANEL_VIEWS as readonly string[]).includes(view);
}

// With the strip on auto-hide, entering the guide never opens it.
function enterGuide(state: NavState, settings: NavSettings, categoriesOpen: boolean): NavState {
  return {
    ...state,
    activeView: 'guide',
    categoriesOpen: settings.categorySidebarAutohide ? false : categoriesOpen,
  };
}

function toNone(state: NavState): NavState {
  return { ...state, activeView: 'none', categoriesOpen: false, guideTransparent: false };
}

/** The Live TV button: a transparent guide turns opaque first, an opaque one closes. */
export function liveTvToggle(state: NavState, settings: NavSettings): NavState {
  if (state.activeView === 'guide') {
    if (state.guideTransparent) {
      return { ...state, guideTransparent: false, categoriesOpen: !settings.categoriesHidden };
    }
    return toNone(state);
  }
  return enterGuide({ ...state, guideTransparent: false }, settings, !settings.categoriesHidden);
}

/** A panel button: opens the panel, or returns to "none" when it already shows. */
export function panelToggle(state: NavState, view: string, settings: NavSettings): NavState {
  if (view === 'jellyfin' && !settings.jellyfinEnabled) return state;
  const closed = { ...state, categoriesOpen: false };
  return state.activeView === view ? toNone(closed) : { ...closed, activeView: view, guideTransparent: false };
}

/** The title-bar settings button: toggles the popup, always back on the sources tab. */
export function settingsButton(state: NavState): NavState {
  return {
    ...state,
    showSettingsPopup: !state.showSettingsPopup,
    settingsTab: 'sources',
    pendingSettingsSubTab: null,
    editSourceId: null,
  };
}

/** Opens the settings on a tab (and sub-tab); a source id opens the sources editor on that source. */
export function openSettingsOn(state: NavState, tab?: string, subTab?: string, sourceId?: string): NavState {
  return {
    ...state,
    showSettingsPopup: true,
    settingsTab: tab ?? state.settingsTab,
    pendingSettingsSubTab: subTab ?? null,
    editSourceId: sourceId ?? null,
  };
}

/** Typing a non-empty search or focusing the box when no search runs: the guide, with the strip. */
export function searchIntoGuide(state: NavState, settings: NavSettings): NavState {
  return enterGuide(state, settings, true);
}

/** The transparent-guide toggle (player controls, controller). */
export function transparentGuideToggle(state: NavState, settings: NavSettings): NavState {
  if (state.activeView === 'guide' && state.guideTransparent) return toNone(state);
  return enterGuide({ ...state, guideTransparent: true }, settings, !settings.categoriesHiddenTransparent);
}

/** The start-up view, applied once the settings are loaded. */
export function startupView(state: NavState, view: string, settings: NavSettings): NavState {
  if (view === 'none' || view === '') return state;
  if (view === 'guide') return enterGuide(state, settings, !settings.categoriesHidden);
  if (view === 'jellyfin' && !settings.jellyfinEnabled) return state;
  return { ...state, activeView: view };
}

export interface OpenLayers {
  subtitlePicker?: boolean;
  shortcutsOverlay?: boolean;
}

export interface NavigateOutcome {
  state: NavState;
  /** Layers outside the view state that the step closes. */
  close?: 'subtitlePicker' | 'shortcutsOverlay';
}

/** The "zelmo:navigate-view" rules, keyed by the requested view. */
export function navigateView(
  state: NavState,
  view: string,
  settings: NavSettings,
  layers: OpenLayers = {},
): NavigateOutcome {
  switch (view) {
    case 'livetv':
      return { state: liveTvToggle(state, settings) };
    case 'guide':
      if (state.activeView === 'guide') return { state: toNone(state) };
      return { state: enterGuide({ ...state, guideTransparent: false }, settings, state.categoriesOpen) };
    case 'settings':
      return { state: { ...state, showSettingsPopup: !state.showSettingsPopup } };
    case 'search':
      return { state: { ...state, advancedSearchOpen: !state.advancedSearchOpen } };
    case 'back':
      return back(state, settings, layers);
    case 'none':
      return { state: { ...toNone(state), showSettingsPopup: false } };
    default:
      // Asked for from inside the settings popup: the panel shows in front, never toggled away behind it.
      if (isPanelView(view) && state.showSettingsPopup) {
        if (view === 'jellyfin' && !settings.jellyfinEnabled) return { state };
        return { state: { ...state, categoriesOpen: false, activeView: view, guideTransparent: false, showSettingsPopup: false } };
      }
      if (isPanelView(view)) return { state: panelToggle(state, view, settings) };
      return { state: { ...state, activeView: view } };
  }
}

function back(state: NavState, settings: NavSettings, layers: OpenLayers): NavigateOutcome {
  if (state.advancedSearchOpen) return { state: { ...state, advancedSearchOpen: false } };
  if (layers.subtitlePicker) return { state, close: 'subtitlePicker' };
  if (layers.shortcutsOverlay) return { state, close: 'shortcutsOverlay' };
  if (state.showSettingsPopup) return { state: { ...state, showSettingsPopup: false } };
  if (isPanelView(state.activeView) && state.activeView !== 'jellyfin') return { state: toNone(state) };
  if (state.activeView === 'guide') {
    if (state.guideTransparent) {
      return { state: { ...state, guideTransparent: false, categoriesOpen: !settings.categoriesHidden } };
    }
    return { state: toNone(state) };
  }
  return { state };
}

/**
 * Whether leaving `from` for `to` must first ask about an unsaved Nuvio home
 * layout: the change leaves the Nuvio settings page, or closes (or moves away
 * under) the settings popup on its Nuvio tab.
 */
export function needsNuvioSaveQuestion(from: NavState, to: NavState, nuvioView: string, unsaved: boolean): boolean {
  if (!unsaved) return false;
  const viewChanges = from.activeView !== to.activeView;
  if (from.activeView === 'nuvio' && nuvioView === 'settings' && viewChanges) return true;
  return from.showSettingsPopup && from.settingsTab === 'nuvio' && (viewChanges || !to.showSettingsPopup);
}
