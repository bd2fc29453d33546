// Catch-up in the main player: a past programme's window (with the settings'
// padding) resolved to its archive link, and a seek inside it, which starts
// the window again at the new offset.
import { useCallback } from 'react';
import i18next from 'i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { logWarn } from '../common/logger';
import { resolveChannelCatchup } from '../sources';
import type { Channel } from '../live';
import { loadWithFallback } from './loadWithFallback';
import { catchupSeekTarget, catchupWindow } from './playbackRules';
import { isLocalNetworkUrl } from './predicates';
import { mappedError, SEEKING_MARK_MS, STATUS_SUPPRESSION_MS, type PlaybackCore } from './usePlaybackCore';

export function useCatchupPlayback(core: PlaybackCore) {
  const {
    mpvRef, setCurrentChannel, setVodInfo, setCatchupInfo, player, ahead, claim, pendingSeek, seekHappened, ask,
    clearPendingSeeks, saveProgressOfPrevious,
  } = core;

  const handlePlayCatchup = useCallback(
    async (channel: Channel, programTitle: string, startMs: number, lengthMinutes: number, programDesc?: string) => {
      const m = mpvRef.current;
      const settings = useSettingsStore.getState();
      const window_ = catchupWindow(
        startMs,
        lengthMinutes,
        {
          startPaddingMinutes: Number(settings.catchupStartPadding) || 0,
          endPaddingMinutes: Number(settings.catchupEndPadding) || 0,
          continuePlaying: settings.catchupContinuePlaying === true,
        },
        Date.now(),
      );
      if (pendingSeek.current?.label !== 'catchup') clearPendingSeeks();
      ahead.current = null;
      const wanted = claim();
      await saveProgressOfPrevious();
      m.setError(null);
      ask({ name: channel.name, logo: channel.stream_icon || null }, () =>
        handlePlayCatchup(channel, programTitle, startMs, lengthMinutes, programDesc),
      );
      setVodInfo(null);
      let resolved;
      try {
        resolved = await resolveChannelCatchup(channel, window_.startMs, window_.durationMinutes);
      } catch (error) {
        logWarn('[Catchup] Resolving failed:', String(error));
        m.setError(i18next.t('player:failedToResolveCatchupStream'));
        return false;
      }
      m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
      const local = isLocalNetworkUrl(resolved.url);
      if (local) m.setIgnoreHttpErrors(true);
      const result = await loadWithFallback(player.current, resolved.url, false, resolved.userAgent, { wanted });
      if (result.superseded === true) return false;
      if (!result.success) {
        if (local) m.setIgnoreHttpErrors(false);
        m.setError(mappedError(result.error, 'player:failedToLoadCatchupStream'));
        return false;
      }
      setCurrentChannel(channel);
      setCatchupInfo({
        channelId: channel.stream_id,
        programTitle,
        startTime: window_.startMs,
        duration: window_.durationMinutes,
        programDesc,
      });
      m.setPlaying(true);
      return true;
    },
    [ask, claim, clearPendingSeeks, saveProgressOfPrevious],
  );

  const handleCatchupSeek = useCallback(
    async (
      channel: Channel,
      programTitle: string,
      startMs: number,
      lengthMinutes: number,
      offsetSeconds: number,
      programDesc?: string,
    ) => {
      const m = mpvRef.current;
      m.seekingRef.current = true;
      seekHappened.current = true;
      clearPendingSeeks();
      const padding = Number(useSettingsStore.getState().catchupStartPadding) || 0;
      pendingSeek.current = { label: 'catchup', at: catchupSeekTarget(offsetSeconds, padding) };
      try {
        return await handlePlayCatchup(channel, programTitle, startMs, lengthMinutes, programDesc);
      } finally {
        setTimeout(() => (m.seekingRef.current = false), SEEKING_MARK_MS);
      }
    },
    [clearPendingSeeks, handlePlayCatchup],
  );

  return { handlePlayCatchup, handleCatchupSeek };
}
