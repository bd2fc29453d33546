// The main player's controls while something plays: stop (writing the
// position first), seek, pause and resume, volume.
import { useCallback, type ChangeEvent } from 'react';
import { updatePlayingStream } from '../dvr';
import { logWarn } from '../common/logger';
import { Bridge } from './Bridge';
import { ignore, SEEKING_MARK_MS, type PlaybackCore } from './usePlaybackCore';
import { keepsNoProgress, writeProgress } from './vodProgress';

export function usePlayerControls(core: PlaybackCore) {
  const {
    mpvRef, setCurrentChannel, setVodInfo, setVodLoadingInfo, setLoadingState, setCatchupInfo, setRequested, again,
    userPausedRef, ahead, claim, generation, pendingSeek, seekHappened, latest, clearPendingSeeks,
  } = core;

  const handleStop = useCallback(async () => {
    const m = mpvRef.current;
    const { vodInfo: item, position, duration } = latest.current;
    const seeking = pendingSeek.current !== null;
    // The player's controls and the item go at once; the position is written and the player stopped after.
    m.suppressStatusUpdates(0);
    ahead.current = null;
    claim();
    clearPendingSeeks();
    generation.current.next();
    m.setPlaying(false);
    setCurrentChannel(null);
    setVodInfo(null);
    setVodLoadingInfo(null);
    setCatchupInfo(null);
    setRequested(null);
    again.current = null;
    m.setError(null);
    setLoadingState('idle');
    userPausedRef.current = false;
    if (!seeking && item !== null && position > 0 && duration > 0 && !keepsNoProgress(item)) {
      await writeProgress(item, position, duration).catch((e: unknown) => logWarn('[Playback] Saving progress failed:', String(e)));
    }
    await Bridge.stop().catch(ignore);
    void updatePlayingStream(null, null, null, null, false);
  }, [claim, clearPendingSeeks]);

  const handleSeek = useCallback((seconds: number) => {
    const m = mpvRef.current;
    m.seekingRef.current = true;
    seekHappened.current = true;
    m.setPosition(seconds);
    Bridge.seek(seconds).catch(ignore);
    setTimeout(() => (m.seekingRef.current = false), SEEKING_MARK_MS);
  }, []);

  const handleTogglePlay = useCallback(() => {
    if (latest.current.playing) {
      userPausedRef.current = true;
      Bridge.pause().catch(ignore);
    } else {
      userPausedRef.current = false;
      Bridge.resume().catch(ignore);
    }
  }, []);

  const handleVolumeChange = useCallback((event: ChangeEvent<HTMLInputElement>) => {
    const volume = Number.parseInt(event.target.value, 10);
    if (!Number.isFinite(volume)) return;
    mpvRef.current.setVolume(volume);
    Bridge.setVolume(volume).catch(ignore);
  }, []);

  return { handleStop, handleSeek, handleTogglePlay, handleVolumeChange };
}
