// What a shortcut does: the order in which the actions are tried (the first
// that matches is the only one carried out, so of two actions on one key the
// earlier wins), and each action's effect on the shell, the player and the
// guide, as a function of the shell's latest state and its handlers.
import { bindingMatches, effectiveBinding, type ShortcutAction, type ShortcutBindings } from '../../common/shortcuts';
import {
  liveTvToggle,
  navigateView,
  panelToggle,
  searchIntoGuide,
  transparentGuideToggle,
  type NavSettings,
  type NavState,
} from '../navigation';

/** The global handler's order; the two legacy cycle actions are not in it. */
export const DISPATCH_ORDER: readonly ShortcutAction[] = [
  'toggleShortcutsOverlay',
  'togglePlay',
  'toggleMute',
  'toggleStats',
  'toggleConnectionInfo',
  'toggleFullscreen',
  'selectSubtitle',
  'selectAudio',
  'toggleGuide',
  'toggleTransparentGuide',
  'toggleCategories',
  'toggleLiveTV',
  'toggleSettings',
  'toggleSports',
  'toggleDvr',
  'toggleCalendar',
  'toggleNuvio',
  'toggleStrem',
  'toggleJellyfin',
  'toggleEpgView',
  'focusSearch',
  'close',
  'seekForward',
  'seekBackward',
  'layoutMain',
  'layoutPip',
  'layoutBigBottom',
  'layout2x2',
  'channelUp',
  'channelDown',
  'replayLastStream',
  'mouseBackNavigation',
];

export const SEEK_STEP_SECONDS = 10;

const PANEL_OF: Partial<Record<ShortcutAction, string>> = {
  toggleSports: 'sports',
  toggleDvr: 'dvr',
  toggleCalendar: 'calendar',
  toggleNuvio: 'nuvio',
  toggleStrem: 'stremio',
  toggleJellyfin: 'jellyfin',
};

export type MultiviewLayout = 'main' | 'pip' | 'bigbottom' | '2x2';
const LAYOUT_OF: Partial<Record<ShortcutAction, MultiviewLayout>> = {
  layoutMain: 'main',
  layoutPip: 'pip',
  layoutBigBottom: 'bigbottom',
  layout2x2: '2x2',
};

/** The player's side of the shortcuts. */
export interface PlayerShortcuts {
  togglePlay(): void;
  toggleMute(): void;
  toggleStats(): void;
  toggleConnectionInfo(): void;
  toggleFullscreen(): void;
  leaveFullscreen(): void;
  isFullscreen(): Promise<boolean>;
  seekBy(seconds: number): void;
  /** -1: the channel before the playing one in its list (the last from the first); 1: the next. */
  channelStep(direction: 1 | -1): void;
  replayLast(): void;
  /** Absent while the pickers are not there: their keys then keep their default. */
  openSubtitlePicker?(): void;
  openAudioPicker?(): void;
}

export interface ShortcutContext {
  bindings: ShortcutBindings;
  /** The navigation when the key was pressed. */
  nav: NavState;
  /** The navigation now, for a step that waits before it changes it (absent: `nav`). */
  currentNav?(): NavState;
  settings: NavSettings;
  commit(next: NavState): void;
  overlayOpen: boolean;
  setOverlayOpen(open: boolean): void;
  showControls(): void;
  hideControls(): void;
  focusSearch(): void;
  toggleEpgView(): void;
  player: PlayerShortcuts;
  /** Absent while there is no multiview: the layout keys then keep their default. */
  setLayout?(layout: MultiviewLayout): void;
}

/** Whether the shell can carry the action out at all now (an owner that is not there passes it on). */
function available(action: ShortcutAction, context: ShortcutContext): boolean {
  if (action === 'selectSubtitle') return context.player.openSubtitlePicker !== undefined;
  if (action === 'selectAudio') return context.player.openAudioPicker !== undefined;
  if (LAYOUT_OF[action] !== undefined) return context.setLayout !== undefined;
  return true;
}

const ARROWS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

/** The first action, in dispatch order, whose binding the press matches. */
export function shortcutFor(context: ShortcutContext, key: string, code: string): ShortcutAction | null {
  // The guide moves its cursor and steps its hours with the arrows: there they are the guide's.
  if (context.nav.activeView === 'guide' && ARROWS.has(key)) return null;
  for (const action of DISPATCH_ORDER) {
    if (available(action, context) && bindingMatches(effectiveBinding(action, context.bindings), key, code)) return action;
  }
  return null;
}

const SELF_BACK_VIEWS = ['movies', 'series', 'stremio', 'nuvio', 'jellyfin'];

/**
 * The back mouse button outside the browser screens (which handle it
 * themselves): the settings popup closes first; on DVR, Sports or the TV
 * calendar it goes back to the video.
 */
export function mouseBackStep(state: NavState): NavState {
  if (SELF_BACK_VIEWS.includes(state.activeView)) return state;
  if (state.showSettingsPopup) return { ...state, showSettingsPopup: false };
  if (state.activeView === 'dvr' || state.activeView === 'sports' || state.activeView === 'calendar') {
    return { ...state, activeView: 'none', categoriesOpen: false, guideTransparent: false };
  }
  return state;
}

/** Escape's steps after the overlay (which catches its own Escape): full screen, then settings, then the panel. */
async function closeStep(context: ShortcutContext): Promise<void> {
  if (context.overlayOpen) {
    context.setOverlayOpen(false);
    return;
  }
  const { nav } = context;
  if (await context.player.isFullscreen().catch(() => false)) {
    context.player.leaveFullscreen();
    return;
  }
  // A key heard while the desktop answered (a view's key: Escape then U) came
  // after this Escape: the view it opened stays, rather than being closed by
  // the older press.
  if ((context.currentNav?.() ?? nav) !== nav) return;
  if (nav.showSettingsPopup) {
    context.commit({ ...nav, showSettingsPopup: false });
    return;
  }
  context.commit({ ...nav, activeView: 'none', categoriesOpen: false, guideTransparent: false });
  context.hideControls();
}

export interface ShortcutOutcome {
  /** Whether the browser's default action of the press is cancelled. */
  prevent: boolean;
  /** Settles once the action's own waiting (the window's state) is over. */
  done: Promise<void>;
}

/** Carries one action out. */
export function carryOut(action: ShortcutAction, context: ShortcutContext): ShortcutOutcome {
  const { nav, settings, commit, player } = context;
  const done = (prevent = true, work: Promise<void> = Promise.resolve()): ShortcutOutcome => ({ prevent, done: work });
  const panel = PANEL_OF[action];
  if (panel !== undefined) {
    // A disabled Jellyfin takes the press and does nothing, its default left alone.
    if (panel === 'jellyfin' && !settings.jellyfinEnabled) return done(false);
    commit(panelToggle({ ...nav, categoriesOpen: false }, panel, settings));
    return done();
  }
  const layout = LAYOUT_OF[action];
  if (layout !== undefined) {
    context.setLayout?.(layout);
    return done();
  }
  switch (action) {
    case 'toggleShortcutsOverlay':
      context.setOverlayOpen(!context.overlayOpen);
      return done();
    case 'togglePlay':
      player.togglePlay();
      return done();
    case 'toggleMute':
      player.toggleMute();
      return done(false);
    case 'toggleStats':
      player.toggleStats();
      return done();
    case 'toggleConnectionInfo':
      player.toggleConnectionInfo();
      return done();
    case 'toggleFullscreen':
      player.toggleFullscreen();
      return done();
    case 'selectSubtitle':
      player.openSubtitlePicker?.();
      return done();
    case 'selectAudio':
      player.openAudioPicker?.();
      return done();
    case 'toggleGuide':
    case 'toggleLiveTV':
      context.showControls();
      commit(liveTvToggle(nav, settings));
      return done();
    case 'toggleTransparentGuide':
      context.showControls();
      // From the keyboard the opaque guide stays as it is.
      if (nav.activeView !== 'guide' || nav.guideTransparent) commit(transparentGuideToggle(nav, settings));
      return done();
    case 'toggleCategories':
      if (nav.activeView === 'guide') commit({ ...nav, categoriesOpen: !nav.categoriesOpen });
      return done();
    case 'toggleSettings':
      commit(navigateView(nav, 'settings', settings).state);
      return done();
    case 'toggleEpgView':
      context.toggleEpgView();
      return done();
    case 'focusSearch':
      context.showControls();
      commit(searchIntoGuide(nav, settings));
      context.focusSearch();
      return done();
    case 'close':
      return done(true, closeStep(context));
    case 'seekForward':
      player.seekBy(SEEK_STEP_SECONDS);
      return done();
    case 'seekBackward':
      player.seekBy(-SEEK_STEP_SECONDS);
      return done();
    case 'channelUp':
      player.channelStep(-1);
      return done();
    case 'channelDown':
      player.channelStep(1);
      return done();
    case 'replayLastStream':
      player.replayLast();
      return done();
    case 'mouseBackNavigation':
      commit(mouseBackStep(nav));
      return done();
    default:
      return done(false);
  }
}
