// How the LiveTV pages read and write their settings. The overlay holds the
// values it loads with their defaults; the keys it does not load (the logo and
// badge settings) are read from the shell's copy, which the start-up loader
// filled from the settings file and every change keeps in step.
import type { OverlayState } from '../../common/settings/settingsScreen';
import { settingsDefaults } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useUIStore } from '../../common/uiStore';
import { normalizeUiVersion } from '../../common/settings/overlayValues';

const DEFAULTS = settingsDefaults() as Record<string, unknown>;

export function settingValue(values: OverlayState['values'], key: string): unknown {
  const held = values[key];
  if (held !== undefined && held !== null) return held;
  const shell = (useSettingsStore.getState() as unknown as Record<string, unknown>)[key];
  return shell !== undefined && shell !== null ? shell : DEFAULTS[key];
}

/** Whether the page is drawn with the current ("v3") interface design. */
export const isModernDesign = (values: OverlayState['values']): boolean => normalizeUiVersion(values.modernUiEnabled) === 'v3';

// The guide reads these from the interface store; the settings file keeps them for the next start.
const GUIDE_SETTERS: Readonly<Record<string, (value: never) => void>> = {
  epgThreeColumn: (value: boolean) => useUIStore.getState().setEpgThreeColumn(value),
  epgThreeColumnRowLayout: (value: boolean) => useUIStore.getState().setEpgThreeColumnRowLayout(value),
  epgVisibleHours: (value: 'auto' | number) => useUIStore.getState().setEpgVisibleHours(value),
  epgClockFormat: (value: string) => useUIStore.getState().setEpgClockFormat(value),
  epgShowDate: (value: boolean) => useUIStore.getState().setEpgShowDate(value),
  epgView: (value: never) => useUIStore.getState().setEpgView(value),
  categorySortOrder: (value: string) => useUIStore.getState().setCategorySortOrder(value),
  includeAllChannelsToPlaylist: (value: boolean) => useUIStore.getState().setIncludeAllChannelsToPlaylist(value),
};

/** Stores one LiveTV setting and, for the guide's own keys, tells the open guide at once. */
export function changeLiveTv(overlay: Pick<OverlayState, 'change'>, key: string, value: unknown): void {
  overlay.change(key, value);
  (GUIDE_SETTERS[key] as ((v: unknown) => void) | undefined)?.(value);
}
