// The values the settings overlay holds while it is open, read from the stored
// settings object with their defaults. A stored value of the wrong kind (a
// hand-edited file, an older release) reads as the default or is held inside
// its range, so no screen ever shows a value the app would not accept.
import { settingsDefaults, type SettingKey, type SettingsValues } from './defaults';
import { cleanStoredSettings, loadedValues } from './hydrateSettings';
import type { SettingsPatch } from './settingsFile';

export const SEARCH_RESULTS_MIN = 50;
export const SEARCH_RESULTS_MAX = 5000;
export const SEARCH_RESULTS_DEFAULT = 1000;

/** A maximum number of search results: rounded and held between 50 and 5000; a non-number reads as 1000. */
export function clampMaxSearchResults(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return SEARCH_RESULTS_DEFAULT;
  return Math.min(SEARCH_RESULTS_MAX, Math.max(SEARCH_RESULTS_MIN, Math.round(value)));
}

const FAVORITES_MODES = new Set(['perSource', 'both', 'global']);

export function normalizeFavoritesMode(value: unknown): string {
  return typeof value === 'string' && FAVORITES_MODES.has(value) ? value : 'global';
}

/** The interface version as a change hands it: "v3" and "v2" stay, false and "v1" become false, anything else "v3". */
export function normalizeUiVersion(value: unknown): 'v3' | 'v2' | false {
  if (value === 'v3' || value === 'v2') return value;
  if (value === false || value === 'v1') return false;
  return 'v3';
}

// Keys the overlay reads with the settings model's own defaults.
const MODEL_KEYS = [
  'showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed', 'alwaysSortFavoritesAlphabetically',
  'showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent', 'allowLanSources',
  'discordRichPresence', 'discordHideTitle', 'discordShowWhenPaused', 'discordShowWhenBrowsing', 'discordShowPoster',
  'discordShowTimestamp', 'categorySortOrder', 'includeSourceInSearch', 'includeSourceInVodSearch',
  'searchResultsOrder', 'overlayAutohideTimer', 'overlayOnClickOnly', 'uiScale', 'playerControlDesign',
  'categoryFontSize', 'sourceFontSize', 'epgTitleFontSize', 'epgBodyFontSize', 'epgProgramFontSize',
  'rememberLastChannels', 'reopenLastOnStartup', 'savedLayoutState', 'startupView', 'epgHiddenButtons',
  'timeshiftEnabled', 'timeshiftCacheBytes', 'liveBufferOffset', 'streamWatchdogSeconds', 'streamMaxRetries',
  'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen', 'catchupStartPadding', 'catchupEndPadding',
  'catchupContinuePlaying', 'castEnabled', 'castRewriteTs', 'vodAutoPlayNextEpisode', 'vodShowSourceBadge',
  'blurUnwatchedEpisodes', 'useScrollwheelSeek', 'useScrollwheelSeekInvert', 'failoverGroupShowSource',
  'epgDarkenCurrent', 'epgHighlightBorderCurrent', 'epgBoldChannelNames', 'epgBoldTopCategories',
  'epgBoldSourceCategories', 'includeAllChannelsToPlaylist', 'transparentGuideHeight', 'transparentGuideHideHeader',
  'transparentGuideOverlayOpacity', 'transparentGuideSidebarOpacity', 'channelInfoOverlayEnabled',
  'channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize', 'channelInfoOverlayHideDescription',
  'channelInfoOverlayShowFullPath', 'channelInfoOverlayHideMetaBadge', 'channelInfoOverlayHideLogo',
  'channelInfoOverlayHideTimer', 'channelInfoOverlayPosition', 'channelInfoOverlayLogoShape',
  'popoutStopMain', 'popoutAlwaysOnTop', 'popoutHwdecEnabled', 'popoutMpvParamsEnabled', 'popoutMpvParams',
  'externalPlayerPath', 'externalPlayerReuse', 'widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity',
  'stremioStreamPickerMode', 'showHoverDetails', 'stremioCacheFetchResults', 'stremioCacheFetchTimeout',
  'showStremioStreamBadges', 'showFileSizeBadges', 'streamBadgePlacement', 'badgeSources',
] as const satisfies readonly SettingKey[];

// The controller and phone-remote keys, read as the start-up load reads them:
// the three button maps and the phone's layout record lie over their defaults.
const CONTROLLER_KEYS = [
  'controllerEnabled', 'controllerBackgroundListening', 'controllerDeadzone', 'controllerRepeatDelayMs',
  'controllerRepeatIntervalMs', 'controllerMappings', 'controllerChords', 'keyboardControllerEnabled',
  'keyboardControllerMappings', 'controllerVisualizerLayout', 'customGamepadProfiles', 'remoteControlEnabled',
  'remoteControlPort', 'phoneRemoteConfig',
] as const satisfies readonly SettingKey[];

// Keys the model does not hold, or whose default in the overlay differs from the model's.
const OWN_DEFAULTS = {
  vodRefreshHours: 24,
  epgRefreshHours: 6,
  socks5ProxyEnabled: false,
  socks5ProxyServer: '',
  socks5ProxyUsername: '',
  // Held for the proxy screen's form only: the page's mirror never takes it.
  socks5ProxyPassword: '',
  socks5ProxyProfiles: [] as unknown[],
  socks5ProxyActiveProfileId: null as string | null,
  debugLoggingEnabled: false,
  addonSubtitleTraceEnabled: false,
  supportModeEnabled: false,
  logRetentionDays: 7,
  channelSortOrder: 'provider',
  dontSaveWindowSizeOnClose: false,
  minimizeToTray: false,
  collapseSourceCategoriesOnStartup: false,
  navHiddenTabs: [] as string[],
  mpvParams: '',
  mpvHwdecEnabled: true,
  epgClockFormat: '12h',
  epgShowDate: false,
  skipIntroTimerSeconds: 10,
  skipIntroAutoSkip: false,
  // What the start-up loader gives a missing key, so the screen shows the overlay as it is drawn.
  channelInfoOverlayBoxWidth: 350,
  channelInfoOverlayOpacity: 70,
};

type ModelPart = Pick<SettingsValues, (typeof MODEL_KEYS)[number] | (typeof CONTROLLER_KEYS)[number]>;

export type OverlayValues = ModelPart & typeof OWN_DEFAULTS & {
  favoritesMode: string;
  maxSearchResults: number;
  epgSyncConcurrency?: number;
  shortcuts?: Record<string, unknown>;
  startupWidth?: unknown;
  startupHeight?: unknown;
  launchOnStartup: boolean;
  launchToTrayOnStartup: boolean;
  modernUiEnabled: unknown;
  showVolumePercent: boolean;
  channelFontSize: number;
  epgVisibleHours: 'auto' | number;
  tmdbApiKeySet: boolean;
  posterDbApiKeySet: boolean;
  [key: string]: unknown;
};

export interface ShellValues {
  /** The application shell's own copy of the volume-percentage switch. */
  showVolumePercent?: boolean;
}

export interface LoadedValues {
  values: OverlayValues;
  /** The one-time interface migration to write at once; null when it ran before. */
  migration: SettingsPatch | null;
}

const present = (value: unknown) => value !== undefined && value !== null;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The overlay's values when nothing is stored (a plain browser without the bridge). */
export function defaultOverlayValues(shell: ShellValues = {}): OverlayValues {
  return readOverlayValues({}, shell).values;
}

export function readOverlayValues(stored: SettingsPatch, shell: ShellValues = {}): LoadedValues {
  const values: Record<string, unknown> = {};
  const modelDefaults = settingsDefaults() as Record<string, unknown>;
  const fallbacks: [string, unknown][] = [
    ...MODEL_KEYS.map((key): [string, unknown] => [key, modelDefaults[key]]),
    ...Object.entries(OWN_DEFAULTS),
  ];
  for (const [key, fallback] of fallbacks) {
    values[key] = present(stored[key]) ? stored[key] : fallback;
  }
  const loaded = loadedValues(cleanStoredSettings(stored), settingsDefaults() as SettingsValues) as Record<string, unknown>;
  for (const key of CONTROLLER_KEYS) values[key] = loaded[key];
  values.favoritesMode = normalizeFavoritesMode(stored.favoritesMode);
  values.maxSearchResults = clampMaxSearchResults(stored.maxSearchResults);
  if (present(stored.epgSyncConcurrency)) values.epgSyncConcurrency = stored.epgSyncConcurrency;
  if (isPlainObject(stored.shortcuts)) values.shortcuts = stored.shortcuts;
  values.startupWidth = stored.startupWidth;
  values.startupHeight = stored.startupHeight;

  const launchOnStartup = Boolean(stored.launchOnStartup ?? stored.launchToTrayOnStartup ?? false);
  values.launchOnStartup = launchOnStartup;
  values.launchToTrayOnStartup = launchOnStartup && stored.launchToTrayOnStartup === true;

  let migration: SettingsPatch | null = null;
  if (stored.v3DefaultMigrated !== true) {
    values.modernUiEnabled = 'v3';
    migration = { modernUiEnabled: 'v3', v3DefaultMigrated: true };
  } else {
    values.modernUiEnabled = present(stored.modernUiEnabled) ? stored.modernUiEnabled : 'v3';
  }

  values.showVolumePercent =
    typeof stored.showVolumePercent === 'boolean' ? stored.showVolumePercent : (shell.showVolumePercent ?? true);
  values.channelFontSize = present(stored.channelFontSize)
    ? stored.channelFontSize
    : values.modernUiEnabled === 'v3'
      ? 12
      : 14;
  values.epgVisibleHours =
    typeof stored.epgVisibleHours === 'number' && Number.isFinite(stored.epgVisibleHours)
      ? stored.epgVisibleHours
      : 'auto';
  // A stored key counts as valid until the user tests it.
  values.tmdbApiKeySet = typeof stored.tmdbApiKey === 'string' && stored.tmdbApiKey !== '';
  values.posterDbApiKeySet = typeof stored.posterDbApiKey === 'string' && stored.posterDbApiKey !== '';
  return { values: values as OverlayValues, migration };
}
