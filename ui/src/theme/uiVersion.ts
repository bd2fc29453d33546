// The three interface versions differ by two extra stylesheets. They are
// loaded on demand as <link>s in front of the light theme's override sheet,
// which is added the first time a version is applied and stays last, so the
// light repaint wins over both.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { readSettingsCached } from '../common/settings/settingsFile';
import { rootElement, setAttribute, setClass } from './rootStyle';
import modernV2Url from './stylesheets/ModernV2.css?url';
import modernV3Url from './stylesheets/ModernV3.css?url';
import lightOverridesUrl from './stylesheets/light-theme-overrides.css?url';

export type UiVersion = 'v1' | 'v2' | 'v3';

/** "v3" and unset give version 3, false and "v1" version 1, anything else version 2. */
export function uiVersionFromSetting(value: unknown): UiVersion {
  if (value === undefined || value === 'v3') return 'v3';
  if (value === false || value === 'v1') return 'v1';
  return 'v2';
}

const SHEET_URLS = { v2: modernV2Url, v3: modernV3Url, light: lightOverridesUrl } as const;
type Sheet = keyof typeof SHEET_URLS;
const links = new Map<Sheet, HTMLLinkElement>();

// Made once per sheet and reused, so switching back does not fetch again.
function sheetLink(sheet: Sheet): HTMLLinkElement {
  let link = links.get(sheet);
  if (link === undefined) {
    link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = SHEET_URLS[sheet];
    link.dataset.uiVersionCss = 'true';
    links.set(sheet, link);
  }
  return link;
}

function lightOverrides(): HTMLLinkElement {
  const link = sheetLink('light');
  if (!link.isConnected) document.head.appendChild(link);
  return link;
}

function placeBefore(link: HTMLLinkElement, anchor: HTMLLinkElement): void {
  if (link.nextElementSibling !== anchor || link.parentNode !== anchor.parentNode) {
    anchor.parentNode?.insertBefore(link, anchor);
  }
}

export function applyUiVersion(version: UiVersion): void {
  const root = rootElement();
  setClass(root, 'modern-ui', version !== 'v1');
  setClass(root, 'modern-ui-v3', version === 'v3');
  setAttribute(root, 'data-ui-version', version);

  const anchor = lightOverrides();
  const v2 = sheetLink('v2');
  const v3 = sheetLink('v3');
  if (version === 'v3') {
    placeBefore(v3, anchor);
    placeBefore(v2, v3);
  } else {
    v3.remove();
    if (version === 'v2') placeBefore(v2, anchor);
    else v2.remove();
  }
}

/**
 * Applies the interface version stored in the settings file. The local
 * mirror the theme runtime starts from may be older than the file; but once
 * the store's value changes (the file's values arrive, or the user picks a
 * version) the runtime has applied something newer, and this read must not
 * undo it.
 */
export async function loadInitialUiVersion(read: () => Promise<Record<string, unknown>> = readSettingsCached): Promise<void> {
  const atStart = useSettingsStore.getState().modernUiEnabled;
  let version: UiVersion;
  try {
    version = uiVersionFromSetting((await read()).modernUiEnabled);
  } catch {
    version = 'v3';
  }
  if (Object.is(useSettingsStore.getState().modernUiEnabled, atStart)) applyUiVersion(version);
}
