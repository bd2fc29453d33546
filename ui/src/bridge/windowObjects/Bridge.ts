// `Bridge`: the one module through which the interface reaches the player, the
// pop-out player, external players and the main window. Player commands are
// not queued: they reach the desktop in call order and may finish in any order.
import { invoke } from '../index';
import { initAppCloseListener, registerOnAppClose, unregisterOnAppClose } from './appClose';
import { applyAspectRatio, applyAudioSettings, applyHdrSettings, buildAudioFilterString, getAspectRatioLabel } from './audio';
import { castLoad, castOrPlayer, getCastMetadata, getIsCasting, rewriteTsToM3u8, setCastMetadata, setIsCasting } from './cast';
import { failureText } from './failureText';
import { setFullscreen, toggleFullscreen, windowCommand } from './fullscreen';
import { debouncedUpdateSettings, flushDebouncedSettings } from './settingsAccess';
import {
  alignment, applySubtitleStyle, BASE_SUBTITLE_SIZE, rememberSubtitleIntent, resolveSubAssOverride, setPropertyQuietly,
  subtitleColorFractions, subtitleMode, subtitleScale,
} from './subtitles';
import type { Done, Failure } from './types';
import { rememberVolume, startVolume } from './volume';

export const Bridge = {
  // Player
  async initMpv(timeshiftEnabled: boolean, cacheBytes: number): Promise<unknown> {
    const args: string[] = [];
    if (timeshiftEnabled === true && typeof cacheBytes === 'number' && cacheBytes > 0) {
      args.push('--cache=yes', `--demuxer-max-back-bytes=${cacheBytes}`);
    }
    const volume = startVolume();
    if (volume !== null) args.push(`--volume=${volume}`);
    return invoke('init_mpv', { args });
  },
  /** Loads the address; a user agent given is set by the same call, before the player opens it. */
  async loadVideo(url: string, userAgent?: string): Promise<Done | Failure> {
    if (getIsCasting()) return castLoad(url, userAgent);
    try {
      await invoke('mpv_load', userAgent ? { url, userAgent } : { url });
      return { success: true };
    } catch (error) {
      return { success: false, error: failureText(error, 'player:unknownError', 'Unknown error') };
    }
  },
  play: () => castOrPlayer('cast_play', undefined, 'mpv_play'),
  pause: () => castOrPlayer('cast_pause', undefined, 'mpv_pause'),
  resume: () => castOrPlayer('cast_play', undefined, 'mpv_resume'),
  stop: () => castOrPlayer('cast_pause', undefined, 'mpv_stop'),
  seek: (seconds: number | string) =>
    castOrPlayer('cast_seek', { seconds: Number(seconds) }, 'mpv_seek', { seconds: Number(seconds) }),
  toggleMute: () => castOrPlayer('cast_toggle_mute', undefined, 'mpv_toggle_mute'),
  setVolume(volume: number | string): Promise<unknown> {
    rememberVolume(volume);
    return castOrPlayer('cast_set_volume', { level: Number(volume) / 100 }, 'mpv_set_volume', {
      volume: Number(volume),
    });
  },
  setProperty(name: string, value: unknown): Promise<unknown> {
    if (name === 'volume' && Number.isFinite(Number(value)) && value !== '' && value !== null) rememberVolume(value);
    return invoke('mpv_set_property', { name, value });
  },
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

  // Subtitles
  cycleSubtitle(): Promise<unknown> {
    rememberSubtitleIntent(null);
    return invoke('mpv_cycle_sub');
  },
  async setSubtitleTrack(id: number, options: { userInitiated?: boolean } = {}): Promise<unknown> {
    if (options.userInitiated === true) rememberSubtitleIntent(id);
    const answer = await invoke('mpv_set_subtitle', { id });
    if (id <= 0) {
      await setPropertyQuietly('sub-visibility', false);
      return answer;
    }
    await setPropertyQuietly('sub-visibility', true);
    await applySubtitleStyle();
    return answer;
  },
  setSubtitleDelay: (value: number) => invoke('mpv_set_property', { name: 'sub-delay', value }),
  setSubtitleScale: (value: number) => invoke('mpv_set_property', { name: 'sub-scale', value }),
  setSubtitleColor: (value: string) => invoke('mpv_set_property', { name: 'sub-color', value }),
  setSubtitleBorderColor: (value: string) => invoke('mpv_set_property', { name: 'sub-border-color', value }),
  setSubtitleBorderStyle: (value: string) => invoke('mpv_set_property', { name: 'sub-border-style', value }),
  // The opacity travels with the background colour.
  setSubtitleBackOpacity: (_opacity?: number) => Promise.resolve(),
  async setSubtitleSize(size: number): Promise<void> {
    const mode = subtitleMode();
    await setPropertyQuietly('sub-font-size', size);
    await setPropertyQuietly('sub-scale', subtitleScale(size || BASE_SUBTITLE_SIZE, mode));
    await setPropertyQuietly('sub-ass-override', mode);
    await setPropertyQuietly('sub-ass-scale-with-window', true);
  },
  setSubAssOverride: (value: string) =>
    invoke('mpv_set_property', { name: 'sub-ass-override', value: resolveSubAssOverride(value) }),
  async setSubtitlePos(position: number): Promise<void> {
    await setPropertyQuietly('sub-ass-override', subtitleMode());
    await setPropertyQuietly('sub-pos', position);
  },
  async setSubtitleAlign(align: string): Promise<void> {
    await setPropertyQuietly('sub-ass-override', subtitleMode());
    await setPropertyQuietly('sub-align-x', alignment(align));
  },
  setSubtitleBackColor: (hex: string, opacity = 100) =>
    invoke('mpv_set_property', { name: 'sub-back-color', value: subtitleColorFractions(hex, opacity / 100) }),
  buildAudioFilterString,
  applyAudioSettings,
  applyHdrSettings,
  applyAspectRatio,
  getAspectRatioLabel,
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

  // Cast state
  setIsCasting,
  getIsCasting,
  setCastMetadata,
  getCastMetadata,

  relaunchApp: () => invoke('plugin:process|restart', {}),
  rewriteTsToM3u8,
  resolveSubAssOverride,
  debouncedUpdateSettings,
  flushDebouncedSettings,
  registerOnAppClose,
  unregisterOnAppClose,
  initAppCloseListener,
};
