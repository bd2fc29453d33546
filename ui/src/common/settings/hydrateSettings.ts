// The start-up load: the settings file's values replace what the model took
// from the page-storage mirror, after values of the wrong type are cleaned and
// the one-time default changes of earlier releases are applied.
import {
  DEFAULT_THEME,
  KNOWN_THEMES,
  clampMaxSearchResults,
  defaultControllerChords,
  defaultControllerMappings,
  defaultKeyboardControllerMappings,
  defaultPhoneRemoteConfig,
  defaultSubtitleSettings,
  isSupportedLanguage,
  mergePhoneRemoteConfig,
  settingsDefaults,
  SETTING_KEYS,
  type SettingKey,
  type SettingsValues,
} from './defaults';
import { loadCustomFont, storeCustomFont } from './customFont';
import { currentTranslationLanguage, switchTranslationLanguage } from './language';
import { logError } from '../logger';
import { mergeIntoMirror, readMirror, type SettingsPatch } from './settingsFile';
import { noteWritesDuringLoad, stopNotingWrites, useSettingsStore } from './useSettingsStore';

export const TIMESHIFT_MIGRATION_CACHE_BYTES = 268435456;

type Json = Record<string, unknown>;

function isPlainObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const present = (value: unknown) => value !== null && value !== undefined;

const NOT_CLEANED_BOOLEANS = new Set([
  'layoutSettingsLoaded', 'epgAutomatchCleanNames', 'epgAutomatchEnabledOnly', 'channelLogoRoundEdges',
  'separateDownloadFolders', 'keyboardControllerEnabled',
]);

const DEFAULTS = settingsDefaults();
const BOOLEAN_KEYS = SETTING_KEYS.filter((key) => typeof DEFAULTS[key] === 'boolean' && !NOT_CLEANED_BOOLEANS.has(key));
const NUMBER_KEYS: string[] = [
  ...SETTING_KEYS.filter(
    (key) => typeof DEFAULTS[key] === 'number' && key !== 'logoCacheMaxMb' && key !== 'logoCacheTtlDays',
  ),
  'traktTokenExpiresAt',
  'epgVisibleHours',
];

/**
 * The keys of `stored` the program reads as a yes/no or a number whose values
 * are of another type (null counts as unset), in the order found.
 */
export function wrongTypeSettingKeys(stored: Json): string[] {
  const booleans = new Set<string>(BOOLEAN_KEYS);
  const numbers = new Set<string>(NUMBER_KEYS);
  return Object.keys(stored).filter((key) => {
    const value = stored[key];
    if (!present(value)) return false;
    if (booleans.has(key)) return typeof value !== 'boolean';
    if (numbers.has(key)) return !(typeof value === 'number' && Number.isFinite(value));
    return false;
  });
}

/** A copy of the stored settings with values of the wrong type turned right or dropped. */
export function cleanStoredSettings(stored: Json): Json {
  const copy: Json = { ...stored };
  for (const key of BOOLEAN_KEYS) {
    if (present(copy[key]) && typeof copy[key] !== 'boolean') copy[key] = false;
  }
  for (const key of NUMBER_KEYS) {
    const value = copy[key];
    if (!present(value) || (typeof value === 'number' && Number.isFinite(value))) continue;
    const converted = Number(value);
    if (Number.isFinite(converted) && !(typeof value === 'string' && value.trim() === '')) copy[key] = converted;
    else delete copy[key];
  }
  if (!(typeof copy.theme === 'string' && KNOWN_THEMES.has(copy.theme))) delete copy.theme;
  if (!isSupportedLanguage(copy.language)) delete copy.language;
  if (copy.trailerSource !== 'source' && copy.trailerSource !== 'tmdb') delete copy.trailerSource;
  if (!['embedded', 'popout', 'external'].includes(copy.trailerPlayerMode as string)) delete copy.trailerPlayerMode;
  if (!['embedded', 'popout', 'external'].includes(copy.vodPlayerMode as string)) delete copy.vodPlayerMode;
  return copy;
}

interface Migration {
  mark: SettingKey;
  apply(copy: Json): Json;
}

// Default changes of earlier releases, each applied once per settings file.
const MIGRATIONS: Migration[] = [
  { mark: 'v3DefaultMigrated', apply: () => ({ modernUiEnabled: 'v3' }) },
  { mark: 'volumePercentDefaultMigrated', apply: () => ({ showVolumePercent: true }) },
  {
    mark: 'subAssOverrideDefaultMigrated',
    apply: (copy) => ({
      subtitleSettings: { ...(isPlainObject(copy.subtitleSettings) ? copy.subtitleSettings : {}), subAssOverride: 'yes' },
    }),
  },
  { mark: 'epgLazyLoadingDefaultMigrated', apply: () => ({ epgLazyLoadingEnabled: true }) },
  {
    mark: 'collapseSourceCategoriesOnStartupDefaultMigrated',
    apply: () => ({ collapseSourceCategoriesOnStartup: true }),
  },
];

function writeDroppingFailure(patch: SettingsPatch): Promise<void> {
  return window.storage!.updateSettings(patch).then(
    () => undefined,
    () => undefined,
  );
}

async function runMigrations(copy: Json): Promise<void> {
  for (const migration of MIGRATIONS) {
    if (copy[migration.mark] === true) continue;
    const patch = { ...migration.apply(copy), [migration.mark]: true };
    Object.assign(copy, patch);
    await writeDroppingFailure(patch);
  }
}

const texts = (value: unknown) => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : []);
const array = (value: unknown) => (Array.isArray(value) ? value : []);
const object = (value: unknown) => (isPlainObject(value) ? value : {});
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown) => (typeof value === 'string' ? value : null);
const finiteOr = (value: unknown, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

// Not part of the bulk update: each has its own rule further on.
const SET_SEPARATELY = new Set<string>([
  'language', 'savedLayoutState', 'layoutSettingsLoaded', 'theme', 'customThemeConfig', 'savedCustomThemes',
  'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat', 'appCustomFontName',
]);

/** The model values the cleaned file copy gives, apart from those set one by one. */
export function loadedValues(copy: Json, current: SettingsValues): Partial<SettingsValues> {
  const defaults = settingsDefaults() as Json;
  const fallback: Json = {
    ...defaults,
    channelFontSize: present(copy.modernUiEnabled) && copy.modernUiEnabled !== 'v3' ? 14 : 12,
    channelInfoOverlayBoxWidth: 350,
    channelInfoOverlayOpacity: 70,
    epgProgramFontSize: current.epgProgramFontSize,
    defaultCategory: current.defaultCategory,
    mpvQuality: current.mpvQuality,
    tmdbLanguage: current.tmdbLanguage,
    controllerRepeatDelayMs: current.controllerRepeatDelayMs,
    controllerRepeatIntervalMs: current.controllerRepeatIntervalMs,
    controllerVisualizerLayout: current.controllerVisualizerLayout,
    customGamepadProfiles: current.customGamepadProfiles,
    jellyfinEnabled: Boolean(copy.jellyfinServerUrl || copy.jellyfinUsername),
  };
  const values: Json = {};
  for (const key of SETTING_KEYS) {
    if (SET_SEPARATELY.has(key)) continue;
    values[key] = present(copy[key]) ? copy[key] : fallback[key];
  }

  values.maxSearchResults = clampMaxSearchResults(copy.maxSearchResults);
  values.subtitleSettings = { ...defaultSubtitleSettings(), ...object(copy.subtitleSettings) };
  for (const key of ['autoBackupDirectory', 'tmdbApiKey', 'posterDbApiKey', 'downloadsPath']) values[key] = text(copy[key]);
  for (const key of ['traktAccessToken', 'traktRefreshToken', 'simklAccessToken']) values[key] = textOrNull(copy[key]);
  values.traktTokenExpiresAt = typeof copy.traktTokenExpiresAt === 'number' ? copy.traktTokenExpiresAt : null;
  for (const key of ['streamMaxRetries', 'streamWatchdogSeconds', 'controllerDeadzone', 'remoteControlPort']) {
    values[key] = finiteOr(copy[key], defaults[key] as number);
  }
  for (const key of [
    'movieGenresEnabled', 'seriesGenresEnabled', 'traktCatalogOrder', 'traktEnabledLists', 'traktNuvioCatalogOrder',
    'traktNuvioEnabledLists',
  ]) {
    values[key] = array(copy[key]);
  }
  values.epgAutomatchStripTags = texts(copy.epgAutomatchStripTags);
  values.traktNuvioCatalogsEnabled = object(copy.traktNuvioCatalogsEnabled);
  values.channelAudioDelays = object(copy.channelAudioDelays);
  values.traktCatalogsEnabled = isPlainObject(copy.traktCatalogsEnabled)
    ? copy.traktCatalogsEnabled
    : 'traktWatchlistEnabled' in copy
      ? { watchlist: copy.traktWatchlistEnabled !== false }
      : {};
  values.favoritesMode = ['perSource', 'both', 'global'].includes(copy.favoritesMode as string)
    ? copy.favoritesMode
    : 'global';
  const tables: [string, () => Json][] = [
    ['controllerMappings', defaultControllerMappings],
    ['keyboardControllerMappings', defaultKeyboardControllerMappings],
    ['controllerChords', defaultControllerChords],
  ];
  for (const [key, makeDefault] of tables) values[key] = { ...makeDefault(), ...object(copy[key]) };
  values.phoneRemoteConfig = isPlainObject(copy.phoneRemoteConfig)
    ? mergePhoneRemoteConfig(defaultPhoneRemoteConfig(), copy.phoneRemoteConfig)
    : defaultPhoneRemoteConfig();
  return values as Partial<SettingsValues>;
}

// The font's bytes live in a file of their own; a file written by an older
// build may still carry them inside the settings, and is moved out once.
async function customFontBytes(copy: Json): Promise<string> {
  const inline = text(copy.appCustomFontBase64);
  if (inline !== '') {
    try {
      await storeCustomFont(inline);
      await writeDroppingFailure({ appCustomFontBase64: '' });
    } catch {
      // Kept where it is; the next start tries again.
    }
    return inline;
  }
  if (text(copy.appCustomFontName) === '') return '';
  return loadCustomFont().catch(() => '');
}

function setVolumeFallback(copy: Json): void {
  try {
    if (present(copy.savedVolume) && window.localStorage.getItem('zelmo_volume') === null) {
      window.localStorage.setItem('zelmo_volume', String(copy.savedVolume));
    }
  } catch {
    // Only the player's start volume depends on it.
  }
}

/** The store with the file's values, save those written since the read began: the writes are newer. */
function storeOver(written: ReadonlyMap<string, unknown>) {
  return {
    getState: () => useSettingsStore.getState(),
    setState(patch: Partial<SettingsValues>) {
      const kept: Json = { ...patch };
      for (const key of Object.keys(kept)) if (written.has(key)) kept[key] = written.get(key);
      useSettingsStore.setState(kept as Partial<SettingsValues>);
    },
  };
}

async function loadFromFile(stored: Json, mirror: Json | null, written: ReadonlyMap<string, unknown>): Promise<void> {
  const store = storeOver(written);
  const copy = cleanStoredSettings(stored);
  // The file keeps the value as it is (only a change of the setting writes it);
  // the log says what was read instead.
  for (const key of wrongTypeSettingKeys(stored)) {
    const read = key in copy ? `read as ${JSON.stringify(copy[key])}` : 'its default is used';
    logError(`[Settings] The stored ${key} (${JSON.stringify(stored[key])}) is not of its type; ${read}`);
  }
  await runMigrations(copy);
  setVolumeFallback(copy);

  store.setState(loadedValues(copy, store.getState()));

  if (isSupportedLanguage(copy.language) && !written.has('language')) {
    store.setState({ language: copy.language });
    if (currentTranslationLanguage() !== copy.language) await switchTranslationLanguage(copy.language);
  }
  const savedLayoutState = mirror?.savedLayoutState ?? copy.savedLayoutState ?? null;
  store.setState({ savedLayoutState: isPlainObject(savedLayoutState) ? savedLayoutState : null });

  const themeConfig = isPlainObject(copy.customThemeConfig) ? copy.customThemeConfig : mirror?.customThemeConfig;
  if (isPlainObject(themeConfig)) store.setState({ customThemeConfig: themeConfig as SettingsValues['customThemeConfig'] });

  const fonts = {
    appFontFamily: typeof copy.appFontFamily === 'string' && copy.appFontFamily !== '' ? copy.appFontFamily : 'inter',
    appCustomFontBase64: await customFontBytes(copy),
    appCustomFontFormat: text(copy.appCustomFontFormat),
    appCustomFontName: text(copy.appCustomFontName),
  };
  const savedCustomThemes = array(copy.savedCustomThemes);
  store.setState({ ...fonts, savedCustomThemes });

  const mirrorTheme = typeof mirror?.theme === 'string' && mirror.theme !== '' ? mirror.theme : null;
  store.setState({ theme: (copy.theme as string | undefined) ?? mirrorTheme ?? DEFAULT_THEME });

  mergeIntoMirror({
    ...(isPlainObject(themeConfig) ? { customThemeConfig: themeConfig } : {}),
    savedCustomThemes,
    ...fonts,
  });

  if (copy.timeshiftMigrationCheck !== true) {
    if (copy.timeshiftEnabled === true) {
      await writeDroppingFailure({ timeshiftMigrationCheck: true });
    } else {
      store.setState({ timeshiftEnabled: true, timeshiftCacheBytes: TIMESHIFT_MIGRATION_CACHE_BYTES });
      await writeDroppingFailure({
        timeshiftEnabled: true,
        timeshiftCacheBytes: TIMESHIFT_MIGRATION_CACHE_BYTES,
        timeshiftMigrationCheck: true,
      });
    }
  }
}

// An empty file after the page storage survived (a reset settings file):
// the multiview layout and the look come back from the mirror.
function restoreFromMirror(mirror: Json, written: ReadonlyMap<string, unknown>): void {
  const patch: Json = { savedLayoutState: mirror.savedLayoutState };
  if (typeof mirror.theme === 'string' && mirror.theme !== '') patch.theme = mirror.theme;
  for (const key of [
    'customThemeConfig', 'savedCustomThemes', 'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat',
    'appCustomFontName',
  ]) {
    if (present(mirror[key])) patch[key] = mirror[key];
  }
  storeOver(written).setState(patch as Partial<SettingsValues>);
}

let started = false;

/** Fills the settings model from the settings file once per page load; never rejects. */
export async function hydrateSettings(): Promise<void> {
  if (started) return;
  started = true;
  const written = noteWritesDuringLoad();
  try {
    if (window.storage === undefined) return;
    const stored = (await window.storage.getSettings()).data;
    const mirror = readMirror();
    if (Object.keys(stored).length > 0) await loadFromFile(stored, mirror, written);
    else if (present(mirror?.savedLayoutState)) restoreFromMirror(mirror!, written);
  } catch {
    // The model keeps the values it started with.
  } finally {
    stopNotingWrites();
    useSettingsStore.setState({ layoutSettingsLoaded: true });
  }
}
