// The tables the mapping sections show and how a stored map is read: stored
// members lie over the defaults, so a user who changed one button keeps every
// other default. The defaults themselves are the controller input's own.
import { defaultControllerChords, defaultControllerMappings } from '../../../common/settings/defaults';

/** The pad buttons a user maps, in display order with their group. */
export const BUTTON_GROUPS = [
  ['face', ['south', 'east', 'west', 'north']],
  ['dpad', ['dpad_up', 'dpad_down', 'dpad_left', 'dpad_right']],
  ['shoulders', ['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger']],
  ['thumbsticks', ['left_stick_click', 'right_stick_click']],
  ['menu', ['start', 'select']],
] as const;

export type PadButton = (typeof BUTTON_GROUPS)[number][1][number];
export const PAD_BUTTONS: readonly PadButton[] = BUTTON_GROUPS.flatMap(([, buttons]) => buttons);

/** The actions a button or chord can carry out, in the order they are offered. */
export const SELECTABLE_ACTIONS = [
  'select', 'back', 'nav_up', 'nav_down', 'nav_left', 'nav_right', 'play_pause', 'seek_forward', 'seek_backward',
  'next_channel', 'prev_channel', 'epg_shift_forward', 'epg_shift_backward', 'toggle_fullscreen', 'toggle_mute',
  'volume_up', 'volume_down', 'search', 'subtitles', 'toggle_livetv', 'toggle_nuvio', 'toggle_stremio',
  'toggle_transparent_overlay', 'toggle_overlay', 'toggle_live_game_sidebar', 'open_movies', 'open_series',
  'open_sports', 'open_settings', 'none',
] as const;

export const CHORD_MODIFIERS = ['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger'] as const;
export type ChordModifier = (typeof CHORD_MODIFIERS)[number];
export const CHORD_BUTTONS = ['south', 'east', 'west', 'north', 'dpad_up', 'dpad_down', 'dpad_left', 'dpad_right'] as const;

export const chordKey = (modifier: string, button: string) => `${modifier}+${button}`;

function stringMap(value: unknown): Record<string, string> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'));
}

/** The button map in effect: the stored members over the defaults. */
export const effectiveMappings = (stored: unknown) => ({ ...defaultControllerMappings(), ...stringMap(stored) });
/** The chord map in effect: the stored members over the defaults. */
export const effectiveChords = (stored: unknown) => ({ ...defaultControllerChords(), ...stringMap(stored) });

/** What a choice shows: an older name of the live TV action shows as the one offered now; unknown is "none". */
export function shownAction(action: string | undefined): string {
  if (action === 'toggle_guide') return 'toggle_livetv';
  return action !== undefined && (SELECTABLE_ACTIONS as readonly string[]).includes(action) ? action : 'none';
}
