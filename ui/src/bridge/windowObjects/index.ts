// The bridge objects of the page: `window.storage`, `window.debug`, `window.mpv`,
// `window.fetchProxy` and the `Bridge` module behind them, one module each.
export { answerCloseRequest, CLOSE_REQUESTED_EVENT, handleAppCloseRequest, initAppCloseListener, registerOnAppClose, unregisterOnAppClose } from './appClose';
export { applyAspectRatio, buildAudioFilterString, getAspectRatioLabel, type AudioSettings } from './audio';
export { Bridge } from './Bridge';
export { castMimeType, LOCAL_FILE_CAST_ERROR, rewriteTsToM3u8 } from './cast';
export { isAddonSubtitleTraceEnabled } from './debug';
export { fetchProxy, REQUEST_CANCELLED } from './fetchProxy';
export { initPolyfills } from './install';
export type { MpvBridge } from './mpv';
export { debouncedUpdateSettings, flushDebouncedSettings, type SettingsAccess, type SubtitleStyle } from './settingsAccess';
export { m3uFileName, storage } from './storage';
export { getUserSubtitleIntent, resolveSubAssOverride, subtitleColorFractions, type SubAssOverride, type SubtitleIntent } from './subtitles';
export type * from './types';
export { ZELMO_VOLUME_KEY } from './volume';
