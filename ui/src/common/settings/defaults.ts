// Every value of the settings model with its default, in the model's own
// order and groups. The names are the keys of `settings` in the settings file.

export interface PhoneRemoteButton {
  enabled: boolean;
  action: string;
  customLabel: string;
}

export interface PhoneRemoteConfig {
  skin: string;
  enabledTabs: string[];
  cornerButtons: Record<string, PhoneRemoteButton>;
  centerButtons: { top: PhoneRemoteButton; bottom: PhoneRemoteButton; size: string; [key: string]: unknown };
  quickActions: unknown[];
  layout: Record<string, boolean | string>;
  [key: string]: unknown;
}

export function defaultPhoneRemoteConfig(): PhoneRemoteConfig {
  const button = (action: string, customLabel: string): PhoneRemoteButton => ({ enabled: true, action, customLabel });
  return {
    skin: 'modern',
    enabledTabs: ['remote', 'guide', 'sports', 'multiview'],
    cornerButtons: {
      topLeft: button('open_sections', 'Open'),
      topRight: button('toggle_fullscreen', 'Screen'),
      bottomLeft: button('seek_backward', '10s'),
      bottomRight: button('seek_forward', '10s'),
    },
    centerButtons: { top: button('back', 'Back'), bottom: button('play_pause', 'Play / Pause'), size: 'normal' },
    quickActions: [],
    layout: {
      showNowPlaying: true,
      showSearch: true,
      showVolumeRocker: true,
      showChannelRocker: true,
      showCenterStack: true,
      showQuickActions: true,
      buttonSize: 'normal',
      defaultTab: 'remote',
    },
  };
}

export interface CustomThemeConfig {
  backgroundType: string;
  backgroundColor: string;
  gradientStart: string;
  gradientMiddle: string;
  gradientEnd: string;
  gradientColor4: string;
  gradientColor5: string;
  accentColor: string;
  textColor: string;
  textSecondaryColor: string;
  surfaceColor: string;
  surfaceOpacity: number;
  surfaceBorderColor: string;
  surfaceBorderOpacity: number;
  glassBlur: number;
  glassSaturation: number;
  glassOverlayOpacity: number;
  oledBlack: boolean;
  customBlob1: string;
  customBlob2: string;
  customBlob3: string;
  customBlob4: string;
  customBlob1Opacity: number;
  customBlob2Opacity: number;
  customBlob3Opacity: number;
  customBlob4Opacity: number;
  showGlassBlobs: boolean;
  fontFamily: string;
  [key: string]: unknown;
}

export function defaultCustomThemeConfig(): CustomThemeConfig {
  return {
    backgroundType: 'solid',
    backgroundColor: '#1a1a1a',
    gradientStart: '#1a0b2e',
    gradientMiddle: '#4a1a6b',
    gradientEnd: '#2d1b4e',
    gradientColor4: '#1a0b2e',
    gradientColor5: '#2d1b4e',
    accentColor: '#00d4ff',
    textColor: '#ffffff',
    textSecondaryColor: 'rgba(255,255,255,0.7)',
    surfaceColor: '#282828',
    surfaceOpacity: 0.85,
    surfaceBorderColor: '#ffffff',
    surfaceBorderOpacity: 0.1,
    glassBlur: 20,
    glassSaturation: 150,
    glassOverlayOpacity: 0.85,
    oledBlack: false,
    customBlob1: '#00bbf5',
    customBlob2: '#ff1493',
    customBlob3: '#ffd700',
    customBlob4: '#76ff03',
    customBlob1Opacity: 0.55,
    customBlob2Opacity: 0.45,
    customBlob3Opacity: 0.35,
    customBlob4Opacity: 0.3,
    showGlassBlobs: true,
    fontFamily: 'inter',
  };
}

export interface SubtitleSettings {
  subsourceApiKey: string;
  openSubtitlesToken: string;
  openSubtitlesUser?: unknown;
  openSubtitlesUsername: string;
  openSubtitlesPassword: string;
  preferredProvider: string;
  defaultLanguage: string;
  defaultAudioLanguage: string;
  defaultSize: number;
  subColor: string;
  subBackgroundColor: string;
  subBackgroundEnabled: boolean;
  subBackgroundOpacity: number;
  subOutlineColor: string;
  subDelay: number;
  subVerticalOffset: number;
  subAssOverride: string;
  subAlign: string;
  audioDevice: string;
  audioNormalize: boolean;
  audioProfile: string;
  audioDownmixStereo: boolean;
  audioMaxVolume: number;
  [key: string]: unknown;
}

export function defaultSubtitleSettings(): SubtitleSettings {
  return {
    subsourceApiKey: '',
    openSubtitlesToken: '',
    openSubtitlesUser: undefined,
    openSubtitlesUsername: '',
    openSubtitlesPassword: '',
    preferredProvider: 'subsource',
    defaultLanguage: 'en',
    defaultAudioLanguage: 'default',
    defaultSize: 35,
    subColor: '#FFFFFF',
    subBackgroundColor: '#000000',
    subBackgroundEnabled: false,
    subBackgroundOpacity: 80,
    subOutlineColor: '#000000',
    subDelay: 0,
    subVerticalOffset: 90,
    subAssOverride: 'yes',
    subAlign: 'center',
    audioDevice: 'auto',
    audioNormalize: false,
    audioProfile: 'off',
    audioDownmixStereo: false,
    audioMaxVolume: 100,
  };
}

export function defaultControllerMappings(): Record<string, string> {
  return {
    south: 'select',
    east: 'back',
    north: 'search',
    west: 'subtitles',
    dpad_up: 'nav_up',
    dpad_down: 'nav_down',
    dpad_left: 'nav_left',
    dpad_right: 'nav_right',
    left_stick_up: 'nav_up',
    left_stick_down: 'nav_down',
    left_stick_left: 'nav_left',
    left_stick_right: 'nav_right',
    left_bumper: 'prev_channel',
    right_bumper: 'next_channel',
    left_trigger: 'seek_backward',
    right_trigger: 'seek_forward',
    left_stick_click: 'toggle_fullscreen',
    right_stick_click: 'toggle_mute',
    start: 'play_pause',
    select: 'toggle_livetv',
    guide: 'toggle_livetv',
  };
}

export function defaultKeyboardControllerMappings(): Record<string, string> {
  return {
    ArrowUp: 'dpad_up',
    ArrowDown: 'dpad_down',
    ArrowLeft: 'dpad_left',
    ArrowRight: 'dpad_right',
    Enter: 'south',
    Escape: 'east',
  };
}

export function defaultControllerChords(): Record<string, string> {
  return {
    'left_bumper+west': 'toggle_overlay',
    'right_bumper+west': 'toggle_transparent_overlay',
    'left_bumper+east': 'open_movies',
    'left_bumper+north': 'open_series',
    'right_bumper+east': 'open_sports',
    'left_trigger+north': 'open_settings',
    'left_trigger+east': 'toggle_live_game_sidebar',
    'right_trigger+south': 'search',
  };
}

type JsonObject = Record<string, unknown>;

/** A fresh copy of every default; objects and arrays are never shared between copies. */
export function settingsDefaults() {
  return {
    // Language and start-up layout
    language: 'en',
    rememberLastChannels: false,
    reopenLastOnStartup: false,
    savedLayoutState: null as JsonObject | null,
    layoutSettingsLoaded: false,
    // Time-shift
    timeshiftEnabled: true,
    timeshiftCacheBytes: 268435456,
    liveBufferOffset: 0,
    // Search
    includeSourceInSearch: false,
    includeSourceInVodSearch: false,
    maxSearchResults: 1000,
    searchResultsOrder: 'default',
    // Text sizes and scale
    sourceFontSize: 12,
    stremioBadgeSize: 100,
    nuvioBadgeSize: 100,
    channelFontSize: 12,
    categoryFontSize: 13,
    epgTitleFontSize: 32,
    epgBodyFontSize: 16,
    epgProgramFontSize: 14,
    uiScale: 100,
    // Transparent guide and layout
    transparentGuideHeight: 40,
    transparentGuideHideHeader: false,
    transparentGuideOverlayOpacity: 55,
    transparentGuideSidebarOpacity: 55,
    categorySidebarAutohide: false,
    allowLanSources: false,
    modernUiEnabled: 'v3',
    // One-time marks
    v3DefaultMigrated: false,
    volumePercentDefaultMigrated: false,
    subAssOverrideDefaultMigrated: false,
    epgLazyLoadingDefaultMigrated: false,
    collapseSourceCategoriesOnStartupDefaultMigrated: false,
    // Categories and advanced search
    categorySortOrder: 'default',
    includeAllChannelsToPlaylist: false,
    hideDisabledSources: false,
    advancedSearchScope: 'both',
    advancedSearchSourceIds: [] as string[],
    advancedSearchCategoryIds: [] as string[],
    useAdvancedSearchForRegular: false,
    searchCustomPlaylists: false,
    // Channel information overlay
    channelInfoOverlayEnabled: false,
    channelInfoOverlayFontSize: 16,
    channelInfoOverlayLogoSize: 42,
    channelInfoOverlayBoxWidth: 380,
    channelInfoOverlayOpacity: 55,
    channelInfoOverlayHideDescription: false,
    channelInfoOverlayHideMetaBadge: false,
    channelInfoOverlayHideLogo: false,
    channelInfoOverlayHideTimer: false,
    channelInfoOverlayPosition: 'left',
    channelInfoOverlayLogoShape: 'square',
    channelInfoOverlayShowFullPath: false,
    transparentGuideOnZap: false,
    // Pop-out player
    popoutStopMain: true,
    popoutAlwaysOnTop: false,
    popoutHwdecEnabled: true,
    popoutMpvParamsEnabled: false,
    popoutMpvParams: '',
    // Theme and fonts
    theme: 'dark-cyan',
    customThemeConfig: defaultCustomThemeConfig() as CustomThemeConfig,
    savedCustomThemes: [] as unknown[],
    appFontFamily: 'inter',
    appCustomFontBase64: '',
    appCustomFontFormat: '',
    appCustomFontName: '',
    // Shell and player controls
    shortcuts: {} as JsonObject,
    navHiddenTabs: [] as string[],
    epgHiddenButtons: [] as string[],
    categoriesHidden: false,
    categoriesHiddenTransparent: false,
    overlayAutohideTimer: 3,
    overlayOnClickOnly: false,
    playerControlDesign: 'clean',
    showVolumePercent: true,
    // The embedded engine on Linux: a native child window of the external
    // player cannot show the page's controls over it here.
    playerEngine: 'libmpv',
    hdrTonemapToSdr: false,
    showHdrQuickToggle: false,
    mpvQuality: 'balanced',
    // Widgets and start view
    widgetScale: 1,
    widgetBgOpacity: 0.55,
    sportsScale: 1,
    sportsBgOpacity: 0.7,
    startupView: 'none',
    // Cast and external player
    castEnabled: false,
    castRewriteTs: true,
    externalPlayerPath: '',
    externalPlayerArgs: '',
    externalPlayerReuse: false,
    // Where a channel chosen in the guide plays: "off" (embedded), "popout" or "external"
    popoutMode: 'off' as string,
    // Rich presence
    discordRichPresence: false,
    discordHideTitle: false,
    discordShowWhenPaused: true,
    discordShowWhenBrowsing: true,
    discordShowPoster: true,
    discordShowTimestamp: true,
    // Rendering and guide performance
    hardwareAcceleration: true,
    disableThemeBackdropBlur: false,
    reduceEffectsWhileScrolling: false,
    flatChrome: false,
    oledBlack: false,
    epgLazyLoadingEnabled: true,
    disableEpgTransitions: false,
    epgReduceGpuLayers: false,
    epgDisableChannelFade: false,
    epgPreferEpgLogos: false,
    epgLogoDisplay: 'square',
    // Guide auto-match
    epgAutomatchCleanNames: false,
    epgAutomatchStripTags: [] as string[],
    epgAutomatchEnabledOnly: true,
    // Logos
    channelLogoSize: 42,
    channelLogoRoundEdges: true,
    channelLogoPadding: 'padded',
    logoSmartTrim: false,
    logoLightBackgroundDetection: true,
    logoDefaultBackground: 'auto',
    sourceLogoDisplayOverrides: {} as Record<string, string>,
    sourceLogoBackgroundOverrides: {} as Record<string, string>,
    // Stream badges and guide filters
    epgMetadataBadgeResolution: true,
    epgMetadataBadgeFps: true,
    epgMetadataBadgeFpsSuffix: true,
    epgMetadataBadgeFhdLabels: false,
    epgResolutionFilterEnabled: true,
    epgShowFullChannelPath: false,
    epgCatchupFilterEnabled: false,
    epgMetadataBadgeSound: true,
    epgMetadataBadgeBitrate: false,
    epgMetadataBadgeAudioBitrate: false,
    epgMetadataBadgeBitrateOverlay: false,
    epgMetadataBadgeAudioBitrateOverlay: false,
    epgMetadataBadgeBitrateSearch: false,
    epgMetadataBadgeAudioBitrateSearch: false,
    epgMetadataBadgeBitrateFailover: false,
    epgMetadataBadgeAudioBitrateFailover: false,
    epgMetadataBadgeBitrateSports: false,
    epgMetadataBadgeAudioBitrateSports: false,
    // Logo cache
    logoCacheEnabled: false,
    logoCacheMaxMb: 250,
    logoCacheTtlDays: 30,
    // Catch-up and on-demand playback
    catchupStartPadding: 0,
    catchupEndPadding: 0,
    catchupContinuePlaying: false,
    vodAutoPlayNextEpisode: true,
    vodShowSourceBadge: false,
    // Addon streams: how they are picked, cached and badged
    stremioStreamPickerMode: 'modal' as 'modal' | 'autoplay',
    showHoverDetails: true,
    stremioCacheFetchResults: false,
    stremioCacheFetchTimeout: 5,
    showStremioStreamBadges: true,
    showFileSizeBadges: true,
    streamBadgePlacement: 'bottom' as 'bottom' | 'top',
    // Stored badge sources; readers put the built-in default source in.
    badgeSources: [] as unknown[],
    blurUnwatchedEpisodes: false,
    useScrollwheelSeek: false,
    useScrollwheelSeekInvert: false,
    // Portal sources
    stalkerVodPageConcurrency: 4,
    stalkerCategoryCacheMinutes: 5,
    stalkerServerSearchEnabled: false,
    // Failover groups
    failoverGroupShowSource: false,
    failoverAlwaysPlayPrimary: false,
    failoverKeepView: false,
    showFailoverLiveTvWidget: true,
    showFailoverMediaBarWidget: true,
    // Scroll bar and live user agent
    enableCustomScrollbarWidth: false,
    customScrollbarWidth: 12,
    globalLiveTvUserAgent: '',
    // Subtitles and guide links
    subtitleSettings: defaultSubtitleSettings() as SubtitleSettings,
    globalEpgLinks: [] as JsonObject[],
    // Catalogues, trailers, metadata and downloads
    streamingCatalogsEnabled: true,
    streamingNuvioCatalogsEnabled: true,
    enabledStreamingServices: ['netflix', 'disney', 'hulu', 'prime', 'apple', 'max', 'paramount', 'peacock'] as string[],
    trailerSource: 'source',
    trailerPlayerMode: 'embedded',
    vodPlayerMode: 'embedded',
    tmdbApiKey: '',
    tmdbLanguage: 'en-US',
    posterDbApiKey: '',
    rpdbBackdropsEnabled: false,
    downloadsPath: '',
    separateDownloadFolders: true,
    movieGenresEnabled: [] as string[],
    seriesGenresEnabled: [] as string[],
    // Trakt
    traktEnabled: false,
    traktAccessToken: null as string | null,
    traktRefreshToken: null as string | null,
    traktTokenExpiresAt: null as number | null,
    traktScrobbleEnabled: false,
    traktSyncEnabled: false,
    traktCatalogsEnabled: {} as Record<string, boolean>,
    traktCatalogOrder: [] as string[],
    traktCatalogsBeforeAddon: false,
    traktEnabledLists: [] as { id: string; name: string }[],
    traktNuvioCatalogsEnabled: {} as Record<string, boolean>,
    traktNuvioCatalogOrder: [] as string[],
    traktNuvioCatalogsBeforeAddon: false,
    traktNuvioEnabledLists: [] as { id: string; name: string }[],
    // Simkl
    simklEnabled: false,
    simklAccessToken: null as string | null,
    simklScrobbleEnabled: false,
    // Jellyfin
    jellyfinEnabled: false,
    jellyfinTraktScrobbleEnabled: false,
    jellyfinSimklScrobbleEnabled: false,
    jellyfinDebugLoggingEnabled: false,
    // Calendar
    tvCalendarAutoSync: true,
    // Live TV sidebar
    showAllChannels: true,
    showFavorites: true,
    showWatchlist: true,
    showRecentlyViewed: true,
    favoritesMode: 'global',
    alwaysSortFavoritesAlphabetically: false,
    defaultCategory: '__last__',
    collapseSourceCategoriesOnStartup: true,
    // On-demand navigation
    showVodAll: true,
    showVodFavorites: true,
    showVodPlaylists: true,
    showVodLocal: true,
    showVodRecent: true,
    // Stream retries
    streamMaxRetries: 20,
    streamWatchdogSeconds: 10,
    useEventBasedReconnect: false,
    stallDetectionEnabled: true,
    showLoadingScreen: false,
    // Per-channel audio delay
    channelAudioDelays: {} as Record<string, number>,
    // Automatic backup
    autoBackupEnabled: true,
    autoBackupIntervalHours: 24,
    autoBackupMaxBackups: 5,
    autoBackupDirectory: '',
    // Controllers
    controllerEnabled: false,
    controllerBackgroundListening: false,
    controllerDeadzone: 0.45,
    controllerRepeatDelayMs: 350,
    controllerRepeatIntervalMs: 220,
    controllerMappings: defaultControllerMappings(),
    keyboardControllerEnabled: false,
    keyboardControllerMappings: defaultKeyboardControllerMappings(),
    controllerChords: defaultControllerChords(),
    controllerVisualizerLayout: 'xbox',
    customGamepadProfiles: {} as Record<string, unknown>,
    // Phone remote
    remoteControlEnabled: false,
    remoteControlPort: 11470,
    phoneRemoteConfig: defaultPhoneRemoteConfig(),
    // Guide highlights
    epgDarkenCurrent: false,
    epgHighlightBorderCurrent: false,
    epgBoldChannelNames: false,
    epgBoldTopCategories: false,
    epgBoldSourceCategories: false,
  };
}

export type SettingsValues = ReturnType<typeof settingsDefaults>;
export type SettingKey = keyof SettingsValues;

export const SETTING_KEYS = Object.keys(settingsDefaults()) as SettingKey[];

export const DEFAULT_THEME = 'dark-cyan';

export const KNOWN_THEMES: ReadonlySet<string> = new Set([
  'dark', 'light', 'midnight', 'forest', 'ocean', 'sunset',
  'glass-ocean', 'glass-neon', 'glass-galaxy', 'glass-autumn', 'glass-berry', 'glass-forest', 'glass-sunset',
  'glass-rose', 'glass-midnight', 'glass-amber', 'glass-mint', 'glass-coral', 'glass-lavender', 'glass-slate',
  'glass-cherry', 'glass-gold', 'glass-miami', 'glass-electric', 'glass-hotpink', 'glass-lime', 'glass-orange',
  'glass-red', 'glass-yellow', 'glass-violet', 'glass-coral-neon', 'glass-turquoise', 'glass-magenta',
  'glass-chartreuse', 'glass-indigo',
  'solid-midnight', 'solid-ocean', 'solid-forest', 'solid-sunset', 'solid-berry', 'solid-rose', 'solid-amber',
  'solid-mint', 'solid-coral', 'solid-lavender', 'solid-slate', 'solid-cherry', 'solid-gold', 'solid-emerald',
  'solid-sapphire', 'solid-ruby', 'solid-amethyst', 'solid-cosmic', 'solid-tropical', 'solid-aurora',
  'solid-tropicana', 'solid-nebula', 'solid-monochrome', 'solid-neon', 'solid-horizon', 'solid-dragonfruit',
  'solid-arctic', 'solid-volcano', 'solid-zengarden', 'solid-galaxy', 'solid-miami', 'solid-cyberpunk',
  'solid-deepocean', 'solid-blossom', 'solid-northern', 'solid-rainbow', 'solid-copper', 'solid-midnightrose',
  'solid-enchanted',
  'dark-crimson', 'dark-cyan', 'dark-purple', 'dark-emerald', 'dark-orange', 'dark-pink', 'dark-blue', 'dark-gold',
  'dark-lime', 'dark-indigo', 'dark-slate', 'dark-warmgrey', 'dark-steel',
  'custom',
]);

export { isSupportedLanguage, SUPPORTED_LANGUAGE_CODES } from '../../i18n';

/** A finite number is rounded and kept within 50 to 5000; anything else gives 1000. */
export function clampMaxSearchResults(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1000;
  return Math.min(5000, Math.max(50, Math.round(value)));
}

function isPlainObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The phone-remote configuration `base` overlaid with `overlay`, with the
 * named nested objects merged one level deeper so their other entries stay.
 */
export function mergePhoneRemoteConfig(
  base: PhoneRemoteConfig,
  overlay: JsonObject,
  deepKeys: readonly string[] = ['cornerButtons', 'centerButtons', 'layout'],
): PhoneRemoteConfig {
  const merged: JsonObject = { ...base, ...overlay };
  for (const key of deepKeys) {
    if (isPlainObject(overlay[key])) {
      merged[key] = { ...(isPlainObject(base[key]) ? base[key] : {}), ...overlay[key] };
    }
  }
  return merged as PhoneRemoteConfig;
}
