// The player's, the pop-out player's, the external players' and the main
// window's desktop commands as plain calls: each member sends its command and
// answers what the desktop answers. What to send when (casting, the remembered
// volume, the subtitle choice) is the player's business, in `player/Bridge.ts`.
import { invoke } from '../index';
import { initAppCloseListener, registerOnAppClose, unregisterOnAppClose } from './appClose';
import { ignore } from './failureText';
import { setFullscreen, toggleFullscreen, windowCommand } from './fullscreen';
import { debouncedUpdateSettings, flushDebouncedSettings } from './settingsAccess';

/** A player property write whose failure is dropped: the stream plays on without it. */
export function setPropertyQuietly(name: string, value: unknown): Promise<void> {
  return invoke('mpv_set_property', { name, value }).then(ignore, ignore);
}

export const desktopCommands = {
  // Player
  setProperties: (properties: Record<string, unknown>) =>
    invoke('mpv_set_properties', { properties: Object.entries(properties) }),
  getProperty: (name: string) => invoke('mpv_get_property', { name }),
  cycleAudio: () => invoke('mpv_cycle_audio'),
  toggleStats: () => invoke('mpv_toggle_stats'),
  stopLocalVideo: () => invoke('mpv_stop'),
  async getTrackList(): Promise<unknown> {
    return (await invoke<unknown>('mpv_get_track_list')) || [];
  },
  setAudioTrack: (id: number | string) => invoke('mpv_set_audio', { id }),
  addSubtitleFile: (filePath: string, flag?: string, title?: string, lang?: string) =>
    invoke('mpv_add_subtitle', { filePath, flag, title, lang }),
  removeSubtitleFile: (filePath: string) => invoke('mpv_remove_subtitle', { filePath }),
  getMpvLog: (tail = 400) => invoke('mpv_get_log', { tail }),
  setMpvVerboseLogging: (enabled: boolean) => invoke('mpv_set_verbose_logging', { enabled }),
  setSubtitleDelay: (value: number) => invoke('mpv_set_property', { name: 'sub-delay', value }),
  setSubtitleScale: (value: number) => invoke('mpv_set_property', { name: 'sub-scale', value }),
  setSubtitleColor: (value: string) => invoke('mpv_set_property', { name: 'sub-color', value }),
  setSubtitleBorderColor: (value: string) => invoke('mpv_set_property', { name: 'sub-border-color', value }),
  setSubtitleBorderStyle: (value: string) => invoke('mpv_set_property', { name: 'sub-border-style', value }),
  toggleFullscreen,
  setFullscreen,

  // Pop-out player
  popoutOpen: (url: string, alwaysOnTop = false, customParams = '') =>
    invoke('popout_open', { url, alwaysOnTop, customParams }),
  popoutLoad: (url: string) => invoke('popout_load', { url }),
  popoutStop: () => invoke('popout_stop'),
  popoutClose: () => invoke('popout_close'),
  popoutSetProperty: (property: string, value: unknown) => invoke('popout_set_property', { property, value }),
  popoutSetAlwaysOnTop: (onTop: boolean) => invoke('popout_set_always_on_top', { onTop }),
  popoutIsRunning: () => invoke<boolean>('popout_is_running'),
  popoutTogglePause: () => invoke('popout_toggle_pause'),
  popoutToggleFullscreen: () => invoke('popout_toggle_fullscreen'),
  popoutSeek: (seconds: number) => invoke('popout_seek', { seconds }),
  popoutGetParamsDebug: () => invoke('popout_get_params_debug'),

  // External players and diagnostics
  openExternalPlayer: (playerPath: string, url: string) => invoke('spawn_external_player', { playerPath, url }),
  openExternalPlayerWithArgs: (playerPath: string, args: string[]) =>
    invoke('spawn_external_player_with_args', { playerPath, args }),
  openExternalPlayerReuse: (playerPath: string, url: string) =>
    invoke('spawn_external_player_reuse', { playerPath, url }),
  killExternalPlayer: () => invoke('kill_external_player'),
  getSupportBundle: (maxLines = 1200) => invoke('get_support_bundle', { maxLines }),

  // Main window
  minimize: () => windowCommand('minimize'),
  async toggleMaximize(): Promise<void> {
    await windowCommand((await windowCommand<boolean>('is_maximized')) ? 'unmaximize' : 'maximize');
  },
  close: () => windowCommand('close'),
  startDragging: () => windowCommand('start_dragging'),
  isFullscreen: () => windowCommand<boolean>('is_fullscreen'),
  isMaximized: () => windowCommand<boolean>('is_maximized'),
  // Keeping a separate video window glued to the main one is needed on macOS
  // only; this build never runs there.
  syncWindow: () => Promise.resolve(),
  initWindowSync: () => Promise.resolve(),
  stopWindowSync: () => undefined,

  relaunchApp: () => invoke('plugin:process|restart', {}),
  debouncedUpdateSettings,
  flushDebouncedSettings,
  registerOnAppClose,
  unregisterOnAppClose,
  initAppCloseListener,
};
