// Installs the bridge objects on the page's window; called once by the boot
// sequence with what the settings hand over, and with the player's own
// installer for `window.mpv` (the player's rules live above the bridge).
// Importing any module of this folder installs nothing.
import { initAppCloseListener } from './appClose';
import { debugMembers, setDebugSwitches } from './debug';
import { fetchProxy } from './fetchProxy';
import { handOverSettings, type SettingsAccess } from './settingsAccess';
import { storage } from './storage';
import type { SettingsPatch } from './types';

/**
 * Installs `window.storage` and `window.fetchProxy` at once; `window.mpv` and
 * `window.debug` follow once the debug switches have been read from the
 * settings file, and until then callers find `window.mpv` absent. A second
 * call installs nothing again.
 */
export function initPolyfills(access: SettingsAccess, installPlayerObject: () => void): Promise<void> {
  handOverSettings(access);
  if (window.__polyfillsInitialized) return Promise.resolve();
  window.__polyfillsInitialized = true;
  window.storage = storage;
  window.fetchProxy = fetchProxy;
  // The desktop holds every close until the page has saved what is pending.
  initAppCloseListener();
  return (async () => {
    let values: SettingsPatch = {};
    try {
      values = await access.readSettings();
    } catch {
      // Both switches stay off.
    }
    setDebugSwitches(values.debugLoggingEnabled === true, values.addonSubtitleTraceEnabled === true);
    window.debug = { ...(window.debug ?? {}), ...debugMembers };
    installPlayerObject();
  })();
}
