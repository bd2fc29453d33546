// How one change made in the settings overlay reaches the settings file and
// the rest of the page. Each key takes one of four ways: written at once, the
// settings store's own setter (which writes itself), the 300 ms delayed write
// for keys that change in bursts, or nothing here because the key's screen
// writes it itself (or asks the desktop to, for the keys only it writes).
// The shell's copy of the value (the settings store) follows at once so that
// open views change with it.
import i18next from 'i18next';
import { Bridge } from '../../player';
import { emitAppEvent } from '../../common/pageEvents';
import { rootElement, setAttribute, setClass } from '../../theme/rootStyle';
import { SETTING_KEYS, type SettingsValues } from '../../common/settings/defaults';
import { isDesktopWritten } from '../../common/settings/desktopSettings';
import { settingLabel } from '../searchIndex';
import { mergeIntoMirror, type SettingsPatch } from '../../common/settings/settingsFile';
import { useSettingsStore, type SettingsState } from '../../common/settings/useSettingsStore';
import { clampMaxSearchResults, normalizeUiVersion } from '../../common/settings/overlayValues';

export type WriteRoute = 'now' | 'debounced' | 'store' | 'screen';

/** Keys the user changes in bursts (sliders, typed text): one write 300 ms after the last change. */
export const DEBOUNCED_KEYS: ReadonlySet<string> = new Set([
  'channelInfoOverlayFontSize',
  'channelInfoOverlayLogoSize',
  'channelInfoOverlayBoxWidth',
  'channelInfoOverlayOpacity',
  'skipIntroTimerSeconds',
  'stremioCacheFetchTimeout',
  'controllerDeadzone',
  'controllerRepeatDelayMs',
  'controllerRepeatIntervalMs',
]);

/** Keys whose screens write them; the overlay only holds the value. */
export const SCREEN_WRITTEN_KEYS: ReadonlySet<string> = new Set([
  'socks5ProxyEnabled',
  'socks5ProxyServer',
  'socks5ProxyUsername',
  'socks5ProxyPassword',
  'socks5ProxyProfiles',
  'socks5ProxyActiveProfileId',
  'channelSortOrder',
  'vodRefreshHours',
  'epgRefreshHours',
  'epgSyncConcurrency',
]);

const store = (): SettingsState => useSettingsStore.getState();
const clamp = (value: unknown, low: number, high: number) => Math.min(high, Math.max(low, Number(value)));

type StoreWriter = (value: never) => void;

// The keys handed to the settings store's setters, which set, write and announce them.
const STORE_WRITERS: Readonly<Record<string, StoreWriter>> = {
  ...Object.fromEntries(
    (['streamWatchdogSeconds', 'streamMaxRetries', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'] as const).map(
      (key) => [key, (value: never) => store().setRetrySettings({ [key]: value })],
    ),
  ),
  ...Object.fromEntries(
    (['showAllChannels', 'showFavorites', 'showWatchlist', 'showRecentlyViewed', 'favoritesMode', 'alwaysSortFavoritesAlphabetically'] as const).map(
      (key) => [key, (value: never) => store().setCategorySettings({ [key]: value })],
    ),
  ),
  ...Object.fromEntries(
    (['showVodAll', 'showVodFavorites', 'showVodPlaylists', 'showVodLocal', 'showVodRecent'] as const).map((key) => [
      key,
      (value: never) => store().setVodNavigationSettings({ [key]: value }),
    ]),
  ),
  ...Object.fromEntries(
    (['timeshiftEnabled', 'timeshiftCacheBytes', 'liveBufferOffset'] as const).map((key) => [
      key,
      (value: never) => store().setTimeshiftSettings({ [key]: value }),
    ]),
  ),
  catchupStartPadding: (value: number) => store().setCatchupStartPadding(value),
  catchupEndPadding: (value: number) => store().setCatchupEndPadding(value),
  catchupContinuePlaying: (value: boolean) => store().setCatchupContinuePlaying(value),
  epgTitleFontSize: (value: number) => store().setEpgTitleFontSize(value),
  epgBodyFontSize: (value: number) => store().setEpgBodyFontSize(value),
  epgProgramFontSize: (value: number) => store().setEpgProgramFontSize(value),
  channelFontSize: (value: number) => store().setChannelFontSize(value),
  categoryFontSize: (value: number) => store().setCategoryFontSize(value),
  sourceFontSize: (value: number) => store().setSourceFontSize(value),
  stremioBadgeSize: (value: number) => store().setStremioBadgeSize(value),
  nuvioBadgeSize: (value: number) => store().setNuvioBadgeSize(value),
  widgetScale: (value: number) => store().setWidgetScale(value),
  widgetBgOpacity: (value: number) => store().setWidgetBgOpacity(value),
  sportsScale: (value: number) => store().setSportsScale(value),
  sportsBgOpacity: (value: number) => store().setSportsBgOpacity(value),
  transparentGuideHeight: (value: number) => store().setTransparentGuideHeight(value),
  transparentGuideHideHeader: (value: boolean) => store().setTransparentGuideHideHeader(value),
  transparentGuideOverlayOpacity: (value: number) => store().setTransparentGuideOverlayOpacity(value),
  transparentGuideSidebarOpacity: (value: number) => store().setTransparentGuideSidebarOpacity(value),
};

export function writeRoute(key: string): WriteRoute {
  // The desktop writes these after asking the user; their screens ask it.
  if (SCREEN_WRITTEN_KEYS.has(key) || isDesktopWritten(key)) return 'screen';
  if (key in STORE_WRITERS) return 'store';
  if (DEBOUNCED_KEYS.has(key)) return 'debounced';
  return 'now';
}

// A value the rest of the app accepts, whatever the screen handed in.
function accepted(key: string, value: unknown): unknown {
  switch (key) {
    case 'maxSearchResults':
      return clampMaxSearchResults(value);
    case 'transparentGuideHeight':
      return clamp(value, 25, 100);
    case 'transparentGuideOverlayOpacity':
    case 'transparentGuideSidebarOpacity':
      return clamp(value, 0, 100);
    default:
      return value;
  }
}

/** The guide-look switches and the root classes they put on the page. */
export const GUIDE_LOOK_CLASSES: Readonly<Record<string, string>> = {
  epgDarkenCurrent: 'epg-darken-current',
  epgHighlightBorderCurrent: 'epg-highlight-border-current',
  epgBoldChannelNames: 'epg-bold-channel-names',
  epgBoldTopCategories: 'epg-bold-top-categories',
  epgBoldSourceCategories: 'epg-bold-source-categories',
};

const ANNOUNCED: Readonly<Record<string, string>> = {
  vodAutoPlayNextEpisode: 'zelmo:vod-settings-changed',
  vodShowSourceBadge: 'zelmo:vod-settings-changed',
  blurUnwatchedEpisodes: 'zelmo:vod-settings-changed',
  useScrollwheelSeek: 'zelmo:vod-settings-changed',
  useScrollwheelSeekInvert: 'zelmo:vod-settings-changed',
  failoverGroupShowSource: 'zelmo:livetv-settings-changed',
  skipIntroTimerSeconds: 'zelmo:skip-intro-settings-changed',
  skipIntroAutoSkip: 'zelmo:skip-intro-settings-changed',
};

function applySideEffects(key: string, value: unknown): void {
  const rootClass = GUIDE_LOOK_CLASSES[key];
  if (rootClass !== undefined) setClass(rootElement(), rootClass, value === true);
  if (key === 'showHoverDetails') setAttribute(rootElement(), 'data-hover-details-disabled', value === false ? 'true' : null);
  const event = ANNOUNCED[key];
  if (event !== undefined) emitAppEvent(event, { [key]: value });
  if (key === 'popoutAlwaysOnTop') {
    // Only a running pop-out follows at once; a failure changes nothing the user sees.
    Bridge.popoutIsRunning()
      .then((running) => (running ? Bridge.popoutSetAlwaysOnTop(value === true) : undefined))
      .catch(() => undefined);
  }
}

const SETTING_KEY_SET: ReadonlySet<string> = new Set(SETTING_KEYS);

/** Keeps the shell's copy (the settings store) in step with a value the overlay writes itself. */
function mirrorInStore(patch: SettingsPatch): void {
  const known = Object.fromEntries(Object.entries(patch).filter(([key]) => SETTING_KEY_SET.has(key)));
  if (Object.keys(known).length > 0) useSettingsStore.setState(known as Partial<SettingsValues>);
}

export type WriteFailureHandler = (keys: string[], error: unknown) => void;

/**
 * The toast of a setting that did not reach the settings file, naming the
 * setting as its screen does so the user knows which one to set again; a key
 * no screen entry holds is named by its words ("Channel info overlay position").
 */
export function settingNotSavedText(key: string): string {
  const words = key.replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase();
  const name = settingLabel(key) ?? words.charAt(0).toUpperCase() + words.slice(1);
  return i18next.t('settings:settingNotSaved', { name });
}

/**
 * Applies one change: writes it the key's way, keeps the shell's copy in step
 * and runs the key's side effects. Answers the overlay values that changed
 * (the key, held inside its range, and any key that follows it).
 */
export function writeSetting(key: string, value: unknown, onFailure: WriteFailureHandler): SettingsPatch {
  const held = accepted(key, value);
  const patch: SettingsPatch = { [key]: held };
  // Nothing can be reopened at start that was not remembered.
  if (key === 'rememberLastChannels' && held === false) patch.reopenLastOnStartup = false;

  const storage = typeof window === 'undefined' ? undefined : window.storage;
  const route = writeRoute(key);
  if (route === 'store') {
    (STORE_WRITERS[key] as (v: unknown) => void)(held);
  } else if (route !== 'screen') {
    mirrorInStore(patch);
    if (storage !== undefined) {
      if (route === 'debounced') {
        try {
          storage.debouncedUpdateSettings(patch);
        } catch (error) {
          onFailure(Object.keys(patch), error);
        }
      } else {
        storage.updateSettings(patch).catch((error: unknown) => onFailure(Object.keys(patch), error));
      }
    }
  }
  for (const [changedKey, changedValue] of Object.entries(patch)) applySideEffects(changedKey, changedValue);
  return patch;
}

/**
 * The interface group of the UI and Startup screens: the patch is written as
 * one, the shell's copy follows, and the page-storage mirror takes it too.
 */
export function writeInterfaceGroup(patch: SettingsPatch, onFailure: WriteFailureHandler): SettingsPatch {
  const held: SettingsPatch = { ...patch };
  if ('modernUiEnabled' in held) {
    held.modernUiEnabled = normalizeUiVersion(held.modernUiEnabled);
  }
  mirrorInStore(held);
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (storage !== undefined) {
    storage.updateSettings(held).catch((error: unknown) => onFailure(Object.keys(held), error));
    mergeIntoMirror(held);
  }
  return held;
}
