// Getting playback back on its feet: the item that failed asked for again as
// it was first, a resume or catch-up position sought once the stream knows
// its length (retried while the player is not ready for it), and the stop
// on purpose when the channel moves to the pop-out player, which must not
// count as a stream that died.
import { useCallback, useEffect } from 'react';
import { logInfo, logWarn } from '../common/logger';
import { useAppEvents } from '../common/pageEvents';
import { Bridge } from './Bridge';
import type { PlaybackCore } from './usePlaybackCore';

const SEEK_RETRY_MS = 500;
const SEEK_ATTEMPTS = 15;

export function usePlaybackRecovery(core: PlaybackCore) {
  const { mpv, mpvRef, setLoadingState, again, pendingSeek, seekRetry, latest, clearPendingSeeks } = core;

  /** The item that failed (or loads), asked for again as it was first. */
  const handleRetry = useCallback(() => {
    const repeat = again.current;
    if (repeat !== null) void repeat();
  }, []);

  // A pending seek waits until the stream knows its length and runs.
  useEffect(() => {
    const pending = pendingSeek.current;
    if (pending === null || seekRetry.current !== null || !(mpv.duration > 0) || mpv.coreIdle) return;
    const target = typeof pending.at === 'number' ? pending.at : pending.at(mpv.duration);
    if (!(target > 0)) {
      pendingSeek.current = null;
      return;
    }
    mpv.setPosition(target);
    logInfo(`[usePlayback] Seeking ${pending.label} to position: ${target} seconds`);
    const attempt = (n: number) => {
      const { playing, vodInfo: item, catchupInfo: catchup } = latest.current;
      if (!playing && pendingSeek.current === null && item === null && catchup === null) {
        logInfo(`[Playback] Aborting seek retry for ${pending.label}: player is no longer active`);
        seekRetry.current = null;
        return;
      }
      Bridge.seek(target).then(
        () => {
          logInfo(`[Playback] Seek for ${pending.label} succeeded at ${target}s (attempt ${n})`);
          pendingSeek.current = null;
          seekRetry.current = null;
        },
        (error: unknown) => {
          if (n >= SEEK_ATTEMPTS) {
            logWarn(`[Playback] Seek for ${pending.label} failed after ${SEEK_ATTEMPTS} attempts:`, String(error));
            pendingSeek.current = null;
            seekRetry.current = null;
            return;
          }
          logWarn(`[Playback] Seek for ${pending.label} failed (attempt ${n}): ${String(error)}. Retrying in 500ms...`);
          seekRetry.current = setTimeout(() => attempt(n + 1), SEEK_RETRY_MS);
        },
      );
    };
    seekRetry.current = setTimeout(() => attempt(1), 0);
  }, [mpv.duration, mpv.coreIdle, mpv]);

  useEffect(() => () => clearPendingSeeks(), [clearPendingSeeks]);

  // The main channel moving to the pop-out player stops this one on purpose.
  useAppEvents({
    'zelmo:intentional-stop': () => {
      logInfo('[Playback] Received intentional-stop signal — suppressing next stream-death retry');
      mpvRef.current.setPlaying(false);
      setLoadingState('idle');
    },
  });

  return { handleRetry };
}
