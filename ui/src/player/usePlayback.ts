// The one owner of what plays in the main player: it turns a play request (a
// live channel, a catch-up programme, a movie or episode, a recording) into a
// URL and a user agent, drives the player through the bridge, restores
// resume positions and writes watch progress.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import i18next from 'i18next';
import { invoke, isDesktopShell } from '../bridge';
import { Bridge } from './Bridge';
import { getIsCasting, setCastMetadata } from './casting';
import { getDvrRecordingProgress, updateDvrRecordingProgress, updatePlayingStream } from '../dvr/dvrOperations';
import { localizeNativeError } from '../i18n';
import { useSettingsStore } from '../settings/useSettingsStore';
import { logInfo, logWarn } from '../shell/logger';
import { useAppEvents } from '../shell/pageEvents';
import { loadCatchupUrlChunk } from '../sources/catchup';
import type { Source } from '../sources/source';
import { addToRecentChannels, getFailoverPrimary, type Channel } from './channelLibrary';
import { loadWithFallback, type LoadAnswer, type PlayerLoader } from './loadWithFallback';
import { desktopPlayerLoader } from './playerLoader';
import {
  catchupSeekTarget,
  catchupWindow,
  mediaIdOf,
  providerChannelId,
  recordingPlayPath,
  recordingResumesAt,
  RequestGeneration,
  resumesAt,
  splitEpisodeMediaId,
} from './playbackRules';
import { resolvePlayUrl, resolvePlayUrlAtOnce, type ResolvedPlayUrl } from './playUrl';
import type { RequestedItem } from './screenRules';
import { isLocalNetworkUrl, isYouTubeUrl, parseTorrentRef } from './predicates';
import { applySubtitleStyle } from './subtitleStyle';
import type { MpvState } from './useMpvState';
import { listenAll } from './useMpvState';
import {
  getEpisodeProgress,
  getVodWatchProgress,
  recordItemEpisodeWatch,
  recordVodWatch,
  updateVodWatchProgress,
} from './watchProgress';

/** An on-demand item to play, and once playing the item that plays (`vodInfo`). */
export interface VodRequest {
  url: string;
  title?: string;
  type?: string;
  source_id?: string;
  mediaId?: string;
  posterUrl?: string | null;
  seasonNum?: number;
  episodeNum?: number;
  episodeInfo?: string;
  episodeId?: string;
  seriesId?: string;
  recordingStart?: number;
  recordingStatus?: string;
  recordingId?: number;
  [field: string]: unknown;
}

export interface CatchupInfo {
  channelId: string;
  programTitle: string;
  startTime: number;
  duration: number;
  programDesc?: string;
}

export interface Recording {
  id?: number;
  file_path: string;
  status?: string;
  program_title: string;
  actual_start?: number;
}

export type LoadingState = 'idle' | 'loading';

export interface PlaybackOptions {
  mpvListeners: MpvState;
  syncMpvGeometry?: () => void;
  notifyMainLoaded?: (name: string, url: string, sourceName: string | null) => void;
  /** The player the loads go to; the desktop's unless given. */
  loader?: PlayerLoader;
}

export const STATUS_SUPPRESSION_MS = 1500;
export const PROGRESS_SAVE_MS = 30_000;
const SEEK_RETRY_MS = 500;
const SEEK_ATTEMPTS = 15;
const SEEKING_MARK_MS = 200;

interface PendingSeek {
  label: string;
  /** Seconds, or a function of the duration for fractions. */
  at: number | ((duration: number) => number);
}

/** A channel's load asked before its record was read, and the start it began. */
interface Ahead {
  streamId: string;
  url: string;
  userAgent?: string;
  answer: Promise<LoadAnswer>;
  saving: Promise<void>;
  generation: number;
}

const ignore = () => undefined;
// The recorder's event; joined so that it is not read as a translation key.
const DVR_EVENT = ['dvr', 'event'].join(':');

function mappedError(error: string | undefined, key: string): string {
  const mapped = localizeNativeError(error);
  return mapped !== '' ? mapped : i18next.t(key);
}

async function sourceType(sourceId: string | undefined): Promise<string | undefined> {
  if (!sourceId || window.storage === undefined) return undefined;
  return ((await window.storage.getSource(sourceId)).data as Source | undefined)?.type as string | undefined;
}

/** Whether the HTTP errors of a channel's start are held back: sources known to send spurious ones. */
function spuriousHttpErrors(resolved: ResolvedPlayUrl, directUrl: string): boolean {
  return resolved.sourceType === 'stalker' || isLocalNetworkUrl(resolved.url) || isYouTubeUrl(resolved.url) || isYouTubeUrl(directUrl);
}

/** The picture an item shows while it loads: its logo, else its poster. */
function itemPicture(item: VodRequest): string | null {
  if (typeof item.logo === 'string' && item.logo !== '') return item.logo;
  return typeof item.posterUrl === 'string' && item.posterUrl !== '' ? item.posterUrl : null;
}

/** No history for these: they are not the user's library. */
function keepsNoProgress(item: VodRequest): boolean {
  return item.source_id === 'trailer' || item.source_id === 'jellyfin' || isYouTubeUrl(item.url);
}

/** Writes the position of an on-demand item to the library (recordings to their row). */
async function writeProgress(item: VodRequest, position: number, duration: number): Promise<void> {
  const p = Math.floor(position);
  const d = Math.floor(duration);
  if (item.type === 'recording') {
    if (typeof item.recordingId === 'number' && p > 0) await updateDvrRecordingProgress(item.recordingId, p, d);
    return;
  }
  const mediaId = mediaIdOf(item);
  if (mediaId === null || p <= 0) return;
  const type = item.type === 'series' ? 'series' : 'movie';
  const episode = type === 'series' ? splitEpisodeMediaId(mediaId) : null;
  // An episode's position belongs to its series row and its own episode row;
  // a history row under the episode's media id would be a title of its own.
  if (episode === null) await updateVodWatchProgress(mediaId, type, p, d, item.source_id ?? '', item.title ?? '', item.posterUrl);
  else {
    await updateVodWatchProgress(episode.seriesId, 'series', p, d, item.source_id ?? '', item.title ?? '', item.posterUrl);
    await recordItemEpisodeWatch(item, episode, p, d);
  }
}

async function storedResume(item: VodRequest): Promise<number> {
  const mediaId = mediaIdOf(item);
  if (mediaId === null || item.type === 'recording' || keepsNoProgress(item)) return 0;
  const episode = splitEpisodeMediaId(mediaId);
  if (item.type === 'series' && episode !== null) {
    const stored = await getEpisodeProgress(episode.episodeId);
    if (stored !== null && resumesAt(stored.progress_seconds, stored.total_duration)) {
      logInfo('[Playback] Resuming episode from:', stored.progress_seconds);
      return stored.progress_seconds;
    }
  }
  const stored = await getVodWatchProgress(mediaId, item.type === 'series' ? 'series' : 'movie');
  if (stored !== null && resumesAt(stored.progress_seconds, stored.total_duration)) {
    logInfo('[Playback] Resuming VOD at:', stored.progress_seconds);
    return stored.progress_seconds;
  }
  return 0;
}

export function usePlayback({ mpvListeners, syncMpvGeometry, notifyMainLoaded, loader }: PlaybackOptions) {
  const mpv = mpvListeners;
  const [currentChannel, setCurrentChannel] = useState<Channel | null>(null);
  const [vodInfo, setVodInfo] = useState<VodRequest | null>(null);
  const [vodLoadingInfo, setVodLoadingInfo] = useState<VodRequest | null>(null);
  const [loadingState, setLoadingState] = useState<LoadingState>('idle');
  const [catchupInfo, setCatchupInfo] = useState<CatchupInfo | null>(null);
  // The item last asked for, which the player area names while it loads or failed, and how to ask for it again.
  const [requested, setRequested] = useState<RequestedItem | null>(null);
  const again = useRef<(() => Promise<boolean>) | null>(null);
  const userPausedRef = useRef(false);

  const player = useRef<PlayerLoader>(loader ?? desktopPlayerLoader());
  const ahead = useRef<Ahead | null>(null);
  // Every start counts here; a start that is no longer the newest tries no more alternatives.
  const starts = useRef(0);
  const claim = useCallback(() => {
    const mine = ++starts.current;
    return () => starts.current === mine;
  }, []);
  const generation = useRef(new RequestGeneration());
  const pendingSeek = useRef<PendingSeek | null>(null);
  const seekRetry = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seekHappened = useRef(false);
  const latest = useRef({ vodInfo, catchupInfo, position: mpv.position, duration: mpv.duration, playing: mpv.playing });
  latest.current = { vodInfo, catchupInfo, position: mpv.position, duration: mpv.duration, playing: mpv.playing };
  const mpvRef = useRef(mpv);
  mpvRef.current = mpv;

  /**
   * A start is asked for: the player area shows `item` loading until its
   * playback starts. A start whose load was asked ahead keeps what the
   * player reported of it since (`restart` false).
   */
  const ask = useCallback((item: RequestedItem, repeat: () => Promise<boolean>, restart = true) => {
    setRequested(item);
    again.current = repeat;
    if (restart) mpvRef.current.setStarted(false);
  }, []);

  const clearPendingSeeks = useCallback(() => {
    pendingSeek.current = null;
    if (seekRetry.current !== null) clearTimeout(seekRetry.current);
    seekRetry.current = null;
  }, []);

  /** The progress of the on-demand item that plays, written before something else starts. */
  const saveProgressOfPrevious = useCallback(async () => {
    const { vodInfo: item, position, duration } = latest.current;
    if (item === null || item.source_id === 'jellyfin' || item.type === 'recording') return;
    if (!(position > 0 && duration > 0) || keepsNoProgress(item)) return;
    await writeProgress(item, position, duration).catch((e: unknown) => logWarn('[Playback] Saving progress failed:', String(e)));
  }, []);

  /**
   * What every channel start does first: the item that played is left (its
   * position taken now and written while the channel loads) and the request
   * becomes the newest.
   */
  const leaveForChannel = useCallback(() => {
    clearPendingSeeks();
    userPausedRef.current = false;
    const saving = saveProgressOfPrevious();
    setVodInfo(null);
    setCatchupInfo(null);
    return { saving, generation: generation.current.next() };
  }, [clearPendingSeeks, saveProgressOfPrevious]);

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
      if (settings.showLoadingScreen === true) {
        setLoadingState('loading');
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
        return true;
      } finally {
        setLoadingState('idle');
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
      const { extractXtreamStreamId } = await loadCatchupUrlChunk();
      const rawStreamId =
        channel.xtream_stream_id || extractXtreamStreamId(channel.direct_url) || providerChannelId(channel.stream_id, channel.source_id);
      let resolved;
      try {
        resolved = await resolvePlayUrl(channel.source_id, channel.direct_url, {
          rawStreamId,
          startTimeMs: window_.startMs,
          durationMinutes: window_.durationMinutes,
          catchupSource: channel.catchup_source,
          catchupType: channel.catchup_type,
          catchupDays: channel.catchup_days,
          epgChannelId: channel.epg_channel_id || channel.stream_id,
        });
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

  const handlePlayVod = useCallback(
    async (request: VodRequest, onLoaded?: () => void): Promise<boolean> => {
      const m = mpvRef.current;
      ahead.current = null;
      const wanted = claim();
      m.setError(null);
      setCatchupInfo(null);
      clearPendingSeeks();
      setVodLoadingInfo(request);
      ask({ name: request.title ?? '', logo: itemPicture(request) }, () => handlePlayVod(request, onLoaded));
      m.setPosition(0);
      m.setDuration(0);
      userPausedRef.current = false;
      let type: string | undefined;
      let resolved;
      try {
        if (request.source_id !== 'stremio' && request.source_id !== 'trailer') type = await sourceType(request.source_id);
        resolved = await resolvePlayUrl(request.source_id, request.url);
      } catch (error) {
        logWarn('Failed to resolve Source info:', String(error));
        m.setError(i18next.t('common:contextMenu.failedResolveStreamUrl'));
        setVodLoadingInfo(null);
        return false;
      }
      let url = resolved.url;
      const torrent = parseTorrentRef(url);
      if (torrent !== null) {
        if (!isDesktopShell()) {
          m.setError(i18next.t('player:torrentRequiresTorrServer'));
          setVodLoadingInfo(null);
          return false;
        }
        try {
          const prepared = await invoke<{ url: string }>('torrent_engine_prepare', {
            infoHash: torrent.infoHash,
            fileIndex: torrent.fileIndex ?? null,
          });
          url = prepared.url;
        } catch (error) {
          m.setError(`Vantrel engine: ${error instanceof Error ? error.message : String(error)}`);
          setVodLoadingInfo(null);
          return false;
        }
      }
      m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
      m.setIgnoreHttpErrors(
        type === 'stalker' || isLocalNetworkUrl(url) || request.source_id === 'trailer' || isYouTubeUrl(url),
      );
      if (getIsCasting()) setCastMetadata(request.title ?? '', request.type ?? 'VOD');
      const result = await loadWithFallback(player.current, url, false, resolved.userAgent, { wanted });
      if (result.superseded === true) {
        setVodLoadingInfo(null);
        return false;
      }
      if (!result.success) {
        m.setIgnoreHttpErrors(false);
        m.setError(mappedError(result.error, 'player:failedToLoadStream'));
        setVodLoadingInfo(null);
        return false;
      }
      const resume = await storedResume(request).catch(() => 0);
      const mediaId = mediaIdOf(request);
      if (mediaId !== null && request.type !== 'recording' && request.source_id !== 'jellyfin') {
        const episode = request.type === 'series' ? splitEpisodeMediaId(mediaId) : null;
        void recordVodWatch(
          episode?.seriesId ?? mediaId,
          request.type === 'series' ? 'series' : 'movie',
          request.source_id ?? 'unknown',
          request.title ?? 'Unknown',
          request.posterUrl,
          request.seasonNum,
          request.episodeNum,
          request.episodeInfo,
        ).catch(ignore);
      }
      setCurrentChannel({
        stream_id: 'vod',
        name: request.title ?? '',
        stream_icon: '',
        epg_channel_id: '',
        category_ids: null,
        direct_url: result.url,
        source_id: 'vod',
      });
      setVodInfo({ ...request, url: result.url });
      m.setPlaying(true);
      void applySubtitleStyle();
      if (!getIsCasting()) Bridge.play().catch(ignore);
      if (resume > 0) {
        m.setPosition(resume);
        pendingSeek.current = { label: 'database resume', at: resume };
      }
      onLoaded?.();
      return true;
    },
    [ask, claim, clearPendingSeeks],
  );

  const patchVodInfo = useCallback((patch: Partial<VodRequest>, accept?: (info: VodRequest) => boolean) => {
    setVodInfo((info) => {
      if (info === null || (accept !== undefined && !accept(info))) return info;
      const changed = Object.entries(patch).some(([key, value]) => info[key] !== value);
      return changed ? { ...info, ...patch } : info;
    });
  }, []);

  const handlePlayRecording = useCallback(
    async (recording: Recording, onLoaded?: () => void): Promise<boolean> => {
      const m = mpvRef.current;
      ahead.current = null;
      claim();
      m.setError(null);
      clearPendingSeeks();
      ask({ name: recording.program_title, logo: null }, () => handlePlayRecording(recording, onLoaded));
      const path = recordingPlayPath(recording.file_path, recording.status);
      try {
        let resume = 0;
        if (typeof recording.id === 'number') {
          const stored = await getDvrRecordingProgress(recording.id).catch(() => null);
          if (stored !== null && recordingResumesAt(stored.progress_seconds, stored.total_duration)) {
            resume = stored.progress_seconds;
            logInfo(`[Playback] Resuming DVR recording at: ${resume} seconds`);
          }
        }
        m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
        if (getIsCasting()) setCastMetadata(recording.program_title, 'DVR Recording');
        const answer = await Bridge.loadVideo(path);
        if (!answer.success) {
          m.setError(mappedError(answer.error, 'player:failedToLoadRecording'));
          return false;
        }
        setCurrentChannel({
          stream_id: `recording_${recording.id ?? 'download'}`,
          name: recording.program_title,
          direct_url: path,
          source_id: 'dvr',
          stream_icon: '',
          epg_channel_id: '',
          category_ids: null,
        });
        setVodInfo({
          title: recording.program_title,
          url: path,
          type: 'recording',
          source_id: 'dvr',
          recordingStart: recording.actual_start,
          recordingStatus: recording.status,
          recordingId: recording.id,
        });
        setCatchupInfo(null);
        m.setPlaying(true);
        void applySubtitleStyle();
        if (resume > 0) pendingSeek.current = { label: 'database resume', at: resume };
        if (!getIsCasting()) Bridge.play().catch(ignore);
        onLoaded?.();
        return true;
      } catch (error) {
        m.setError(mappedError(error instanceof Error ? error.message : String(error), 'player:failedToPlayRecording'));
        return false;
      }
    },
    [ask, claim, clearPendingSeeks],
  );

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

  /** The item that failed (or loads), asked for again as it was first. */
  const handleRetry = useCallback(() => {
    const repeat = again.current;
    if (repeat !== null) void repeat();
  }, []);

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

  // The loading banner of an item goes once its position first moves.
  const loadingBaseline = useRef<number | null>(null);
  useEffect(() => {
    if (vodLoadingInfo === null) {
      loadingBaseline.current = null;
      return;
    }
    if (loadingBaseline.current === null) loadingBaseline.current = mpv.position;
    else if (mpv.position !== loadingBaseline.current) setVodLoadingInfo(null);
  }, [vodLoadingInfo, mpv.position]);
  useEffect(() => {
    if (mpv.error !== null && mpv.error !== '') setVodLoadingInfo(null);
  }, [mpv.error]);

  // Progress of an on-demand item: every 30 s, at once, when the page goes and when the window closes.
  const saving = vodInfo !== null && mpv.playing && mpv.duration > 0 && !keepsNoProgress(vodInfo);
  useEffect(() => {
    if (!saving) return;
    const save = () => {
      const { vodInfo: item, position, duration } = latest.current;
      if (item === null || pendingSeek.current !== null) return Promise.resolve();
      return writeProgress(item, position, duration).catch((e: unknown) => logWarn('[Playback] Saving progress failed:', String(e)));
    };
    void save();
    const timer = setInterval(() => void save(), PROGRESS_SAVE_MS);
    const onUnload = () => void save();
    window.addEventListener('beforeunload', onUnload);
    Bridge.registerOnAppClose(save);
    return () => {
      clearInterval(timer);
      window.removeEventListener('beforeunload', onUnload);
      Bridge.unregisterOnAppClose();
    };
  }, [saving]);

  // A recording still being written grows: its duration is the time since it began.
  const growing = vodInfo?.recordingStatus === 'recording' && typeof vodInfo.recordingStart === 'number';
  useEffect(() => {
    if (!growing) return;
    const timer = setInterval(() => {
      const start = latest.current.vodInfo?.recordingStart;
      if (typeof start === 'number') mpvRef.current.setDuration(Math.floor(Date.now() / 1000 - start));
    }, 1000);
    return () => clearInterval(timer);
  }, [growing]);

  const currentStreamId = currentChannel?.stream_id;
  useEffect(() => {
    if (!currentStreamId?.startsWith('recording_')) return;
    const listeners = listenAll([
      [
        DVR_EVENT,
        (payload) => {
          const event = (payload ?? {}) as { event_type?: string; recording_id?: unknown };
          if (String(event.recording_id) !== currentStreamId.slice('recording_'.length)) return;
          if (event.event_type !== 'completed' && event.event_type !== 'failed') return;
          logInfo(`[Recording] Active recording ended (event: ${event.event_type}), transitioning to completed VOD`);
          patchVodInfo({ recordingStatus: 'completed' });
        },
      ],
    ]);
    return () => listeners.stop();
  }, [currentStreamId, patchVodInfo]);

  useEffect(() => () => clearPendingSeeks(), [clearPendingSeeks]);

  // The main channel moving to the pop-out player stops this one on purpose.
  useAppEvents({
    'zelmo:intentional-stop': () => {
      logInfo('[Playback] Received intentional-stop signal — suppressing next stream-death retry');
      mpvRef.current.setPlaying(false);
      setLoadingState('idle');
    },
  });

  return {
    mpvReady: mpv.mpvReady,
    playing: mpv.playing,
    volume: mpv.volume,
    muted: mpv.muted,
    position: mpv.position,
    duration: mpv.duration,
    error: mpv.error,
    volumeDraggingRef: mpv.volumeDraggingRef,
    seekingRef: mpv.seekingRef,
    setError: mpv.setError,
    setPlaying: mpv.setPlaying,
    setPosition: mpv.setPosition,
    setVolume: mpv.setVolume,
    currentChannel,
    vodInfo,
    vodLoadingInfo,
    loadingState,
    catchupInfo,
    isCatchup: catchupInfo !== null,
    requested,
    started: mpv.started,
    userPausedRef,
    setCurrentChannel,
    handlePlayChannel,
    handleLoadStream,
    loadChannelAhead,
    dropAhead,
    handlePlayCatchup,
    handleCatchupSeek,
    handlePlayVod,
    patchVodInfo,
    handlePlayRecording,
    handleStop,
    handleRetry,
    handleSeek,
    handleTogglePlay,
    handleVolumeChange,
    handleToggleMute: () => Bridge.toggleMute().catch(ignore),
    handleCycleSubtitle: () => Bridge.cycleSubtitle().catch(ignore),
    handleCycleAudio: () => Bridge.cycleAudio().catch(ignore),
    handleToggleStats: () => Bridge.toggleStats().catch(ignore),
    handleToggleFullscreen: () => Bridge.toggleFullscreen().catch(ignore),
    syncMpvGeometry: syncMpvGeometry ?? ignore,
    notifyMainLoaded: notifyMainLoaded ?? ignore,
  };
}

export type Playback = ReturnType<typeof usePlayback>;
