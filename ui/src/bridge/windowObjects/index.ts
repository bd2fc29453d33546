// The bridge objects of the page: `window.storage`, `window.debug`,
// `window.fetchProxy`, and the desktop commands the player's `Bridge`
// (`player/Bridge.ts`) and `window.mpv` are made of, one module each.
export { answerCloseRequest, CLOSE_REQUESTED_EVENT, handleAppCloseRequest, initAppCloseListener, registerOnAppClose, unregisterOnAppClose } from './appClose';
export { isAddonSubtitleTraceEnabled } from './debug';
export { desktopCommands } from './desktopCommands';
export { fetchProxy, REQUEST_CANCELLED } from './fetchProxy';
export { initPolyfills } from './install';
export { debouncedUpdateSettings, flushDebouncedSettings, type SettingsAccess, type SubtitleStyle } from './settingsAccess';
export { m3uFileName, storage } from './storage';
export type * from './types';
