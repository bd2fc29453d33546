// From a canonical button name to an action: the held chord modifiers first,
// then the user's mapping; and the hold-repeat of the d-pad, which speeds up
// the longer a direction is held.
import { debouncedAction, dispatchControllerAction } from './actions';
import { controllerSettings, inputAllowed, type ControllerSettings } from './state';

const MODIFIERS = new Set(['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger']);
let modifiers: string[] = [];

export function trackModifier(button: string, pressed: boolean): void {
  if (!MODIFIERS.has(button)) return;
  if (pressed) {
    if (!modifiers.includes(button)) modifiers.push(button);
  } else {
    modifiers = modifiers.filter((held) => held !== button);
  }
}
export function clearModifiers(): void {
  modifiers = [];
}

/** The chord's action when a modifier is held and the pair is mapped, else none. */
export function chordAction(button: string, settings: ControllerSettings): string | undefined {
  const top = modifiers[modifiers.length - 1];
  if (top === undefined) return undefined;
  return settings.controllerChords[`${top}+${button}`];
}

export function mappedAction(button: string, settings: ControllerSettings): string {
  return settings.controllerMappings[button] ?? button;
}

/** Carries a press out: a held chord wins over the button's own mapping. */
export function resolvePress(button: string, settings = controllerSettings()): void {
  debouncedAction(chordAction(button, settings) ?? mappedAction(button, settings));
}

/** Same as a press, but a repeat of a mapped (non-chord) key skips the debounce. */
export function resolveRepeat(button: string, settings = controllerSettings()): void {
  const chord = chordAction(button, settings);
  if (chord !== undefined) debouncedAction(chord);
  else dispatchControllerAction(mappedAction(button, settings));
}

export const DPAD = new Set(['dpad_up', 'dpad_down', 'dpad_left', 'dpad_right']);

interface Hold {
  timer: ReturnType<typeof setTimeout>;
}
const holds = new Map<string, Hold>();

/** The interval sequence after the first repeat: it shrinks by a step down to a floor. */
export function repeatSchedule(intervalSetting: number): { first: number; step: number; floor: number } {
  const interval = Math.max(40, Math.round(intervalSetting));
  const step = Math.max(5, Math.round((interval * 15) / 220));
  const floor = Math.max(step, Math.round((interval * 60) / 220));
  return { first: interval, step, floor };
}

export function startHold(button: string): void {
  stopHold(button);
  const settings = controllerSettings();
  const { first, step, floor } = repeatSchedule(settings.controllerRepeatIntervalMs);
  let interval = first;
  const fire = () => {
    if (inputAllowed('controller')) resolvePress(button);
    interval = Math.max(floor, interval - step);
    holds.set(button, { timer: setTimeout(fire, interval) });
  };
  holds.set(button, { timer: setTimeout(fire, Math.max(0, settings.controllerRepeatDelayMs)) });
}

export function stopHold(button: string): void {
  const hold = holds.get(button);
  if (hold === undefined) return;
  clearTimeout(hold.timer);
  holds.delete(button);
}

export function stopAllHolds(): void {
  for (const button of [...holds.keys()]) stopHold(button);
}
