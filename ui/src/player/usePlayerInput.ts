// The main player's answers to the inputs that reach it through page events:
// the controllers' and the phone remote's rows, the keyboard shortcuts and the
// wheel over the video (the shell sends those as the same rows). Play and
// pause and the channel steps are the host's own.
import { useAppEvents } from '../common/pageEvents';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { getChannel, getRecentChannels } from '../live';
import { Bridge } from './Bridge';
import { clampVolume, maxVolumeOf, seekTarget } from './inputRules';
import type { Playback } from './usePlayback';

/** Page event of the stream statistics' shortcut. */
export const TOGGLE_STATS_EVENT = 'zelmo:toggle-stats';
/** Page event asking to play again the channel played last. */
export const REPLAY_LAST_STREAM_EVENT = 'zelmo:replay-last-stream';
/** Page event of the controllers' subtitle row and the subtitle shortcut: the subtitle search of an on-demand title or recording, the track dialog of a live channel. */
export const OPEN_SUBTITLE_PICKER_EVENT = 'zelmo:gamepad-open-subtitles';
/** Page event of the audio shortcut: the audio track picker of what plays. */
export const OPEN_AUDIO_PICKER_EVENT = 'zelmo:open-audio-tracks';

export interface PlayerInputHandlers {
  /** Plays a library channel as a channel change plays it. */
  playChannel(channel: NonNullable<Playback['currentChannel']>): void;
}

type InputPlayback = Pick<Playback, 'position' | 'duration' | 'volume' | 'currentChannel' | 'handleSeek' | 'setVolume' | 'handleToggleFullscreen' | 'handleToggleMute' | 'handleToggleStats'>;

export function usePlayerInput(playback: InputPlayback, handlers: PlayerInputHandlers): void {
  const maxVolume = maxVolumeOf(useSettingsStore((s) => s.subtitleSettings));
  // Sent only when it changes: at the maximum a step up asks the player nothing.
  const setVolumeTo = (wanted: number) => {
    if (!Number.isFinite(wanted)) return;
    const volume = clampVolume(wanted, maxVolume);
    if (volume === playback.volume) return;
    playback.setVolume(volume);
    Bridge.setVolume(volume).catch(() => undefined);
  };
  useAppEvents({
    'zelmo:gamepad-seek': (detail) => {
      const delta = Number((detail as { delta?: unknown } | null)?.delta);
      if (Number.isFinite(delta) && delta !== 0) playback.handleSeek(seekTarget(playback.position, playback.duration, delta));
    },
    'zelmo:gamepad-toggle-fullscreen': () => void playback.handleToggleFullscreen(),
    'zelmo:gamepad-toggle-mute': () => void playback.handleToggleMute(),
    'zelmo:gamepad-volume-step': (detail) => setVolumeTo(playback.volume + Number((detail as { delta?: unknown } | null)?.delta)),
    'zelmo:gamepad-set-volume': (detail) => setVolumeTo(Number((detail as { volume?: unknown } | null)?.volume)),
    [TOGGLE_STATS_EVENT]: () => void playback.handleToggleStats(),
    [REPLAY_LAST_STREAM_EVENT]: () => {
      const channel = playback.currentChannel;
      if (channel !== null) return handlers.playChannel(channel);
      const last = getRecentChannels()[0];
      if (last !== undefined) void getChannel(last.streamId).then((found) => (found === null ? undefined : handlers.playChannel(found)));
    },
  });
}
