// The settings' part in starting the bridge objects: they get the settings
// file's readers and writers and the model's subtitle style from the settings,
// so that the bridge needs nothing above it; the player hands it `window.mpv`'s installer.
import { initPolyfills } from '../bridge/windowObjects';
import { installPlayerObject } from '../player';
import { settingsBridgeAccess } from '../common/settings/bridgeAccess';

/** Installs the bridge objects; the boot sequence's step for them. */
export function startBridgeObjects(): Promise<void> {
  return initPolyfills(settingsBridgeAccess(), installPlayerObject);
}
