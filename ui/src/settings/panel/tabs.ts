// The tabs of the settings overlay, in the order of its sidebar.

export const SETTINGS_TABS = [
  'sources',
  'livetv',
  'playback',
  'metadata',
  'subtitles',
  'strem',
  'nuvio',
  'jellyfin',
  'discord',
  'theme',
  'ui',
  'optimization',
  'navigation',
  'startup',
  'scrobbling',
  'simkl',
  'cache',
  'security',
  'proxy',
  'debug',
  'shortcuts',
  'controllers',
  'export-import',
  'about',
] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number];

export const DEFAULT_SETTINGS_TAB: SettingsTabId = 'sources';

/** The translation key of each tab's label. */
export const SETTINGS_TAB_LABEL_KEYS: Readonly<Record<SettingsTabId, string>> = Object.fromEntries(
  SETTINGS_TABS.map((id) => [id, `settings:tabs.${id}`]),
) as Record<SettingsTabId, string>;

export function isSettingsTab(value: unknown): value is SettingsTabId {
  return typeof value === 'string' && (SETTINGS_TABS as readonly string[]).includes(value);
}

/** The tabs whose screens open at a sub-tab handed to them. */
export const TABS_WITH_SUB_TABS: ReadonlySet<SettingsTabId> = new Set([
  'sources',
  'subtitles',
  'metadata',
  'livetv',
  'playback',
  'security',
  'ui',
  'navigation',
]);
