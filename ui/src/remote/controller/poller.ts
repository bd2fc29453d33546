// Pads that only the web view's Gamepad API sees.
//
// On Linux WebKitGTK's Gamepad API also reports every pad that the desktop's
// own listeners read, and its `Gamepad.id` does not carry the vendor id that
// would let us tell a Sony pad apart. So the poller acts only for pads the
// desktop does not report: while the desktop lists any pad, browser presses
// produce no actions, and a browser pad whose name matches a native one
// (ignoring case and the " (HID …)" suffix) is claimed outright. Without this
// the same press arrives twice, once from each side.
import { debouncedAction, dispatchControllerAction } from './actions';
import { profileButton } from './native';
import { resolvePress, trackModifier } from './resolve';
import { scrollByStick } from './scroll';
import {
  baseName,
  controllerCapture,
  controllerSettings,
  debugLog,
  inputAllowed,
  isNativeName,
  nativeNameWithin,
  isNativeVendor,
  notifyButton,
  notifyStick,
} from './state';

const PRESS_THRESHOLD = 0.35;
const REPEAT_START_MS = 280;
const REPEAT_EVERY_MS = 120;
const DEBUG_EVERY_MS = 2000;

const STANDARD = ['south', 'east', 'west', 'north'];
const PLAYSTATION = ['west', 'south', 'east', 'north'];
const SHARED = ['left_bumper', 'right_bumper', 'left_trigger', 'right_trigger', 'select', 'start', 'left_stick_click', 'right_stick_click'];
const STANDARD_TAIL = ['dpad_up', 'dpad_down', 'dpad_left', 'dpad_right', 'guide', 'touchpad'];
const PLAYSTATION_TAIL = ['guide', 'touchpad', 'dpad_up', 'dpad_down', 'dpad_left', 'dpad_right'];

export interface PadLike {
  index: number;
  id: string;
  mapping: string;
  connected: boolean;
  buttons: readonly { pressed: boolean; value: number }[];
  axes: readonly number[];
}

export function isPlayStationPad(pad: Pick<PadLike, 'mapping'>, name: string): boolean {
  const lower = name.toLowerCase();
  return pad.mapping !== 'standard' && ['054c', 'dualsense', 'wireless controller', 'playstation'].some((w) => lower.includes(w));
}

export function buttonName(index: number, playStation: boolean): string {
  const table = [...(playStation ? PLAYSTATION : STANDARD), ...SHARED, ...(playStation ? PLAYSTATION_TAIL : STANDARD_TAIL)];
  return table[index] ?? `button_${index}`;
}

export function isClaimed(name: string): boolean {
  if (isNativeName(name)) return true;
  // WebKitGTK names a pad with its maker in front ("Sony Interactive Entertainment DualSense …").
  if (nativeNameWithin(name)) return true;
  const vendor = /vendor:\s*([0-9a-f]{4})/i.exec(name);
  return vendor !== null && isNativeVendor(vendor[1]);
}

/** Axis 9 of some non-standard pads is a hat: one value per direction. */
export function hatDirection(value: number): string | undefined {
  if (value >= -1.05 && value <= -0.8) return 'dpad_up';
  if (value >= -0.55 && value <= -0.3) return 'dpad_right';
  if (value >= 0.08 && value <= 0.22) return 'dpad_down';
  if (value >= 0.55 && value <= 0.85) return 'dpad_left';
  return undefined;
}

export interface ConnectedPad {
  id: number | string;
  name: string;
  is_connected: boolean;
  uuid: string;
}

export interface PollerHooks {
  /** Whether the desktop's listeners currently list any pad. */
  nativePadsListed(): boolean;
  /** The pads of this frame, when their number differs from the list the shell keeps. */
  framePads(pads: ConnectedPad[]): void;
}

export function createPoller(hooks: PollerHooks) {
  const previous = new Map<number, boolean[]>();
  let held: { direction: string; start: number; last: number } | null = null;
  let lastDebug = 0;

  function direction(pad: PadLike, deadzone: number): { name: string; hat: boolean } | undefined {
    const [x = 0, y = 0] = pad.axes;
    if (y < -deadzone) return { name: 'dpad_up', hat: false };
    if (y > deadzone) return { name: 'dpad_down', hat: false };
    if (x < -deadzone) return { name: 'dpad_left', hat: false };
    if (x > deadzone) return { name: 'dpad_right', hat: false };
    if (pad.mapping !== 'standard' && pad.axes.length > 9) {
      const hat = hatDirection(pad.axes[9]);
      if (hat !== undefined) return { name: hat, hat: true };
    }
    return undefined;
  }

  function frame(pads: readonly (PadLike | null)[], now: number): void {
    const settings = controllerSettings();
    // A browser pad the desktop also reads would act twice; while the desktop lists a pad, it speaks for all of them.
    const suppressed = hooks.nativePadsListed();
    const listed: ConnectedPad[] = [];
    let frameDirection: string | undefined;
    let summary: string[] = [];
    for (const pad of pads) {
      if (pad === null || !pad.connected) continue;
      const name = pad.id || `Gamepad ${pad.index + 1}`;
      listed.push({ id: pad.index, name, is_connected: true, uuid: pad.id });
      const claimed = suppressed || isClaimed(name);
      const playStation = isPlayStationPad(pad, name);
      const profile = settings.customGamepadProfiles[name] ?? settings.customGamepadProfiles[baseName(name)];
      const before = previous.get(pad.index) ?? [];
      const now_ = pad.buttons.map((b) => b.pressed || b.value > PRESS_THRESHOLD);
      previous.set(pad.index, now_);
      const allowed = inputAllowed('controller', settings);
      if (!claimed) {
        now_.forEach((down, index) => {
          if (down === (before[index] ?? false)) return;
          const table = buttonName(index, playStation);
          const mapped = profile?.[table] ?? profile?.[String(index)] ?? table;
          if (down) {
            const capture = controllerCapture();
            if (capture !== null) {
              capture({ buttonIndex: index, buttonCode: table, rawLabel: `Button ${index}`, isPressed: true, deviceName: name });
              return;
            }
            notifyButton({ action: mapped, rawLabel: `Button ${index} (${name})`, deviceName: name });
            trackModifier(mapped, true);
            if (allowed) resolvePress(mapped, settings);
          } else {
            trackModifier(mapped, false);
          }
        });
      }
      notifyStick({ stick: 'left', x: pad.axes[0] ?? 0, y: pad.axes[1] ?? 0, deviceName: name });
      const found = claimed ? undefined : direction(pad, settings.controllerDeadzone);
      if (found !== undefined && frameDirection === undefined) {
        frameDirection = found.name;
        if (held?.direction !== found.name) {
          held = { direction: found.name, start: now, last: now };
          if (found.hat) notifyButton({ action: found.name.toUpperCase(), rawLabel: found.name.toUpperCase(), deviceName: name });
          if (allowed) debouncedAction(profileButtonAction(found.name, name, settings));
        } else if (now - held.start >= REPEAT_START_MS && now - held.last >= REPEAT_EVERY_MS) {
          held.last = now;
          if (allowed) dispatchControllerAction(profileButtonAction(found.name, name, settings));
        }
      }
      let ry = pad.axes[3] ?? 0;
      if (pad.mapping !== 'standard' && Math.abs(ry + 1) <= 0.05 && typeof pad.axes[5] === 'number') ry = pad.axes[5];
      const rx = pad.axes[2] ?? 0;
      notifyStick({ stick: 'right', x: rx, y: ry, deviceName: name });
      const d = settings.controllerDeadzone;
      if (!claimed && allowed && (Math.abs(rx) > d || Math.abs(ry) > d)) scrollByStick(rx, ry, d);
      summary.push(`${name}${claimed ? ' (claimed)' : ''} buttons=${now_.filter(Boolean).length}`);
    }
    if (frameDirection === undefined) held = null;
    if (summary.length > 0 && now - lastDebug >= DEBUG_EVERY_MS) {
      lastDebug = now;
      debugLog(`poller: ${summary.join(' | ')}`);
    }
    summary = [];
    if (listed.length > 0) hooks.framePads(listed);
  }

  return { frame };
}

function profileButtonAction(direction: string, name: string, settings: ReturnType<typeof controllerSettings>): string {
  const button = profileButton(direction, name, settings.customGamepadProfiles);
  return settings.controllerMappings[button] ?? button;
}
