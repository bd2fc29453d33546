// The shell's share of the start: the tray and autostart choices pushed to
// the desktop side, the window sized to the stored start size within its
// monitor, the chosen application icon, and a fresh live-query cache. All of
// it shares one read of the settings; every failure is swallowed, and one
// failed step stops no other.
import { invoke } from '../bridge';
import { windowCommand } from '../bridge/windowObjects/fullscreen';
import { APP_ICON_KEY, DEFAULT_APP_ICON } from '../common/appIcons';
import { readStoredText } from '../common/storage';
import { readSettingsCached, type SettingsPatch } from '../common/settings/settingsFile';
import { clearDbQueryCache } from '../data/useDbQuery';

const DEFAULT_START_SIZE = { width: 1920, height: 1080 };
const MIN_START_SIZE = { width: 400, height: 300 };

/** The desktop commands that carry the tray and start-up choices; a choice never made sends nothing. */
export function desktopSettingsCalls(settings: SettingsPatch): [string, Record<string, unknown>][] {
  const calls: [string, Record<string, unknown>][] = [];
  if (typeof settings.minimizeToTray === 'boolean') calls.push(['set_minimize_to_tray', { enabled: settings.minimizeToTray }]);
  const { launchOnStartup, launchToTrayOnStartup } = settings;
  if (typeof launchOnStartup === 'boolean' || typeof launchToTrayOnStartup === 'boolean') {
    const toTray = launchToTrayOnStartup === true;
    // Asking to start into the tray is asking to start at all.
    const enabled = typeof launchOnStartup === 'boolean' ? launchOnStartup : toTray;
    calls.push(['set_launch_at_startup', { enabled, tray: enabled && toTray }]);
  }
  return calls;
}

export interface Size {
  width: number;
  height: number;
}

const positive = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback);

/**
 * The start size within the monitor (logical pixels): scaled down as a whole
 * when it does not fit, never below 400 x 300 nor above the monitor.
 */
export function startWindowSize(target: Size, monitor: Size | null): Size {
  if (monitor === null) return target;
  const factor = Math.min(monitor.width / target.width, monitor.height / target.height, 1);
  // The small allowance keeps an exact fit (768 of 768) from rounding one pixel short.
  const fit = (length: number, most: number, least: number) => Math.min(most, Math.max(least, Math.floor(length * factor + 1e-9)));
  return { width: fit(target.width, monitor.width, MIN_START_SIZE.width), height: fit(target.height, monitor.height, MIN_START_SIZE.height) };
}

/** The current monitor's size in logical pixels, from the window plugin's physical answer. */
export function logicalMonitorSize(answer: unknown): Size | null {
  const { size, scaleFactor } = (answer ?? {}) as { size?: { width?: unknown; height?: unknown }; scaleFactor?: unknown };
  const scale = positive(scaleFactor, 1);
  const width = positive(size?.width, 0) / scale;
  const height = positive(size?.height, 0) / scale;
  return width > 0 && height > 0 ? { width, height } : null;
}

/** Sizes the window to the stored start size, unless it is maximised or full screen. */
export async function sizeStartWindow(settings: SettingsPatch): Promise<void> {
  const [maximized, fullscreen] = await Promise.all([windowCommand<boolean>('is_maximized'), windowCommand<boolean>('is_fullscreen')]);
  if (maximized === true || fullscreen === true) return;
  const monitor = logicalMonitorSize(await windowCommand<unknown>('current_monitor').catch(() => null));
  const target = { width: positive(settings.startupWidth, DEFAULT_START_SIZE.width), height: positive(settings.startupHeight, DEFAULT_START_SIZE.height) };
  await windowCommand('set_size', { value: startWindowSize(target, monitor) });
}

/** The start-up steps above, each on its own; `withSettings` gets the same settings read. */
export function startShellWork(withSettings: (settings: SettingsPatch) => void = () => undefined): void {
  clearDbQueryCache();
  invoke('set_app_icon', { iconId: readStoredText(APP_ICON_KEY) ?? DEFAULT_APP_ICON }).catch(() => undefined);
  readSettingsCached().then(
    (settings) => {
      for (const [command, args] of desktopSettingsCalls(settings)) invoke(command, args).catch(() => undefined);
      sizeStartWindow(settings).catch(() => undefined);
      withSettings(settings);
    },
    () => undefined,
  );
}
