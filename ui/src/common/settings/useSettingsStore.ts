// The settings model: the one observable store the interface reads user
// settings from. Setters change the value in memory (and so the mirror) at
// once and queue the write of the settings file.
import { create } from 'zustand';
import {
  DEFAULT_THEME,
  defaultControllerChords,
  defaultControllerMappings,
  defaultCustomThemeConfig,
  defaultKeyboardControllerMappings,
  defaultPhoneRemoteConfig,
  isSupportedLanguage,
  mergePhoneRemoteConfig,
  settingsDefaults,
  SETTING_KEYS,
  type CustomThemeConfig,
  type PhoneRemoteConfig,
  type SettingKey,
  type SettingsValues,
  type SubtitleSettings,
} from './defaults';
import { removeCustomFont, storeCustomFont } from './customFont';
import {
  DESKTOP_WRITTEN_KEYS, requestAllowLanSources, requestChosenPath, requestPlayerOptions, requestRemoteControlEnabled,
  type DesktopChosenPathKey, type PlayerOptionsKey,
} from './desktopSettings';
import { currentTranslationLanguage, switchTranslationLanguage } from './language';
import {
  mergeIntoMirror,
  onSettingsWriteFailure,
  readMirror,
  reportSettingsWriteFailure,
  type SettingsPatch,
} from './settingsFile';
import { emitAppEvent } from '../pageEvents';

// Values the model holds without a setter of their own: the start-up load
// fills them and their screens write the file directly.
const NO_SETTER = [
  'rememberLastChannels', 'reopenLastOnStartup', 'savedLayoutState', 'layoutSettingsLoaded',
  'includeSourceInSearch', 'includeSourceInVodSearch', 'maxSearchResults', 'searchResultsOrder',
  'v3DefaultMigrated', 'volumePercentDefaultMigrated', 'subAssOverrideDefaultMigrated',
  'epgLazyLoadingDefaultMigrated', 'collapseSourceCategoriesOnStartupDefaultMigrated',
  'epgDarkenCurrent', 'epgHighlightBorderCurrent', 'epgBoldChannelNames', 'epgBoldTopCategories',
  'epgBoldSourceCategories',
] as const;

// Values changed only together with others, through the group setters below.
const GROUP_ONLY = [
  'timeshiftEnabled', 'liveBufferOffset', 'customThemeConfig',
  'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat', 'appCustomFontName',
  'sourceLogoDisplayOverrides', 'sourceLogoBackgroundOverrides', 'customGamepadProfiles',
  'traktEnabled', 'traktAccessToken', 'traktRefreshToken', 'traktTokenExpiresAt', 'traktScrobbleEnabled',
  'traktSyncEnabled', 'traktCatalogsEnabled', 'traktCatalogOrder', 'traktCatalogsBeforeAddon',
  'traktEnabledLists', 'traktNuvioCatalogsEnabled', 'traktNuvioCatalogOrder', 'traktNuvioCatalogsBeforeAddon',
  'traktNuvioEnabledLists',
  'simklEnabled', 'simklAccessToken', 'simklScrobbleEnabled',
  'jellyfinEnabled', 'jellyfinTraktScrobbleEnabled', 'jellyfinSimklScrobbleEnabled', 'jellyfinDebugLoggingEnabled',
  'showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed', 'favoritesMode',
  'alwaysSortFavoritesAlphabetically',
  'showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent',
  'streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen',
  'autoBackupEnabled', 'autoBackupIntervalHours', 'autoBackupMaxBackups',
] as const;

// Setters named like a plain one but with more behaviour, defined below.
const OWN_SETTER = [
  'language', 'timeshiftCacheBytes', 'epgAutomatchStripTags', 'catchupStartPadding', 'catchupEndPadding',
  'catchupContinuePlaying', 'vodAutoPlayNextEpisode', 'vodShowSourceBadge', 'blurUnwatchedEpisodes',
  'useScrollwheelSeek', 'useScrollwheelSeekInvert', 'failoverGroupShowSource', 'failoverAlwaysPlayPrimary',
  'failoverKeepView', 'showFailoverLiveTvWidget', 'showFailoverMediaBarWidget', 'stalkerVodPageConcurrency',
  'stalkerCategoryCacheMinutes', 'subtitleSettings', 'streamingCatalogsEnabled', 'streamingNuvioCatalogsEnabled',
  'enabledStreamingServices', 'tmdbApiKey', 'phoneRemoteConfig',
] as const;

// Values that change in bursts (sliders, text fields): written 300 ms after the last change.
const DEBOUNCED: ReadonlySet<string> = new Set([
  'sourceFontSize', 'stremioBadgeSize', 'nuvioBadgeSize', 'channelFontSize', 'categoryFontSize', 'epgTitleFontSize',
  'epgBodyFontSize', 'epgProgramFontSize', 'uiScale', 'channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize',
  'channelInfoOverlayBoxWidth', 'channelInfoOverlayOpacity', 'overlayAutohideTimer', 'widgetScale',
  'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity', 'externalPlayerArgs', 'channelLogoSize',
  'customScrollbarWidth', 'defaultCategory', 'controllerDeadzone', 'controllerRepeatDelayMs',
  'controllerRepeatIntervalMs',
]);

const AWAITED = ['playerEngine', 'mpvQuality', 'hardwareAcceleration'] as const;

type PlainKey = Exclude<
  SettingKey,
  | (typeof NO_SETTER)[number]
  | (typeof GROUP_ONLY)[number]
  | (typeof OWN_SETTER)[number]
  | (typeof DESKTOP_WRITTEN_KEYS)[number]
>;

type PlainSetters = {
  [K in PlainKey as `set${Capitalize<K>}`]: (
    value: SettingsValues[K],
  ) => K extends (typeof AWAITED)[number] ? Promise<void> : void;
};

const TRAKT_KEYS = [
  'traktEnabled', 'traktAccessToken', 'traktRefreshToken', 'traktTokenExpiresAt', 'traktScrobbleEnabled',
  'traktSyncEnabled', 'traktCatalogsEnabled', 'traktCatalogOrder', 'traktCatalogsBeforeAddon', 'traktEnabledLists',
  'traktNuvioCatalogsEnabled', 'traktNuvioCatalogOrder', 'traktNuvioCatalogsBeforeAddon', 'traktNuvioEnabledLists',
] as const;
const SIMKL_KEYS = ['simklEnabled', 'simklAccessToken', 'simklScrobbleEnabled'] as const;
const JELLYFIN_KEYS = [
  'jellyfinEnabled', 'jellyfinTraktScrobbleEnabled', 'jellyfinSimklScrobbleEnabled', 'jellyfinDebugLoggingEnabled',
] as const;
const CATEGORY_KEYS = [
  'showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed', 'favoritesMode',
  'alwaysSortFavoritesAlphabetically',
] as const;
const VOD_NAVIGATION_KEYS = ['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'] as const;
const RETRY_KEYS = [
  'streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen',
] as const;

type Pick2<K extends readonly SettingKey[]> = Partial<Pick<SettingsValues, K[number]>>;

export interface SettingsWriteError {
  message: string;
  keys: string[];
}

export interface SettingsActions {
  setLanguage(code: string): Promise<void>;
  setTimeshiftCacheBytes(bytes: number): void;
  setTimeshiftSettings(patch: Partial<Pick<SettingsValues, 'timeshiftEnabled' | 'timeshiftCacheBytes' | 'liveBufferOffset'>>): void;
  updateCustomThemeConfig(patch: Partial<CustomThemeConfig>): void;
  /** Rejects when the font is too large or its file cannot be written; nothing changes then. */
  updateAppFont(family: string, base64?: string, format?: string, name?: string): Promise<void>;
  setEpgAutomatchStripTags(tags: string[]): void;
  setSourceLogoDisplayOverride(sourceId: string, value: string): void;
  setSourceLogoBackgroundOverride(sourceId: string, value: string): void;
  setCatchupStartPadding(value: number): void;
  setCatchupEndPadding(value: number): void;
  setCatchupContinuePlaying(value: boolean): void;
  setVodAutoPlayNextEpisode(value: boolean): void;
  setVodShowSourceBadge(value: boolean): void;
  setBlurUnwatchedEpisodes(value: boolean): void;
  setUseScrollwheelSeek(value: boolean): void;
  setUseScrollwheelSeekInvert(value: boolean): void;
  setFailoverGroupShowSource(value: boolean): void;
  setFailoverAlwaysPlayPrimary(value: boolean): void;
  setFailoverKeepView(value: boolean): void;
  setShowFailoverLiveTvWidget(value: boolean): void;
  setShowFailoverMediaBarWidget(value: boolean): void;
  setStalkerVodPageConcurrency(value: number): void;
  setStalkerCategoryCacheMinutes(value: number): void;
  setSubtitleSettings(patch: Partial<SubtitleSettings>): void;
  setStreamingCatalogsEnabled(value: boolean): void;
  setStreamingNuvioCatalogsEnabled(value: boolean): void;
  setEnabledStreamingServices(value: string[]): void;
  setTmdbApiKey(value: string): void;
  setTraktSettings(patch: Pick2<typeof TRAKT_KEYS>): void;
  setSimklSettings(patch: Pick2<typeof SIMKL_KEYS>): void;
  setJellyfinSettings(patch: Pick2<typeof JELLYFIN_KEYS>): void;
  setCategorySettings(patch: Pick2<typeof CATEGORY_KEYS>): void;
  setVodNavigationSettings(patch: Pick2<typeof VOD_NAVIGATION_KEYS>): void;
  setRetrySettings(patch: Pick2<typeof RETRY_KEYS>): void;
  setAutoBackupSettings(patch: { enabled?: boolean; intervalHours?: number; maxBackups?: number }): void;
  /**
   * Asks the desktop to turn local network sources on (it asks the user in its
   * own window) or off, and takes the answer: resolves to the switch as it now
   * stands. Rejects when the desktop could not ask or save; nothing changes then.
   */
  setAllowLanSources(on: boolean): Promise<boolean>;
  /** The same for the phone remote's opening on the network; off also stops its server. */
  setRemoteControlEnabled(on: boolean): Promise<boolean>;
  /** Opens the desktop's chooser of the path setting and takes the path it answers (unchanged on cancel). */
  choosePath(key: DesktopChosenPathKey): Promise<string>;
  /**
   * Asks the desktop to keep these option lines for the player or the pop-out player (it refuses what the page may
   * not set and asks the user about the rest) and takes the answer: resolves to the lines as they now stand.
   */
  setPlayerOptions(key: PlayerOptionsKey, params: string): Promise<string>;
  resetControllerMappings(): void;
  resetKeyboardControllerMappings(): void;
  resetControllerChords(): void;
  saveCustomGamepadProfile(name: string, profile: unknown): void;
  deleteCustomGamepadProfile(name: string): void;
  setPhoneRemoteConfig(patch: Record<string, unknown>): void;
  resetPhoneRemoteConfig(): void;
  /** Forgets the last reported write failure once the shell has shown it. */
  clearSettingsWriteError(): void;
}

export type SettingsState = SettingsValues &
  PlainSetters &
  SettingsActions & {
    /** The last settings write that failed, for the shell to show; null when none. */
    settingsWriteError: SettingsWriteError | null;
  };

/** The mirror as it was when the page started, before anything was written. */
export const bootSettingsSnapshot: SettingsPatch | null = readMirror();

const FROM_SNAPSHOT: readonly SettingKey[] = [
  'timeshiftCacheBytes', 'stremioBadgeSize', 'nuvioBadgeSize', 'channelFontSize', 'categoryFontSize',
  'epgTitleFontSize', 'epgBodyFontSize', 'epgProgramFontSize', 'uiScale',
  'transparentGuideHeight', 'transparentGuideHideHeader', 'transparentGuideOverlayOpacity',
  'transparentGuideSidebarOpacity', 'categorySidebarAutohide', 'allowLanSources', 'modernUiEnabled',
  'v3DefaultMigrated', 'volumePercentDefaultMigrated', 'subAssOverrideDefaultMigrated',
  'epgLazyLoadingDefaultMigrated', 'collapseSourceCategoriesOnStartupDefaultMigrated',
  'channelInfoOverlayShowFullPath', 'showVolumePercent', 'hdrTonemapToSdr', 'showHdrQuickToggle',
  'epgAutomatchCleanNames', 'epgAutomatchStripTags', 'epgAutomatchEnabledOnly',
  'channelLogoSize', 'channelLogoRoundEdges', 'channelLogoPadding', 'logoSmartTrim', 'logoLightBackgroundDetection',
  'logoDefaultBackground', 'sourceLogoDisplayOverrides', 'sourceLogoBackgroundOverrides',
  'epgMetadataBadgeResolution', 'epgMetadataBadgeFps', 'epgMetadataBadgeFpsSuffix', 'epgMetadataBadgeFhdLabels',
  'epgResolutionFilterEnabled', 'epgShowFullChannelPath', 'epgCatchupFilterEnabled', 'epgMetadataBadgeSound',
  'epgMetadataBadgeBitrate', 'epgMetadataBadgeAudioBitrate', 'epgMetadataBadgeBitrateOverlay',
  'epgMetadataBadgeAudioBitrateOverlay', 'epgMetadataBadgeBitrateSearch', 'epgMetadataBadgeAudioBitrateSearch',
  'epgMetadataBadgeBitrateFailover', 'epgMetadataBadgeAudioBitrateFailover', 'epgMetadataBadgeBitrateSports',
  'epgMetadataBadgeAudioBitrateSports',
  'logoCacheEnabled', 'logoCacheMaxMb', 'logoCacheTtlDays', 'tmdbLanguage', 'defaultCategory',
  'controllerEnabled', 'controllerBackgroundListening', 'controllerDeadzone', 'controllerRepeatDelayMs',
  'controllerRepeatIntervalMs', 'controllerMappings', 'keyboardControllerEnabled', 'keyboardControllerMappings',
  'controllerChords', 'controllerVisualizerLayout', 'customGamepadProfiles',
  'remoteControlEnabled', 'remoteControlPort',
];

const FROM_SNAPSHOT_IF_TEXT: readonly SettingKey[] = [
  'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat', 'appCustomFontName', 'playerEngine', 'mpvQuality',
];

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The model's values at creation: the defaults, with what the page-storage mirror already knows. */
export function initialSettingsValues(snapshot: SettingsPatch | null): SettingsValues {
  const values = settingsDefaults() as Record<string, unknown>;
  const mirror = snapshot ?? {};
  for (const key of FROM_SNAPSHOT) {
    if (mirror[key] !== null && mirror[key] !== undefined) values[key] = mirror[key];
  }
  for (const key of FROM_SNAPSHOT_IF_TEXT) {
    if (typeof mirror[key] === 'string' && mirror[key] !== '') values[key] = mirror[key];
  }
  values.oledBlack = Boolean(mirror.oledBlack);
  if (isPlainObject(mirror.phoneRemoteConfig)) {
    values.phoneRemoteConfig = mergePhoneRemoteConfig(defaultPhoneRemoteConfig(), mirror.phoneRemoteConfig, [
      'cornerButtons',
      'layout',
    ]);
  }
  const theme = isPlainObject(mirror.customThemeConfig) ? mirror.customThemeConfig : readMirror()?.customThemeConfig;
  values.customThemeConfig = isPlainObject(theme) ? theme : defaultCustomThemeConfig();
  values.language = isSupportedLanguage(mirror.language)
    ? mirror.language
    : (currentTranslationLanguage() ?? 'en');
  const documentTheme =
    typeof document === 'undefined' ? null : document.documentElement.getAttribute('data-theme');
  values.theme =
    typeof mirror.theme === 'string' && mirror.theme !== ''
      ? mirror.theme
      : documentTheme !== null && documentTheme !== ''
        ? documentTheme
        : DEFAULT_THEME;
  return values as SettingsValues;
}

// The values written while the start-up load reads the settings file: newer
// than what it read, so the load keeps them (a switch flipped in the first
// seconds must not flip back when the file's older value arrives).
let writtenDuringLoad: Map<string, unknown> | null = null;

/** Starts noting the written values for the start-up load; answers the live record. */
export function noteWritesDuringLoad(): ReadonlyMap<string, unknown> {
  writtenDuringLoad = new Map();
  return writtenDuringLoad;
}

export function stopNotingWrites(): void {
  writtenDuringLoad = null;
}

/**
 * Writes a patch of the settings file. A failure is reported to the shell
 * (the value stays changed in memory and in the mirror) and never rejects.
 */
export function persistSettings(patch: SettingsPatch, debounce = false): Promise<void> {
  if (writtenDuringLoad !== null) for (const [key, value] of Object.entries(patch)) writtenDuringLoad.set(key, value);
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (storage === undefined) return Promise.resolve();
  if (debounce) {
    try {
      storage.debouncedUpdateSettings(patch);
    } catch (error) {
      reportSettingsWriteFailure(error, Object.keys(patch));
    }
    return Promise.resolve();
  }
  return storage.updateSettings(patch).then(
    () => undefined,
    (error: unknown) => reportSettingsWriteFailure(error, Object.keys(patch)),
  );
}

function capitalize(key: string): string {
  return key.charAt(0).toUpperCase() + key.slice(1);
}

function roundedOr(value: unknown, fallback: number): number {
  const n = Math.round(Number(value));
  return Number.isNaN(n) ? fallback : n;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const EXCLUDED_FROM_PLAIN: ReadonlySet<string> = new Set<string>([
  ...NO_SETTER,
  ...GROUP_ONLY,
  ...OWN_SETTER,
  ...DESKTOP_WRITTEN_KEYS,
]);
const AWAITED_SET: ReadonlySet<string> = new Set<string>(AWAITED);

export const useSettingsStore = create<SettingsState>()((set, get) => {
  // Sets values and writes them as one patch.
  const apply = (patch: Partial<SettingsValues>, debounce = false): Promise<void> => {
    set(patch);
    return persistSettings(patch, debounce);
  };

  const plainSetters: Record<string, (value: unknown) => void | Promise<void>> = {};
  for (const key of SETTING_KEYS) {
    if (EXCLUDED_FROM_PLAIN.has(key)) continue;
    plainSetters[`set${capitalize(key)}`] = (value: unknown) => {
      const written = apply({ [key]: value } as Partial<SettingsValues>, DEBOUNCED.has(key));
      return AWAITED_SET.has(key) ? written : undefined;
    };
  }

  // A value the desktop wrote: the model and the mirror take it, and nothing
  // is written back, so that no stale copy of the page's overwrites it.
  const adopt = (patch: Partial<SettingsValues>) => {
    set(patch);
    mergeIntoMirror(patch);
  };

  const setAndNotify = (key: SettingKey, value: unknown, eventName: string, debounce = false) => {
    void apply({ [key]: value } as Partial<SettingsValues>, debounce);
    emitAppEvent(eventName, { [key]: value });
  };

  // Takes the values of `keys` that `accept` lets through from a patch.
  const taken = (
    patch: Record<string, unknown>,
    keys: readonly SettingKey[],
    accept: (key: string) => boolean,
  ): Partial<SettingsValues> => {
    const out: Record<string, unknown> = {};
    for (const key of keys) if (accept(key)) out[key] = patch[key];
    return out as Partial<SettingsValues>;
  };
  const defined = (patch: Record<string, unknown>) => (key: string) => patch[key] !== undefined;
  const present = (patch: Record<string, unknown>) => (key: string) => key in patch;

  const actions: SettingsActions = {
    async setLanguage(code) {
      await apply({ language: code });
      await switchTranslationLanguage(code);
    },
    setTimeshiftCacheBytes(bytes) {
      void apply({ timeshiftCacheBytes: bytes });
      emitAppEvent('mpv-cache-size-changed', { bytes });
    },
    setTimeshiftSettings(patch) {
      const picked = taken(patch, ['timeshiftEnabled', 'timeshiftCacheBytes', 'liveBufferOffset'], defined(patch));
      if (Object.keys(picked).length > 0) void apply(picked, true);
    },
    updateCustomThemeConfig(patch) {
      void apply({ customThemeConfig: { ...get().customThemeConfig, ...patch } });
    },
    async updateAppFont(family, base64 = '', format = '', name = '') {
      if (base64 !== '') await storeCustomFont(base64);
      else removeCustomFont().catch(() => undefined);
      set({ appFontFamily: family, appCustomFontBase64: base64, appCustomFontFormat: format, appCustomFontName: name });
      // The bytes stay in their file; the settings only name the font.
      await persistSettings({
        appFontFamily: family,
        appCustomFontBase64: '',
        appCustomFontFormat: format,
        appCustomFontName: name,
      });
    },
    setEpgAutomatchStripTags(tags) {
      const current = get().epgAutomatchStripTags;
      if (current.length === tags.length && current.every((tag, i) => tag === tags[i])) return;
      void apply({ epgAutomatchStripTags: tags }, true);
    },
    setSourceLogoDisplayOverride(sourceId, value) {
      const map = { ...get().sourceLogoDisplayOverrides };
      if (value === 'default') delete map[sourceId];
      else map[sourceId] = value;
      void apply({ sourceLogoDisplayOverrides: map });
    },
    setSourceLogoBackgroundOverride(sourceId, value) {
      const map = { ...get().sourceLogoBackgroundOverrides };
      if (value === 'default') delete map[sourceId];
      else map[sourceId] = value;
      void apply({ sourceLogoBackgroundOverrides: map });
    },
    setCatchupStartPadding: (v) => setAndNotify('catchupStartPadding', v, 'zelmo:catchup-settings-changed', true),
    setCatchupEndPadding: (v) => setAndNotify('catchupEndPadding', v, 'zelmo:catchup-settings-changed', true),
    setCatchupContinuePlaying: (v) => setAndNotify('catchupContinuePlaying', v, 'zelmo:catchup-settings-changed'),
    setVodAutoPlayNextEpisode: (v) => setAndNotify('vodAutoPlayNextEpisode', v, 'zelmo:vod-settings-changed'),
    setVodShowSourceBadge: (v) => setAndNotify('vodShowSourceBadge', v, 'zelmo:vod-settings-changed'),
    setBlurUnwatchedEpisodes: (v) => setAndNotify('blurUnwatchedEpisodes', v, 'zelmo:vod-settings-changed'),
    setUseScrollwheelSeek: (v) => setAndNotify('useScrollwheelSeek', v, 'zelmo:vod-settings-changed'),
    setUseScrollwheelSeekInvert: (v) => setAndNotify('useScrollwheelSeekInvert', v, 'zelmo:vod-settings-changed'),
    setFailoverGroupShowSource: (v) => setAndNotify('failoverGroupShowSource', v, 'zelmo:livetv-settings-changed'),
    setFailoverAlwaysPlayPrimary: (v) => setAndNotify('failoverAlwaysPlayPrimary', v, 'zelmo:livetv-settings-changed'),
    setFailoverKeepView: (v) => setAndNotify('failoverKeepView', v, 'zelmo:livetv-settings-changed'),
    setShowFailoverLiveTvWidget: (v) => setAndNotify('showFailoverLiveTvWidget', v, 'zelmo:livetv-settings-changed'),
    setShowFailoverMediaBarWidget: (v) =>
      setAndNotify('showFailoverMediaBarWidget', v, 'zelmo:livetv-settings-changed'),
    setStalkerVodPageConcurrency(value) {
      const n = roundedOr(value, 4);
      void apply({ stalkerVodPageConcurrency: Math.min(12, Math.max(1, n === 0 ? 4 : n)) });
    },
    setStalkerCategoryCacheMinutes(value) {
      void apply({ stalkerCategoryCacheMinutes: Math.min(10080, Math.max(0, roundedOr(value, 0))) });
    },
    setSubtitleSettings(patch) {
      void apply({ subtitleSettings: { ...get().subtitleSettings, ...patch } }, true);
    },
    setStreamingCatalogsEnabled(value) {
      void apply({ streamingCatalogsEnabled: value });
      emitAppEvent('zelmo:streaming-catalogs-changed', {});
    },
    setStreamingNuvioCatalogsEnabled(value) {
      void apply({ streamingNuvioCatalogsEnabled: value });
      emitAppEvent('zelmo:streaming-catalogs-changed', {});
    },
    setEnabledStreamingServices(value) {
      void apply({ enabledStreamingServices: value });
      emitAppEvent('zelmo:streaming-catalogs-changed', {});
    },
    setTmdbApiKey(value) {
      void apply({ tmdbApiKey: value });
      emitAppEvent('zelmo:tmdb-key-changed', {});
    },
    setTraktSettings(patch) {
      const defaults = settingsDefaults();
      const picked: Record<string, unknown> = {};
      for (const key of TRAKT_KEYS) {
        if (!(key in patch)) continue;
        const value = patch[key];
        picked[key] = value === null || value === undefined ? defaults[key] : value;
      }
      if (Object.keys(picked).length > 0) void apply(picked as Partial<SettingsValues>);
    },
    setSimklSettings(patch) {
      const picked = taken(patch, SIMKL_KEYS, defined(patch));
      if (Object.keys(picked).length > 0) void apply(picked);
    },
    setJellyfinSettings(patch) {
      const picked = taken(patch, JELLYFIN_KEYS, defined(patch));
      if (Object.keys(picked).length > 0) void apply(picked);
    },
    setCategorySettings(patch) {
      const picked = taken(patch, CATEGORY_KEYS, defined(patch));
      if (Object.keys(picked).length === 0) return;
      void apply(picked);
      emitAppEvent('zelmo:category-settings-changed', picked);
    },
    setVodNavigationSettings(patch) {
      const picked = taken(patch, VOD_NAVIGATION_KEYS, defined(patch));
      if (Object.keys(picked).length === 0) return;
      void apply(picked);
      emitAppEvent('zelmo:vod-navigation-settings-changed', picked);
    },
    setRetrySettings(patch) {
      const picked = taken(patch, RETRY_KEYS, present(patch));
      if (Object.keys(picked).length === 0) return;
      void apply(picked, true);
      emitAppEvent('zelmo:retry-settings-changed', picked);
    },
    setAutoBackupSettings({ enabled, intervalHours, maxBackups }) {
      const picked: Partial<SettingsValues> = {};
      if (enabled !== undefined) picked.autoBackupEnabled = enabled;
      if (intervalHours !== undefined) picked.autoBackupIntervalHours = intervalHours;
      if (maxBackups !== undefined) picked.autoBackupMaxBackups = maxBackups;
      void apply(picked);
      emitAppEvent('zelmo:auto-backup-settings-changed', {});
    },
    async setAllowLanSources(on) {
      const allowed = (await requestAllowLanSources(on)) === true;
      adopt({ allowLanSources: allowed });
      return allowed;
    },
    async setPlayerOptions(key, params) {
      const answer = await requestPlayerOptions(key, params);
      const now = typeof answer === 'string' ? answer : '';
      adopt({ [key]: now } as Partial<SettingsValues>);
      return now;
    },
    async setRemoteControlEnabled(on) {
      const enabled = (await requestRemoteControlEnabled(on)) === true;
      adopt({ remoteControlEnabled: enabled });
      return enabled;
    },
    async choosePath(key) {
      const answer = await requestChosenPath(key);
      const path = typeof answer === 'string' ? answer : '';
      adopt({ [key]: path });
      if (key === 'autoBackupDirectory') emitAppEvent('zelmo:auto-backup-settings-changed', {});
      return path;
    },
    resetControllerMappings() {
      void apply({ controllerMappings: defaultControllerMappings() });
    },
    resetKeyboardControllerMappings() {
      void apply({ keyboardControllerMappings: defaultKeyboardControllerMappings() });
    },
    resetControllerChords() {
      void apply({ controllerChords: defaultControllerChords() });
    },
    saveCustomGamepadProfile(name, profile) {
      void apply({ customGamepadProfiles: { ...get().customGamepadProfiles, [name]: profile } });
    },
    deleteCustomGamepadProfile(name) {
      const profiles = { ...get().customGamepadProfiles };
      delete profiles[name];
      void apply({ customGamepadProfiles: profiles });
    },
    setPhoneRemoteConfig(patch) {
      void apply({ phoneRemoteConfig: mergePhoneRemoteConfig(get().phoneRemoteConfig, patch) });
    },
    resetPhoneRemoteConfig() {
      void apply({ phoneRemoteConfig: defaultPhoneRemoteConfig() as PhoneRemoteConfig });
    },
    clearSettingsWriteError() {
      set({ settingsWriteError: null });
    },
  };

  return {
    ...initialSettingsValues(bootSettingsSnapshot),
    ...(plainSetters as unknown as PlainSetters),
    ...actions,
    settingsWriteError: null,
  };
});

onSettingsWriteFailure((error, keys) => {
  useSettingsStore.setState({ settingsWriteError: { message: errorText(error), keys } });
});
