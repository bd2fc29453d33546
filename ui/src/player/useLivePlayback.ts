// Live channels in the main player: a channel's start (its failover primary
// first when the settings ask so, the recent list, the resolved link and its
// alternatives, the channel's saved audio delay), and the load asked ahead of
// a channel's record when a list click already names its link.
import { useCallback } from 'react';
import i18next from 'i18next';
import { updatePlayingStream } from '../dvr';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { logInfo, logWarn } from '../common/logger';
import { Bridge } from './Bridge';
import { getIsCasting, setCastMetadata } from './casting';
import { getFailoverPrimary } from '../failover';
import { addToRecentChannels, type Channel } from '../live';
import { captureAndSaveMetadata } from '../probe';
import { loadWithFallback } from './loadWithFallback';
import { type ResolvedPlayUrl, resolvePlayUrl, resolvePlayUrlAtOnce } from '../sources';
import { isLocalNetworkUrl, isYouTubeUrl } from './predicates';
import { applySubtitleStyle } from './subtitleStyle';
import { ignore, mappedError, STATUS_SUPPRESSION_MS, type Ahead, type PlaybackCore } from './usePlaybackCore';

/** Whether the HTTP errors of a channel's start are held back: sources known to send spurious ones. */
function spuriousHttpErrors(resolved: ResolvedPlayUrl, directUrl: string): boolean {
  return resolved.sourceType === 'stalker' || isLocalNetworkUrl(resolved.url) || isYouTubeUrl(resolved.url) || isYouTubeUrl(directUrl);
}

export function useLivePlayback(
  core: PlaybackCore,
  notifyMainLoaded?: (name: string, url: string, sourceName: string | null) => void,
) {
  const {
    mpvRef, setCurrentChannel, setChannelLoading, userPausedRef, player, ahead, claim, generation, ask,
    leaveForChannel,
  } = core;

  /**
   * Asks the player for a channel's stream before its record is read (a
   * click in a list names the channel's source and link): the start of the
   * same channel that follows adopts the load instead of asking again. False
   * when the link does not resolve at once, a primary of its failover group
   * may play instead, or a cast receiver plays.
   */
  const loadChannelAhead = useCallback(
    (streamId: string, sourceId: string, url: string): boolean => {
      if (getIsCasting() || useSettingsStore.getState().failoverAlwaysPlayPrimary === true) return false;
      const known = resolvePlayUrlAtOnce(sourceId, url);
      if (known === null) return false;
      const answer = player.current.load(known.url, known.userAgent);
      claim();
      const m = mpvRef.current;
      const left = leaveForChannel();
      m.setError(null);
      m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
      m.setIgnoreHttpErrors(spuriousHttpErrors(known, url));
      ahead.current = { streamId, url: known.url, userAgent: known.userAgent, answer, ...left };
      return true;
    },
    [claim, leaveForChannel],
  );

  /** The load asked ahead for this channel, taken; null when there is none or another was asked since. */
  const takeAhead = useCallback((channel: Channel): Ahead | null => {
    const early = ahead.current;
    ahead.current = null;
    if (early === null || early.streamId !== channel.stream_id || !generation.current.isCurrent(early.generation)) return null;
    const known = resolvePlayUrlAtOnce(channel.source_id, channel.direct_url);
    return known !== null && known.url === early.url && known.userAgent === early.userAgent ? early : null;
  }, []);

  const handleLoadStream = useCallback(
    async (channel: Channel, early: Ahead | null = null): Promise<boolean> => {
      const m = mpvRef.current;
      const mine = generation.current.now();
      const settings = useSettingsStore.getState();
      userPausedRef.current = false;
      logInfo('[Playback] Loading channel:', channel.name);
      logInfo('[Playback] Raw URL:', channel.direct_url);
      // The load is the first thing asked of the desktop: a channel of a
      // source already read resolves without waiting and the player gets it
      // before the screen, the history or the library are touched.
      if (getIsCasting()) setCastMetadata(channel.name, 'Live TV');
      const known = resolvePlayUrlAtOnce(channel.source_id, channel.direct_url);
      if (early === null) ahead.current = null;
      let wanted = claim();
      let loading =
        known === null ? null : loadWithFallback(player.current, known.url, true, known.userAgent, { asked: early?.answer, wanted });
      setCurrentChannel(channel);
      ask({ name: channel.name, logo: channel.stream_icon || null }, () => handleLoadStream(channel), early === null);
      if (early === null) {
        m.setError(null);
        m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
        if (known !== null) m.setIgnoreHttpErrors(spuriousHttpErrors(known, channel.direct_url));
      }
      setChannelLoading(true);
      if (settings.showLoadingScreen === true) {
        // A load replaces what plays; only a wait for the portal leaves the old channel to stop first.
        if (loading === null) await Bridge.stop().catch(ignore);
        m.setPlaying(false);
        m.setPosition(0);
      }
      try {
        let resolved: ResolvedPlayUrl;
        try {
          // The source read afresh; one changed since it was last read is loaded again as it is now.
          resolved = await resolvePlayUrl(channel.source_id, channel.direct_url);
        } catch (error) {
          if (known === null) {
            logWarn('Stalker resolution failed:', String(error));
            m.setError(i18next.t('player:failedToResolveStalkerLink'));
            return false;
          }
          resolved = known;
        }
        if (known !== null && (resolved.url !== known.url || resolved.userAgent !== known.userAgent)) {
          // Another request since then owns the player: this one is not loaded over it.
          if (!generation.current.isCurrent(mine)) return false;
          wanted = claim();
          loading = null;
        }
        logInfo('[Playback] Resolved URL:', resolved.url);
        logInfo('[Playback] User-Agent:', resolved.userAgent ?? '(default)');
        logInfo('[Playback] Source:', resolved.sourceName ?? '');
        m.setIgnoreHttpErrors(spuriousHttpErrors(resolved, channel.direct_url));
        const result = await (loading ?? loadWithFallback(player.current, resolved.url, true, resolved.userAgent, { wanted }));
        if (result.superseded === true) return false;
        // The desktop counts the channel that plays against its source's connections when recordings are planned.
        void updatePlayingStream(channel.source_id, channel.stream_id, channel.name, result.url, result.success);
        if (!result.success) {
          m.setIgnoreHttpErrors(false);
          m.setError(mappedError(result.error, 'player:failedToLoadStream'));
          return false;
        }
        if (result.url !== channel.direct_url) setCurrentChannel({ ...channel, direct_url: result.url });
        m.setPlaying(true);
        if (!getIsCasting()) Bridge.play().catch(ignore);
        const key = `${channel.source_id}_${channel.stream_id}`;
        const delay = Number((settings.channelAudioDelays as Record<string, number> | undefined)?.[key] ?? 0);
        if (Number.isFinite(delay) && delay !== 0) {
          logInfo(`[Playback] Restoring saved audio delay of ${delay}s for channel ${key}`);
          Bridge.setProperty('audio-delay', delay).catch((e: unknown) =>
            logWarn('Failed to restore audio-delay property:', String(e)),
          );
        }
        void applySubtitleStyle();
        notifyMainLoaded?.(channel.name, result.url, resolved.sourceName ?? null);
        // The picture's facts become the channel's badge; a later start stops the asking.
        if (!getIsCasting()) void captureAndSaveMetadata(channel.stream_id, channel.source_id, wanted);
        return true;
      } finally {
        setChannelLoading(false);
      }
    },
    [ask, claim, notifyMainLoaded],
  );

  const handlePlayChannel = useCallback(
    async (channel: Channel, keepEstablished = false, skipPrimaryRedirect = false): Promise<boolean> => {
      const early = takeAhead(channel);
      const { saving, generation: mine } = early ?? leaveForChannel();
      let target = channel;
      if (early === null && !keepEstablished && !skipPrimaryRedirect && useSettingsStore.getState().failoverAlwaysPlayPrimary === true) {
        const primary = await getFailoverPrimary(channel.stream_id).catch(() => null);
        if (primary !== null) target = primary;
      }
      if (!generation.current.isCurrent(mine)) {
        await saving;
        return false;
      }
      const loading = handleLoadStream(target, early);
      if (!keepEstablished) addToRecentChannels(target);
      try {
        return await loading;
      } finally {
        await saving;
      }
    },
    [handleLoadStream, leaveForChannel, takeAhead],
  );

  /**
   * Forgets the load asked ahead for a channel whose record is gone; true
   * when there was one, whose stream then plays without a start of its own.
   */
  const dropAhead = useCallback((streamId: string): boolean => {
    if (ahead.current?.streamId !== streamId) return false;
    ahead.current = null;
    return true;
  }, []);

  return { handlePlayChannel, handleLoadStream, loadChannelAhead, dropAhead };
}
