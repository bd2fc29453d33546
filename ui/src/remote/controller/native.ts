// Button and stick events of the desktop's own controller listeners.
import { trackModifier, resolvePress, startHold, stopHold, DPAD } from './resolve';
import { scrollByStick } from './scroll';
import {
  baseName,
  controllerCapture,
  controllerSettings,
  debugLog,
  inputAllowed,
  notifyButton,
  notifyStick,
  recordNativeController,
} from './state';

export interface GamepadButtonEvent {
  action?: string;
  button?: string;
  pressed?: boolean;
  gamepad_id?: number;
  gamepad_name?: string;
}
export interface GamepadStickEvent {
  x?: number;
  y?: number;
  gamepad_id?: number;
  gamepad_name?: string;
}

const STICK_RELEASE_MS = 220;
const STICK_VECTORS: Record<string, [number, number]> = {
  dpad_up: [0, -1],
  dpad_down: [0, 1],
  dpad_left: [-1, 0],
  dpad_right: [1, 0],
};

export function profileButton(button: string, name: string, profiles: Record<string, Record<string, string>>): string {
  const profile = profiles[name] ?? profiles[baseName(name)];
  return profile?.[button] ?? button;
}

export function handleNativeButton(event: GamepadButtonEvent): void {
  if (typeof event.action !== 'string' || event.action === '') return;
  const name = event.gamepad_name || 'Controller';
  recordNativeController(name);
  const pressed = event.pressed === true;
  debugLog(`native event: action=${event.action} pressed=${pressed} id=${event.gamepad_id ?? ''} name=${name}`);
  const capture = controllerCapture();
  if (capture !== null && pressed) {
    capture({ buttonCode: event.action, rawLabel: event.button || event.action, isPressed: true, deviceName: name });
    return;
  }
  const settings = controllerSettings();
  const action = profileButton(event.action, name, settings.customGamepadProfiles);
  const label = event.button || event.action;
  const stickEvent = /leftstick|analog/i.test(label) || name.toLowerCase() === 'analog';
  if (!stickEvent && DPAD.has(action)) {
    if (pressed) startHold(action);
    else stopHold(action);
  }
  if (pressed) {
    const vector = STICK_VECTORS[action];
    if (stickEvent && vector !== undefined) {
      notifyStick({ stick: 'left', x: vector[0], y: vector[1], deviceName: name });
      setTimeout(() => notifyStick({ stick: 'left', x: 0, y: 0, deviceName: name }), STICK_RELEASE_MS);
    } else {
      notifyButton({ action, rawLabel: label, deviceName: name });
    }
  }
  trackModifier(action, pressed);
  // The desktop repeats stick directions itself, so they get no local hold-repeat.
  if (pressed && inputAllowed('controller', settings)) resolvePress(action, settings);
}

export function handleNativeStick(event: GamepadStickEvent): void {
  const name = event.gamepad_name || 'Controller';
  recordNativeController(name);
  const x = typeof event.x === 'number' ? event.x : 0;
  const y = typeof event.y === 'number' ? event.y : 0;
  notifyStick({ stick: 'right', x, y, deviceName: name });
  const settings = controllerSettings();
  if (inputAllowed('controller', settings)) scrollByStick(x, -y, settings.controllerDeadzone);
}
