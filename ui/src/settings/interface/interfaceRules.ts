// The value rules of Settings > UI: what the version select shows for a stored
// version, what a typed auto-hide time or window length becomes, and what
// the start-at-login switches hand the desktop.

export type UiVersionChoice = 'v1' | 'v2' | 'v3';

/** A stored false or "v1" shows as "v1", "v3" as "v3", anything else (true, an older text) as "v2". */
export function shownUiVersion(stored: unknown): UiVersionChoice {
  if (stored === false || stored === 'v1') return 'v1';
  if (stored === 'v3') return 'v3';
  return 'v2';
}

export const AUTOHIDE_DEFAULT = 3;

/** A typed auto-hide time: a whole number of seconds held to 1..60; empty or not a positive number gives 3. */
export function autohideSeconds(text: string): number {
  const value = Number(text.trim());
  if (text.trim() === '' || !Number.isFinite(value) || value < 1) return AUTOHIDE_DEFAULT;
  return Math.min(60, Math.round(value));
}

export const DEFAULT_WINDOW_SIZE = { width: 1920, height: 1080 } as const;
const WIDTH_RANGE = [400, 7680] as const;
const HEIGHT_RANGE = [300, 4320] as const;

function length(value: unknown, [low, high]: readonly [number, number], fallback: number): number {
  const number = typeof value === 'string' ? (value.trim() === '' ? NaN : Number(value)) : value;
  if (typeof number !== 'number' || !Number.isFinite(number)) return fallback;
  return Math.min(high, Math.max(low, Math.round(number)));
}

/** A window width as typed or stored: held to 400..7680; not a number gives 1920. */
export const windowWidth = (value: unknown): number => length(value, WIDTH_RANGE, DEFAULT_WINDOW_SIZE.width);
/** A window height as typed or stored: held to 300..4320; not a number gives 1080. */
export const windowHeight = (value: unknown): number => length(value, HEIGHT_RANGE, DEFAULT_WINDOW_SIZE.height);

/** The window's inner size in physical pixels divided by its scale factor, rounded: the size to store. */
export function logicalWindowSize(inner: { width: number; height: number }, scale: number): { width: number; height: number } {
  const factor = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return { width: Math.round(inner.width / factor), height: Math.round(inner.height / factor) };
}

export interface LaunchChoice {
  launchOnStartup: boolean;
  launchToTrayOnStartup: boolean;
}

/**
 * One of the two start-at-login switches turned: the settings to store and
 * the arguments of `set_launch_at_startup`. Nothing starts into the tray that
 * does not start at all, so turning the first off turns the second off too.
 */
export function launchChange(
  stored: LaunchChoice,
  which: keyof LaunchChoice,
  on: boolean,
): { patch: LaunchChoice; args: { enabled: boolean; tray: boolean } } {
  const patch =
    which === 'launchOnStartup'
      ? { launchOnStartup: on, launchToTrayOnStartup: on && stored.launchToTrayOnStartup }
      : { launchOnStartup: stored.launchOnStartup, launchToTrayOnStartup: on };
  return { patch, args: { enabled: patch.launchOnStartup, tray: patch.launchToTrayOnStartup } };
}
