// The one owner of what plays in the main player: it turns a play request (a
// live channel, a catch-up programme, a movie or episode, a recording) into a
// URL and a user agent, drives the player through the bridge, restores
// resume positions and writes watch progress. Each kind of start is a hook of
// its own on one shared core (`usePlaybackCore`): live (`useLivePlayback`),
// catch-up (`useCatchupPlayback`), on-demand (`useVodPlayback`), recordings
// (`useRecordingPlayback`), recovery (`usePlaybackRecovery`) and the controls
// (`usePlayerControls`); this hook puts them together in one shape.
import { useCallback, useMemo } from 'react';
import { Bridge } from './Bridge';
import type { PlayerLoader } from './loadWithFallback';
import { useCatchupPlayback } from './useCatchupPlayback';
import { useLivePlayback } from './useLivePlayback';
import type { MpvState } from './useMpvState';
import { ignore, usePlaybackCore } from './usePlaybackCore';
import { usePlaybackRecovery } from './usePlaybackRecovery';
import { usePlayerControls } from './usePlayerControls';
import { useRecordingPlayback } from './useRecordingPlayback';
import { useStreamRecovery } from './useStreamRecovery';
import { forgetSubtitleIntent } from './subtitleProperties';
import { useTrackAutoSelect } from './useTrackAutoSelect';
import { useVodPlayback } from './useVodPlayback';

export type { CatchupInfo, LoadingState, Recording, VodRequest } from './playbackItems';
export { STATUS_SUPPRESSION_MS } from './usePlaybackCore';
export { PROGRESS_SAVE_MS } from './useVodPlayback';

export interface PlaybackOptions {
  mpvListeners: MpvState;
  syncMpvGeometry?: () => void;
  notifyMainLoaded?: (name: string, url: string, sourceName: string | null) => void;
  /** The player the loads go to; the desktop's unless given. */
  loader?: PlayerLoader;
  /** How long an on-demand item may wait on the player's cache without moving (`CACHE_STALL_GIVE_UP_MS` unless given). */
  cacheStallMs?: number;
}

export function usePlayback({ mpvListeners, syncMpvGeometry, notifyMainLoaded, loader, cacheStallMs }: PlaybackOptions) {
  const core = usePlaybackCore(mpvListeners, loader);
  // The order keeps the order of the effects: a pending seek is taken up
  // before an on-demand item's progress is saved in the same update.
  const { handleRetry } = usePlaybackRecovery(core, cacheStallMs);
  const { retryState, failoverState, recovery, attachLoad } = useStreamRecovery(core);
  const { autoSelectSubtitle, autoSelectAudio } = useTrackAutoSelect(core);
  const live = useLivePlayback(core, notifyMainLoaded);
  const { handleLoadStream, loadChannelAhead, dropAhead } = live;
  attachLoad(handleLoadStream);
  const catchup = useCatchupPlayback(core);
  const { handleCatchupSeek } = catchup;
  const vod = useVodPlayback(core);
  const recording = useRecordingPlayback(core);
  const controls = usePlayerControls(core);
  const { handleSeek, handleTogglePlay, handleVolumeChange } = controls;
  // A start of the user's or a stop ends every retry and failover walk, and
  // forgets the subtitle the user chose for the stream before.
  const fresh = useCallback(<A extends unknown[], R>(start: (...args: A) => R) => (...args: A): R => {
    recovery.reset();
    forgetSubtitleIntent();
    return start(...args);
  }, [recovery]);
  const handlePlayChannel = useMemo(() => fresh(live.handlePlayChannel), [fresh, live.handlePlayChannel]);
  const handlePlayCatchup = useMemo(() => fresh(catchup.handlePlayCatchup), [fresh, catchup.handlePlayCatchup]);
  const handlePlayVod = useMemo(() => fresh(vod.handlePlayVod), [fresh, vod.handlePlayVod]);
  const handlePlayRecording = useMemo(() => fresh(recording.handlePlayRecording), [fresh, recording.handlePlayRecording]);
  const handleStop = useMemo(() => fresh(controls.handleStop), [fresh, controls.handleStop]);
  const {
    mpv, currentChannel, setCurrentChannel, vodInfo, vodLoadingInfo, loadingState, catchupInfo, requested,
    userPausedRef, patchVodInfo,
  } = core;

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
    retryState,
    failoverState,
    autoSelectSubtitle,
    autoSelectAudio,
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
