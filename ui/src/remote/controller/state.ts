// Page-lifetime state of the controller input: who listens to raw presses,
// which pads the desktop reads itself, the held chord modifiers, and the
// settings read at the moment of each press.
import { logInfo } from '../../common/logger';
import {
  defaultControllerChords,
  defaultControllerMappings,
  defaultKeyboardControllerMappings,
} from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';

export interface ButtonObservation {
  action: string;
  rawLabel: string;
  deviceName: string;
}
export interface StickObservation {
  stick: 'left' | 'right';
  x: number;
  y: number;
  deviceName: string;
}
export interface CapturedPress {
  buttonIndex?: number;
  buttonCode: string;
  rawLabel: string;
  isPressed: true;
  deviceName: string;
}

const buttonListeners = new Set<(press: ButtonObservation) => void>();
const stickListeners = new Set<(stick: StickObservation) => void>();
let capture: ((press: CapturedPress) => void) | null = null;
let keyCapture = false;
// Until the desktop says otherwise the window is taken to have the focus.
let windowFocused = true;

function addListener<T>(set: Set<T>, callback: T): () => void {
  set.add(callback);
  return () => set.delete(callback);
}

export const onControllerButton = (callback: (press: ButtonObservation) => void) => addListener(buttonListeners, callback);
export const onControllerStick = (callback: (stick: StickObservation) => void) => addListener(stickListeners, callback);

function notify<T>(set: Set<(value: T) => void>, value: T): void {
  for (const listener of set) {
    try {
      listener(value);
    } catch {
      // A listener that throws is one screen's fault; the others still hear the press.
    }
  }
}
export const notifyButton = (press: ButtonObservation) => notify(buttonListeners, press);
export const notifyStick = (stick: StickObservation) => notify(stickListeners, stick);

export function setControllerCapture(callback: ((press: CapturedPress) => void) | null): void {
  capture = callback;
}
export const controllerCapture = () => capture;
export function setKeyCapture(flag: boolean): void {
  keyCapture = flag;
}
export const isKeyCapture = () => keyCapture;
export function setWindowFocused(focused: boolean): void {
  windowFocused = focused;
}

export interface ControllerSettings {
  controllerEnabled: boolean;
  controllerBackgroundListening: boolean;
  controllerDeadzone: number;
  controllerRepeatDelayMs: number;
  controllerRepeatIntervalMs: number;
  controllerMappings: Record<string, string>;
  controllerChords: Record<string, string>;
  customGamepadProfiles: Record<string, Record<string, string>>;
  keyboardControllerEnabled: boolean;
  keyboardControllerMappings: Record<string, string>;
}

function stringMap(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (value === null || typeof value !== 'object') return out;
  for (const [key, entry] of Object.entries(value)) if (typeof entry === 'string') out[key] = entry;
  return out;
}
const num = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

export function controllerSettings(): ControllerSettings {
  const s = useSettingsStore.getState() as unknown as Record<string, unknown>;
  const profiles: Record<string, Record<string, string>> = {};
  const rawProfiles = s.customGamepadProfiles;
  if (rawProfiles !== null && typeof rawProfiles === 'object') {
    for (const [name, map] of Object.entries(rawProfiles)) profiles[name] = stringMap(map);
  }
  return {
    controllerEnabled: s.controllerEnabled === true,
    controllerBackgroundListening: s.controllerBackgroundListening === true,
    controllerDeadzone: num(s.controllerDeadzone, 0.45),
    controllerRepeatDelayMs: num(s.controllerRepeatDelayMs, 350),
    controllerRepeatIntervalMs: num(s.controllerRepeatIntervalMs, 220),
    // Stored maps lie over the defaults, so a user who changed one button keeps the rest.
    controllerMappings: { ...defaultControllerMappings(), ...stringMap(s.controllerMappings) },
    controllerChords: { ...defaultControllerChords(), ...stringMap(s.controllerChords) },
    customGamepadProfiles: profiles,
    keyboardControllerEnabled: s.keyboardControllerEnabled === true,
    keyboardControllerMappings: { ...defaultKeyboardControllerMappings(), ...stringMap(s.keyboardControllerMappings) },
  };
}

export function inputAllowed(kind: 'controller' | 'keyboard', settings = controllerSettings()): boolean {
  const on = kind === 'controller' ? settings.controllerEnabled : settings.keyboardControllerEnabled;
  return on && (windowFocused || settings.controllerBackgroundListening);
}

/** "DualSense Wireless Controller (HID 054c:0ce6)" → "dualsense wireless controller". */
export function baseName(name: string): string {
  const cut = name.indexOf('(');
  return (cut < 0 ? name : name.slice(0, cut)).trim().toLowerCase();
}

const nativeNames = new Set<string>();
const nativeVendors = new Set<string>();

export function recordNativeController(name: string): void {
  nativeNames.add(baseName(name));
  const vendor = /\(HID ([0-9a-f]{4}):/i.exec(name);
  if (vendor) nativeVendors.add(vendor[1].toLowerCase());
}
export const isNativeName = (name: string) => nativeNames.has(baseName(name));
export function nativeNameWithin(name: string): boolean {
  const base = baseName(name);
  for (const native of nativeNames) if (native !== '' && native !== 'controller' && base.includes(native)) return true;
  return false;
}
export const isNativeVendor = (vendor: string) => nativeVendors.has(vendor.toLowerCase());

export function debugLog(line: string): void {
  if (typeof window === 'undefined' || window.__zelmoGamepadDebug !== true) return;
  try {
    logInfo(`[gamepad-debug] ${line}`);
  } catch {
    // The debug log is a help, never a reason for a press to fail.
  }
}

export function resetControllerStateForTests(): void {
  buttonListeners.clear();
  stickListeners.clear();
  capture = null;
  keyCapture = false;
  windowFocused = true;
  nativeNames.clear();
  nativeVendors.clear();
}
