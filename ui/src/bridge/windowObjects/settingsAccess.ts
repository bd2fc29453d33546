// What the settings hand the bridge objects at start, so that the bridge needs
// nothing above it: the settings file's readers and queued writers, and the
// subtitle style of the settings model.
import type { PlaylistSource, SettingsPatch } from './types';

/** The subtitle and audio fields the player's subtitle style is made from. */
export interface SubtitleStyle {
  defaultSize?: number;
  subAssOverride?: string;
  subColor?: string;
  subBackgroundEnabled?: boolean;
  subBackgroundColor?: string;
  subBackgroundOpacity?: number;
  subOutlineColor?: string;
  subVerticalOffset?: number;
  subAlign?: string;
}

export interface SettingsAccess {
  readSettings(): Promise<SettingsPatch>;
  readSources(): Promise<PlaylistSource[]>;
  saveSource(source: PlaylistSource): Promise<void>;
  deleteSource(id: string): Promise<void>;
  updateSettings(patch: SettingsPatch): Promise<void>;
  debouncedUpdateSettings(patch: SettingsPatch): void;
  flushDebouncedSettings(): Promise<void>;
  subtitleStyle(): SubtitleStyle;
}

let access: SettingsAccess | null = null;

export function handOverSettings(given: SettingsAccess): void {
  access = given;
}

export function settings(): SettingsAccess {
  if (access === null) throw new Error('the bridge objects were used before the settings were handed over');
  return access;
}

/** Collects patches and writes them once, 300 ms after the last (the settings file's debounced write). */
export function debouncedUpdateSettings(patch: SettingsPatch): void {
  settings().debouncedUpdateSettings(patch);
}

/** Writes a collected patch at once. */
export function flushDebouncedSettings(): Promise<void> {
  return settings().flushDebouncedSettings();
}
