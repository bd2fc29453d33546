// Feeds the Discord presence with what the main player has loaded.
import { useCurrentProgram } from '../epg';
import { useNowPlayingPresence } from '../discord';
import { isVodChannel } from './nowPlayingRules';
import { nowPlayingPresenceInput } from './presenceRecord';
import type { usePlayback } from './usePlayback';

export function usePlaybackPresence(playback: ReturnType<typeof usePlayback>): void {
  const channel = playback.currentChannel;
  const live = channel !== null && !isVodChannel(channel) && playback.vodInfo === null;
  const programme = useCurrentProgram(live && playback.catchupInfo === null ? channel.stream_id : null);
  // A title counts as loaded from its request on while nothing failed; paused
  // is the player's own state, so "Show while paused" can act on it.
  const loaded = channel !== null && playback.error === null;
  useNowPlayingPresence(
    nowPlayingPresenceInput({
      loaded,
      paused: !playback.playing,
      vodInfo: playback.vodInfo,
      channelName: live || playback.catchupInfo !== null ? (channel?.name ?? null) : null,
      catchup: playback.catchupInfo,
      programme,
      position: playback.position,
      duration: playback.duration,
    }),
  );
}
