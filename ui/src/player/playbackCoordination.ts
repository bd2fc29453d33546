// The layer above the orchestration that the shell's inputs call: where a
// channel or item plays, what next and previous mean, and what happens when
// an item ends.
import { useCallback, useRef } from 'react';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { getFailoverPrimary } from '../failover';
import { addToRecentChannels, type Channel, neighbourChannel, stepList } from '../live';
import { launchExternalPlayer } from './externalPlayer';
import { resolvePlayUrl } from '../sources';
import { mediaIdOf, splitEpisodeMediaId } from './playbackRules';
import type { Playback, VodRequest } from './usePlayback';
import type { EndFilePayload } from './useMpvState';
import { recordItemEpisodeWatch } from './watchProgress';
import { keepsNoProgress, writeProgress } from './vodProgress';
import { finishQueueItem, playQueueIndex, stepQueue, type PlaylistPlayInfo } from '../vodPlaylists';

export type PlayMode = 'embedded' | 'popout' | 'external';

/** What the coordination hands to the pop-out: a channel or an item to show there. */
export interface PopoutTarget {
  swapChannel(channel: Channel): Promise<void>;
  swapVod(item: VodRequest): Promise<void>;
}

export interface ChannelPlayOptions {
  mode?: PlayMode;
}

/** The same item ending again within this time is one end, not two. */
export const REPEATED_END_MS = 10_000;

/**
 * Whether an item ended rather than was left: its last position within 5 s
 * of the end, at 90 percent or more, or (for the player's end-of-file report
 * only) at 1 s or less.
 */
export function itemEnded(position: number, duration: number, endOfFile: boolean): boolean {
  if (!(duration > 0)) return false;
  return position >= duration - 5 || position / duration >= 0.9 || (endOfFile && position <= 1);
}

export function usePlaybackCoordination(playback: Playback, popout?: PopoutTarget) {
  const sequence = useRef(0);
  const lastEnd = useRef<{ key: string; at: number } | null>(null);
  const latest = useRef(playback);
  latest.current = playback;
  const popoutRef = useRef(popout);
  popoutRef.current = popout;

  const routeChannelPlay = useCallback(
    async (channel: Channel, options?: ChannelPlayOptions, skipPrimary = false): Promise<void> => {
      const mine = ++sequence.current;
      let target = channel;
      if (options === undefined && !skipPrimary && useSettingsStore.getState().failoverAlwaysPlayPrimary === true) {
        const primary = await getFailoverPrimary(channel.stream_id).catch(() => null);
        if (sequence.current !== mine) return;
        if (primary !== null) target = primary;
      }
      if (options?.mode === 'external') {
        const resolved = await resolvePlayUrl(target.source_id, target.direct_url).catch(() => null);
        if (resolved === null || sequence.current !== mine) return;
        await launchExternalPlayer(resolved.url, { vod: false });
        addToRecentChannels(target);
        return;
      }
      // A request's own mode wins; else the live mode the guide's button keeps.
      const mode = options?.mode ?? (useSettingsStore.getState().popoutMode === 'popout' ? 'popout' : undefined);
      if (mode === 'popout' && popoutRef.current !== undefined) {
        await popoutRef.current.swapChannel(target);
        addToRecentChannels(target);
        return;
      }
      await latest.current.handlePlayChannel(target, false, true);
    },
    [],
  );

  const routeVodPlay = useCallback(async (item: VodRequest, onStarted?: () => void, mode?: PlayMode): Promise<void> => {
    // A request that names no mode plays where the user's default for on-demand titles says.
    const chosen = mode ?? item.preferredMode ?? useSettingsStore.getState().vodPlayerMode;
    if (chosen === 'external') {
      const resolved = await resolvePlayUrl(item.source_id, item.url).catch(() => null);
      if (resolved !== null) await launchExternalPlayer(resolved.url, { vod: true });
      return;
    }
    if (chosen === 'popout' && popoutRef.current !== undefined) {
      await popoutRef.current.swapVod(item);
      return;
    }
    await latest.current.handlePlayVod(item, onStarted);
  }, []);

  // Playlist items that follow one another play in the main player, where the first ended.
  const playQueued = useCallback((info: PlaylistPlayInfo) => routeVodPlay(info, undefined, 'embedded'), [routeVodPlay]);

  /** Next (1) or previous (-1) live channel of the playing channel's list, wrapping at both ends. */
  const stepPlayback = useCallback(async (direction: 1 | -1, shown: readonly Channel[] | null = null): Promise<void> => {
    const channel = latest.current.currentChannel;
    if (channel === null || latest.current.vodInfo !== null || channel.stream_id === 'vod') return;
    const { channels } = await stepList(channel, shown).catch(() => ({ channels: [] as Channel[] }));
    const next = neighbourChannel(channels, channel.stream_id, direction);
    if (next !== null && next.stream_id !== channel.stream_id) await latest.current.handlePlayChannel(next, false, true);
  }, []);

  /**
   * The player's end-of-file report: an on-demand episode that ended is
   * written as complete, a movie at its end, and the playing playlist moves
   * on to its next item.
   */
  const onEndFile = useCallback(async (payload: EndFilePayload): Promise<void> => {
    const item = latest.current.vodInfo;
    if (item === null || latest.current.userPausedRef.current) return;
    const position = Number(payload.position ?? 0);
    const duration = Number(payload.duration ?? 0);
    if (!itemEnded(position, duration, true)) return;
    const key = mediaIdOf(item) ?? item.url;
    const now = Date.now();
    if (lastEnd.current !== null && lastEnd.current.key === key && now - lastEnd.current.at < REPEATED_END_MS) return;
    lastEnd.current = { key, at: now };
    const episode = item.type === 'series' && item.mediaId ? splitEpisodeMediaId(item.mediaId) : null;
    if (episode !== null) {
      await recordItemEpisodeWatch(item, episode, duration, duration).catch(() => undefined);
    } else if (!keepsNoProgress(item) && item.type !== 'recording') {
      // A movie that ended keeps its end as its place, so it counts as watched and offers no resume.
      await writeProgress(item, position, duration).catch(() => undefined);
    }
    const next = await finishQueueItem(item, position, duration);
    if (next !== null) await playQueued(next);
  }, [playQueued]);

  /** Previous (-1) or next (1) item of the playing playlist. */
  const stepPlaylist = useCallback(async (direction: 1 | -1): Promise<void> => {
    const next = await stepQueue(direction);
    if (next !== null) await playQueued(next);
  }, [playQueued]);
  /** The playlist item at `index` of the queue, chosen in the queue dialog. */
  const playQueueItem = useCallback(async (index: number): Promise<void> => {
    const next = await playQueueIndex(index);
    if (next !== null) await playQueued(next);
  }, [playQueued]);

  return { routeChannelPlay, routeVodPlay, stepPlayback, onEndFile, stepPlaylist, playQueueItem };
}
