// The keyboard and mouse-button bindings: the actions with their defaults, the
// user's own bindings merged over them, how a press matches a binding, the
// labels the editor and the overlay show, and when the back mouse button means
// "go back". The shell dispatches the actions; the settings edit the bindings;
// the browser screens ask the back-button rule.

export const DEFAULT_SHORTCUTS = {
  togglePlay: ' ',
  toggleMute: 'm',
  cycleSubtitle: 'j',
  cycleAudio: 'a',
  selectSubtitle: 'j',
  selectAudio: 'a',
  toggleStats: 'i',
  toggleFullscreen: 'f',
  toggleGuide: 'g',
  toggleCategories: 'c',
  toggleLiveTV: 'l',
  toggleDvr: 'r',
  toggleSports: 'u',
  toggleCalendar: 't',
  toggleSettings: ',',
  focusSearch: 's',
  close: 'Escape',
  seekForward: 'ArrowRight',
  seekBackward: 'ArrowLeft',
  layoutMain: '1',
  layoutPip: '2',
  layoutBigBottom: '3',
  layout2x2: '4',
  channelUp: 'ArrowUp',
  channelDown: 'ArrowDown',
  toggleEpgView: 'e',
  replayLastStream: 'q',
  toggleTransparentGuide: 'z',
  toggleNuvio: 'n',
  toggleStrem: 'x',
  toggleJellyfin: 'k',
  toggleShortcutsOverlay: '/',
  toggleConnectionInfo: 'o',
  mouseBackNavigation: 'MouseBack',
} as const;

export type ShortcutAction = keyof typeof DEFAULT_SHORTCUTS;
/** The user's own bindings (the setting `shortcuts`): only the actions rebound. */
export type ShortcutBindings = Partial<Record<string, string>>;

export const SHORTCUT_ACTIONS = Object.keys(DEFAULT_SHORTCUTS) as ShortcutAction[];

/** The editor's groups, in their order; the two legacy cycle actions are not listed. */
export const EDITOR_GROUPS: readonly { group: 'Playback' | 'Navigation' | 'Interface' | 'Layout'; actions: readonly ShortcutAction[] }[] = [
  {
    group: 'Playback',
    actions: ['togglePlay', 'seekForward', 'seekBackward', 'toggleMute', 'selectSubtitle', 'selectAudio', 'toggleFullscreen', 'toggleConnectionInfo', 'replayLastStream'],
  },
  { group: 'Navigation', actions: ['channelUp', 'channelDown'] },
  {
    group: 'Interface',
    actions: [
      'toggleShortcutsOverlay', 'toggleLiveTV', 'toggleGuide', 'toggleTransparentGuide', 'toggleCategories', 'toggleDvr', 'toggleSports',
      'toggleCalendar', 'toggleSettings', 'toggleStats', 'focusSearch', 'toggleEpgView', 'close', 'mouseBackNavigation', 'toggleNuvio',
      'toggleStrem', 'toggleJellyfin',
    ],
  },
  { group: 'Layout', actions: ['layoutMain', 'layoutPip', 'layoutBigBottom', 'layout2x2'] },
];

/** The overlay's columns (a different cut from the editor's). */
export const OVERLAY_GROUPS: readonly { group: 'Playback' | 'Navigation' | 'Interface' | 'Layout'; actions: readonly ShortcutAction[] }[] = [
  {
    group: 'Playback',
    actions: ['togglePlay', 'toggleMute', 'seekForward', 'seekBackward', 'selectSubtitle', 'selectAudio', 'toggleFullscreen', 'toggleStats', 'toggleConnectionInfo', 'replayLastStream'],
  },
  { group: 'Navigation', actions: ['channelUp', 'channelDown', 'focusSearch', 'close'] },
  {
    group: 'Interface',
    actions: [
      'toggleShortcutsOverlay', 'toggleLiveTV', 'toggleGuide', 'toggleTransparentGuide', 'toggleCategories', 'toggleDvr', 'toggleSports',
      'toggleCalendar', 'toggleSettings', 'toggleEpgView', 'mouseBackNavigation',
    ],
  },
  { group: 'Layout', actions: ['layoutMain', 'layoutPip', 'layoutBigBottom', 'layout2x2'] },
];

/** The stored setting as bindings: anything but an object of texts counts as none. */
export function userBindings(stored: unknown): ShortcutBindings {
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return {};
  const bindings: ShortcutBindings = {};
  for (const [action, value] of Object.entries(stored)) if (typeof value === 'string') bindings[action] = value;
  return bindings;
}

/** The user's binding when present and not empty, else the default. */
export function effectiveBinding(action: ShortcutAction, user: ShortcutBindings): string {
  const own = user[action];
  return typeof own === 'string' && own !== '' ? own : DEFAULT_SHORTCUTS[action];
}

/** The mouse buttons that can be bound: 3 is back (X1), 4 forward (X2). */
export function mouseBinding(button: number): 'MouseBack' | 'MouseForward' | null {
  if (button === 3) return 'MouseBack';
  if (button === 4) return 'MouseForward';
  return null;
}

/**
 * Whether a press (its key value and physical code; a mouse button has no
 * code) matches a binding. The code is what makes the keys work on any
 * layout: the physical F key of a non-Latin layout still means "f".
 * Modifiers are not looked at, on purpose: Ctrl+S is "s", and Ctrl+A or
 * Ctrl+C outside a text field act as the "a" and "c" shortcuts.
 */
export function bindingMatches(binding: string, key: string, code = ''): boolean {
  if (binding === '') return false;
  if (key === binding) return true;
  if (binding.length === 1 && key.length === 1 && key.toLowerCase() === binding.toLowerCase()) return true;
  if (/^[a-z]$/i.test(binding) && code === `Key${binding.toUpperCase()}`) return true;
  if (/^[0-9]$/.test(binding) && (code === `Digit${binding}` || code === `Numpad${binding}`)) return true;
  if (binding === '/' && (code === 'Slash' || code === 'NumpadDivide')) return true;
  if (binding === ',' && code === 'Comma') return true;
  return binding === ' ' && code === 'Space';
}

const NAMED_LABELS: Record<string, string> = {
  ' ': 'Space',
  MouseBack: 'Mouse Back (X1)',
  MouseForward: 'Mouse Forward (X2)',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
  Enter: 'Enter',
  Tab: 'Tab',
  Control: 'Ctrl',
  Meta: 'Cmd',
  Alt: 'Alt',
  Shift: 'Shift',
};

/** How a binding is shown on a key badge. */
export function bindingLabel(binding: string): string {
  if (binding === '') return '';
  const named = NAMED_LABELS[binding];
  if (named !== undefined) return named;
  return binding.length === 1 ? binding.toUpperCase() : binding;
}

/**
 * Whether a press of mouse button 3 or 4 means "go back" inside the browser
 * screens: only when it is the back action's binding and no other action
 * shares that button.
 */
export function isMouseBackNavigationButton(user: ShortcutBindings, button: number): boolean {
  const name = mouseBinding(button);
  if (name === null || effectiveBinding('mouseBackNavigation', user) !== name) return false;
  return SHORTCUT_ACTIONS.every((action) => action === 'mouseBackNavigation' || effectiveBinding(action, user) !== name);
}
