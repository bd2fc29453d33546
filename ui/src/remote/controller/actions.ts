// The one table of controller actions. Pads, the keyboard controller and the
// phone remote all end here, so a press is carried out the same way whatever
// sent it.
import { emitAppEvent } from '../../common/pageEvents';
import { spatialNavigate, type SpatialKey } from '../../spatial';

export type InputSource = 'remote' | 'controller';

declare global {
  interface Window {
    __zelmoLastNavSource?: InputSource;
    __zelmoGamepadDebug?: boolean;
  }
}

export function setLastInputSource(source: InputSource): void {
  if (typeof window !== 'undefined') window.__zelmoLastNavSource = source;
}

/** Text fields ask the phone for text only when the phone was the last to drive the page. */
export function isRemoteLastSource(): boolean {
  return typeof window !== 'undefined' && window.__zelmoLastNavSource === 'remote';
}

const NAV: Record<string, SpatialKey> = {
  select: 'select',
  back: 'back',
  nav_up: 'up',
  nav_down: 'down',
  nav_left: 'left',
  nav_right: 'right',
};

type Effect = [event: string, detail?: unknown];

const EVENTS: Record<string, Effect> = {
  play_pause: ['zelmo:gamepad-play-pause'],
  seek_forward: ['zelmo:gamepad-seek', { delta: 10 }],
  seek_backward: ['zelmo:gamepad-seek', { delta: -10 }],
  seek_forward_30: ['zelmo:gamepad-seek', { delta: 30 }],
  seek_backward_30: ['zelmo:gamepad-seek', { delta: -30 }],
  next_channel: ['zelmo:gamepad-channel-step', { step: 1 }],
  prev_channel: ['zelmo:gamepad-channel-step', { step: -1 }],
  epg_shift_forward: ['zelmo:gamepad-epg-shift', { delta: 1 }],
  epg_shift_backward: ['zelmo:gamepad-epg-shift', { delta: -1 }],
  toggle_fullscreen: ['zelmo:gamepad-toggle-fullscreen'],
  toggle_mute: ['zelmo:gamepad-toggle-mute'],
  volume_up: ['zelmo:gamepad-volume-step', { delta: 5 }],
  volume_down: ['zelmo:gamepad-volume-step', { delta: -5 }],
  search: ['zelmo:gamepad-open-search'],
  subtitles: ['zelmo:gamepad-open-subtitles'],
  toggle_livetv: ['zelmo:navigate-view', { view: 'livetv' }],
  toggle_guide: ['zelmo:navigate-view', { view: 'livetv' }],
  toggle_nuvio: ['zelmo:navigate-view', { view: 'nuvio' }],
  toggle_stremio: ['zelmo:navigate-view', { view: 'stremio' }],
  toggle_transparent_overlay: ['zelmo:gamepad-toggle-transparent-guide'],
  open_sections: ['zelmo:gamepad-toggle-transparent-guide'],
  toggle_sections: ['zelmo:gamepad-toggle-transparent-guide'],
  toggle_overlay: ['zelmo:gamepad-toggle-overlay'],
  toggle_live_game_sidebar: ['zelmo:gamepad-toggle-live-game-sidebar'],
  open_movies: ['zelmo:navigate-view', { view: 'movies' }],
  open_series: ['zelmo:navigate-view', { view: 'series' }],
  open_sports: ['zelmo:navigate-view', { view: 'sports' }],
  open_settings: ['zelmo:navigate-view', { view: 'settings' }],
};

export function dispatchControllerAction(action: string): void {
  setLastInputSource('controller');
  const key = NAV[action];
  if (key !== undefined) {
    spatialNavigate(key);
    return;
  }
  const effect = EVENTS[action];
  if (effect !== undefined) emitAppEvent(effect[0], effect[1]);
}

export const DEBOUNCE_MS = 60;
const lastDispatch = new Map<string, number>();

/** A second press of one action within 60 ms, from any source, is the same press seen twice. */
export function debouncedAction(action: string): void {
  const now = Date.now();
  const last = lastDispatch.get(action);
  if (last !== undefined && now - last < DEBOUNCE_MS) return;
  lastDispatch.set(action, now);
  dispatchControllerAction(action);
}

export function resetDebounceForTests(): void {
  lastDispatch.clear();
}
