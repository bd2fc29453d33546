// `Bridge`: the one module through which the interface reaches the player, the
// pop-out player, external players and the main window. The desktop commands
// themselves are the bridge's (`desktopCommands`); the members here add what
// the player decides around them: a cast receiver gets the controls while it
// plays, the volume is remembered for the next start, the user's subtitle
// choice is kept, and subtitle, sound and picture settings become property
// writes. Player commands are not queued: they reach the desktop in call order
// and may finish in any order.
import { invoke } from '../bridge';
import type { Done, Failure } from '../bridge/windowObjects';
import { desktopCommands, setPropertyQuietly } from '../bridge/windowObjects/desktopCommands';
import { failureText } from '../bridge/windowObjects/failureText';
import { applyAspectRatio, applyAudioSettings, applyHdrSettings, buildAudioFilterString, getAspectRatioLabel } from './audioAndPicture';
import { castLoad, castOrPlayer, getCastMetadata, getIsCasting, rewriteTsToM3u8, setCastMetadata, setIsCasting } from './casting';
import { rememberVolume, startVolume } from './rememberedVolume';
import {
  alignment, applySubtitleStyle, BASE_SUBTITLE_SIZE, rememberSubtitleIntent, resolveSubAssOverride,
  subtitleColorFractions, subtitleMode, subtitleScale,
} from './subtitleProperties';

export const Bridge = {
  ...desktopCommands,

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

  // Cast state
  setIsCasting,
  getIsCasting,
  setCastMetadata,
  getCastMetadata,

  rewriteTsToM3u8,
  resolveSubAssOverride,
};
