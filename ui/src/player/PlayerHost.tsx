// The main player as the shell mounts it once: the player state, the
// orchestration, the coordination the shell's inputs reach through page
// events, what lies over the video while it loads or failed, and the chrome.
import { isDesktopShell } from '../bridge';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { emitAppEvent, useAppEvents } from '../common/pageEvents';
import { type Channel, getChannel } from '../live';
import { usePlaybackCoordination, type PlayMode } from './playbackCoordination';
import { NowPlayingBar } from './NowPlayingBar';
import { isVodChannel, liveEdgeSeconds } from './nowPlayingRules';
import { useTimeshiftState } from './useTimeshiftState';
import { Bridge } from './Bridge';
import { liveChannelSnapshot } from './mainPlayerStatus';
import { PlayerOverlay } from './PlayerOverlay';
import { PLAYER_CONTROLS_SHOWN_EVENT, PlayerPanels } from './overlays/PlayerPanels';
import { playerScreen } from './screenRules';
import { usePlayback, type VodRequest } from './usePlayback';
import { useMpvState, type EndFilePayload } from './useMpvState';
import { type ChangeEvent, type MutableRefObject, type ReactNode, useEffect, useRef, useState } from 'react';
import { hearPlayerVerdicts } from './playerLoader';
import type { Recording } from './playbackItems';
import { rememberSources } from '../sources';
import { useScrobbleFeed } from './scrobbleFeed';
import { usePlaybackPresence } from './usePlaybackPresence';
import { SkipIntroButton } from './subtitles/SkipIntroButton';
import { useSkipIntro } from './subtitles/useSkipIntro';
import { TrackModal } from './tracks/TrackModal';
import { SubtitleSearchModal, subtitleItemOf, useAddonSubtitles, type AddonsOf } from './subtitleSearch';
import { publishMainPlayerStatus } from './mainPlayerStatus';
import { OPEN_AUDIO_PICKER_EVENT, OPEN_SUBTITLE_PICKER_EVENT, usePlayerInput } from './usePlayerInput';
import { useJellyfinPlayback } from '../jellyfin';
import { usePlayQueueStore } from '../vodPlaylists';
import { PopoutControlPill } from './popout/PopoutControlPill';
import { usePopoutPlayer } from './popout/usePopoutPlayer';
import { PipMediaBar } from './pip/PipMediaBar';
import { PIP_ASPECT_KEY } from './pip/pipWindow';
import { usePipMode } from './pip/usePipMode';
import { windowCommand } from '../bridge/windowObjects/fullscreen';
import { readStoredText, writeStoredText } from '../common/storage';
import { ACTIVITY_EVENT } from '../spatial';
import { MainVisualizer } from './visualizer/PlayerVisualizers';
import { PlayerStatusOverlay, isRecovering, type StatusOverlayInput } from './visualizer/StatusOverlays';
import { CAST_CURRENT_STREAM_EVENT } from '../cast';
import { useCasting } from './useCasting';

/**
 * Page event asking the main player to play a library channel: detail
 * {streamId}, and from a list that shows the channel its stored `sourceId`
 * and `url` (its direct URL), with which the stream is asked for at once;
 * `exact` true plays that very channel, never its failover group's primary.
 */
export const PLAY_CHANNEL_EVENT = 'zelmo:play-channel';
/** Page event asking the main player to play a movie or an episode: detail {request, mode?}. */
export const PLAY_VOD_EVENT = 'zelmo:play-vod';
/**
 * Page event asking the main player to play a past programme from its
 * archive: detail {streamId, title, startMs, durationMinutes, description?}.
 */
export const PLAY_CATCHUP_EVENT = 'zelmo:play-catchup';
/** Page event asking the main player to play a plain address (trailers): detail {url, title, backdropUrl, logoUrl, targetMode}. */
export const PLAY_URL_EVENT = 'zelmo:play-url';
/** Page event asking the main player to play a recording (also one still being written): detail {recording}. */
export const PLAY_RECORDING_EVENT = 'zelmo:play-recording';

/**
 * The item a plain-address request plays as: marked as a trailer, so it
 * resolves as given and leaves no history; null without an address.
 */
export function plainUrlRequest(detail: unknown): { request: VodRequest; mode?: PlayMode } | null {
  const { url, title, backdropUrl, logoUrl, targetMode } = (detail ?? {}) as Record<string, unknown>;
  if (typeof url !== 'string' || !/^https?:\/\//i.test(url.trim())) return null;
  const request: VodRequest = {
    url: url.trim(),
    title: typeof title === 'string' ? title : undefined,
    type: 'movie',
    source_id: 'trailer',
    backdrop: typeof backdropUrl === 'string' ? backdropUrl : undefined,
    logo: typeof logoUrl === 'string' ? logoUrl : undefined,
  };
  // Named either way: the default player of on-demand titles is not the trailer's.
  return { request, mode: targetMode === 'external' || targetMode === 'popout' ? targetMode : 'embedded' };
}

export interface PlayerHostProps {
  /** Whether the controls show now (they hide by themselves while playing full-window). */
  showControls?: boolean;
  /** Told whenever playing starts or stops, for the controls' hiding. */
  onPlayingChange?(playing: boolean): void;
  /** Told when the pointer enters and leaves the bar, which then stays. */
  onControlsHover?(hovered: boolean): void;
  /** Whether the guide lies transparent over the video, and its toggle. */
  guideTransparent?: boolean;
  onToggleTransparentGuide?: () => void;
  /** Told what plays whenever it changes, for what the shell draws over the video. */
  onNowPlayingChange?(nowPlaying: NowPlaying): void;
  /** Filled with the Jellyfin view's play hand-off, which the shell gives that view. */
  jellyfinPlay?: MutableRefObject<((payload: Record<string, unknown>) => Promise<boolean>) | null>;
  /** Shows a view of the shell: where the player goes back to when a Jellyfin item ends. */
  onShowView?(view: string): void;
  /** The enabled addons of an addon source, asked for the subtitles of an addon title. */
  addonsOf?: AddonsOf;
  /** Told when the window enters or leaves picture-in-picture. */
  onPipModeChange?(pip: boolean): void;
  /** The multiview's placement of the main player and its record of what the main player loaded. */
  syncMpvGeometry?: () => void;
  notifyMainLoaded?: (name: string, url: string, sourceName: string | null) => void;
  /** Filled with the play of a channel record as the current channel, which the multiview's swaps use. */
  mainChannelPlay?: MutableRefObject<((channel: Channel) => void) | null>;
  /** More controls of the bar while a live channel plays, given that channel and a play that skips the failover primary. */
  liveBarExtras?(channel: Channel, playChosen: (channel: Channel) => void): ReactNode;
}

/** What the main player holds, as the shell's widgets and home screen read it. */
export interface NowPlaying {
  /** The playing channel's id; null when nothing or no library channel plays. */
  streamId: string | null;
  name: string | null;
  /** A live channel (not a movie, an episode or a recording). */
  live: boolean;
  /** Nothing plays and nothing was asked for. */
  idle: boolean;
  error: boolean;
}

export function PlayerHost({ showControls = true, onPlayingChange, onControlsHover, guideTransparent, onToggleTransparentGuide, onNowPlayingChange, jellyfinPlay, onShowView, addonsOf, onPipModeChange, syncMpvGeometry, notifyMainLoaded, mainChannelPlay, liveBarExtras }: PlayerHostProps = {}) {
  const settingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded);
  const timeshiftEnabled = useSettingsStore((s) => s.timeshiftEnabled);
  const timeshiftCacheBytes = useSettingsStore((s) => s.timeshiftCacheBytes);
  const endFile = useRef<(payload: EndFilePayload) => void>(() => undefined);
  const mpv = useMpvState({
    settingsLoaded: settingsLoaded === true,
    timeshiftEnabled: timeshiftEnabled !== false,
    timeshiftCacheBytes: Number(timeshiftCacheBytes) || 268435456,
    onEndFile: (payload) => endFile.current(payload),
  });
  const playback = usePlayback({ mpvListeners: mpv, syncMpvGeometry, notifyMainLoaded });
  const castCurrentStream = useCasting(playback, mpv);
  const popout = usePopoutPlayer();
  const coordination = usePlaybackCoordination(playback, popout);
  if (mainChannelPlay !== undefined) mainChannelPlay.current = (channel) => void coordination.routeChannelPlay(channel, undefined, true);
  endFile.current = (payload) => void coordination.onEndFile(payload);
  const jellyfin = useJellyfinPlayback(playback, { showView: (view) => onShowView?.(view) });
  if (jellyfinPlay !== undefined) jellyfinPlay.current = jellyfin.playJellyfinPayload;
  // A Jellyfin item leaves through the way that tells the embed where it stopped.
  // The user's stop also ends the playlist that was playing.
  const stop = () => {
    usePlayQueueStore.getState().stopPlayback();
    return playback.vodInfo?.source_id === 'jellyfin' ? jellyfin.closePlayerToView() : playback.handleStop();
  };
  const timeshift = useTimeshiftState(timeshiftEnabled !== false);
  const liveBufferOffset = useSettingsStore((s) => s.liveBufferOffset);
  const [aspectRatio, setAspectRatio] = useState('fit');
  const [trackDialog, setTrackDialog] = useState<'audio' | 'subtitle' | null>(null);
  const [pipAspect, setPipAspect] = useState(() => readStoredText(PIP_ASPECT_KEY) ?? 'fit');
  const pip = usePipMode(pipAspect);
  const { pipMode, showPipControls } = pip;
  const wasPip = useRef(false);
  useEffect(() => {
    if (wasPip.current === pipMode) return;
    wasPip.current = pipMode;
    onPipModeChange?.(pipMode);
    // The tile shows the picture in its own aspect mode; the window gets the player's back.
    if (playback.mpvReady) void Bridge.applyAspectRatio(pipMode ? pipAspect : aspectRatio).catch(() => undefined);
  }, [pipMode, pipAspect, aspectRatio, onPipModeChange, playback.mpvReady]);
  useEffect(() => {
    if (!pipMode) return;
    window.addEventListener('mousemove', showPipControls);
    window.addEventListener(ACTIVITY_EVENT, showPipControls);
    return () => {
      window.removeEventListener('mousemove', showPipControls);
      window.removeEventListener(ACTIVITY_EVENT, showPipControls);
    };
  }, [pipMode, showPipControls]);
  // The idle engine reports itself unpaused: only a current item plays, so the
  // controls never hide over an empty window.
  const playingNow = playback.playing && playback.currentChannel !== null;
  useEffect(() => {
    onPlayingChange?.(playingNow);
  }, [onPlayingChange, playingNow]);
  // The channel-info overlay stays up while the bar's controls show.
  const controlsShown = showControls && playback.currentChannel !== null;
  useEffect(() => {
    emitAppEvent(PLAYER_CONTROLS_SHOWN_EVENT, { visible: controlsShown });
  }, [controlsShown]);
  const channel = playback.currentChannel;
  const live = channel !== null && !isVodChannel(channel) && playback.vodInfo === null;
  const idle = channel === null && playback.requested === null;
  const hasError = playback.error !== null;
  useEffect(() => {
    onNowPlayingChange?.({ streamId: live ? channel.stream_id : null, name: live ? channel.name : null, live, idle, error: hasError });
  }, [onNowPlayingChange, live, idle, hasError, channel?.stream_id, channel?.name]);
  useScrobbleFeed(playback);
  // The guide preview's mini bar acts on this player.
  useEffect(() => {
    publishMainPlayerStatus({
      ready: playback.mpvReady && channel !== null,
      engineReady: playback.mpvReady,
      hasChannel: channel !== null,
      liveChannel: live ? liveChannelSnapshot(channel) : null,
      playing: playback.playing,
      muted: playback.muted,
      volume: playback.volume,
      timeshift: live ? timeshift : null,
      channel,
      audioOnly: mpv.isAudioOnly,
      operations: {
        togglePlay: playback.handleTogglePlay,
        stop: () => void playback.handleStop(),
        step: (direction) => void coordination.stepPlayback(direction),
        seek: playback.handleSeek,
      },
    });
  });
  usePlaybackPresence(playback);
  usePlayerInput(playback, { playChannel: (channel) => void coordination.routeChannelPlay(channel, undefined, true) });
  const skipIntro = useSkipIntro(playback.vodInfo, playback.playing, playback.position);
  const addonSubtitles = useAddonSubtitles(playback.vodInfo, addonsOf);
  // What a channel change would otherwise wait for, ready before the first one.
  useEffect(() => {
    void hearPlayerVerdicts();
    rememberSources().catch(() => undefined);
  }, []);

  useAppEvents({
    // The track pickers of what plays; with nothing playing there is nothing to pick.
    [OPEN_AUDIO_PICKER_EVENT]: () => {
      if (channel !== null) setTrackDialog('audio');
    },
    [OPEN_SUBTITLE_PICKER_EVENT]: () => {
      if (channel !== null) setTrackDialog('subtitle');
    },
    [PLAY_CHANNEL_EVENT]: (detail) => {
      const { streamId, sourceId, url, exact, mode } = (detail ?? {}) as { streamId?: unknown; sourceId?: unknown; url?: unknown; exact?: unknown; mode?: unknown };
      if (typeof streamId !== 'string' || streamId === '') return;
      if (mode === 'external') {
        // The user's player takes it; the embedded one goes on with what it plays.
        void getChannel(streamId).then((channel) => (channel === null ? undefined : coordination.routeChannelPlay(channel, { mode: 'external' })));
        return;
      }
      if (mode === 'popout' || (mode === undefined && useSettingsStore.getState().popoutMode === 'popout' && isDesktopShell())) {
        // The pop-out's own window plays it; the main player is left as it is.
        void getChannel(streamId).then((channel) => (channel === null ? undefined : coordination.routeChannelPlay(channel, mode === 'popout' ? { mode } : undefined, exact === true)));
        return;
      }
      // The stream first; the channel's record, and with it the screen and the history, follow.
      if (typeof sourceId === 'string' && typeof url === 'string' && url !== '') playback.loadChannelAhead(streamId, sourceId, url);
      void getChannel(streamId).then((channel) => {
        if (channel !== null) return coordination.routeChannelPlay(channel, undefined, exact === true);
        if (playback.dropAhead(streamId)) return playback.handleStop();
      });
    },
    [PLAY_VOD_EVENT]: (detail) => {
      const { request, mode } = (detail ?? {}) as { request?: VodRequest; mode?: PlayMode };
      if (request === undefined || typeof request.url !== 'string' || request.url === '') return;
      // No mode leaves the choice to the default.
      void coordination.routeVodPlay(request, undefined, mode === undefined ? undefined : mode === 'external' || mode === 'popout' ? mode : 'embedded');
    },
    [PLAY_RECORDING_EVENT]: (detail) => {
      const { recording } = (detail ?? {}) as { recording?: Recording };
      if (typeof recording?.file_path !== 'string' || recording.file_path === '') return;
      void playback.handlePlayRecording(recording);
    },
    [PLAY_URL_EVENT]: (detail) => {
      const plain = plainUrlRequest(detail);
      if (plain !== null) void coordination.routeVodPlay(plain.request, undefined, plain.mode);
    },
    [PLAY_CATCHUP_EVENT]: (detail) => {
      const { streamId, title, startMs, durationMinutes, description } = (detail ?? {}) as Record<string, unknown>;
      if (typeof streamId !== 'string' || streamId === '' || !Number.isFinite(startMs) || !(Number(durationMinutes) > 0)) return;
      void getChannel(streamId).then((channel) => {
        if (channel === null) return;
        return playback.handlePlayCatchup(channel, typeof title === 'string' ? title : '', Number(startMs), Number(durationMinutes), typeof description === 'string' ? description : undefined);
      });
    },
    'zelmo:gamepad-channel-step': (detail) => {
      const step = Number((detail as { step?: unknown } | null)?.step);
      void coordination.stepPlayback(step > 0 ? 1 : -1);
    },
    'zelmo:gamepad-play-pause': () => playback.handleTogglePlay(),
    [CAST_CURRENT_STREAM_EVENT]: () => void castCurrentStream(),
  });
  // On-demand titles and recordings get the search dialog; live channels the track dialog.
  const subtitleSearch = trackDialog === 'subtitle' && playback.vodInfo !== null;
  const status: StatusOverlayInput = {
    retryState: playback.retryState,
    failoverState: playback.failoverState,
    loadingState: playback.loadingState,
    channelName: channel?.name ?? null,
  };
  // A retry or a switch to a backup stream says so in place of the item's own card.
  const screen = isRecovering(status) ? { kind: 'none' as const } : playerScreen(playback.requested, playback.started, playback.error);

  return (
    <>
      <MainVisualizer channel={channel} playing={playingNow} audioOnly={mpv.isAudioOnly} />
      <PlayerOverlay screen={screen} onRetry={playback.handleRetry} />
      <PlayerStatusOverlay input={status} cardShown={screen.kind === 'loading' || screen.kind === 'error'} />
      <PlayerPanels
        playback={playback}
        onPlayChannel={(channel) => void coordination.routeChannelPlay(channel, undefined, true)}
        onBack={() => void stop()}
      />
      <SkipIntroButton visible={skipIntro.showButton} countdown={skipIntro.countdown} onSkip={skipIntro.handleSkip} />
      <NowPlayingBar
        playback={playback}
        visible={showControls}
        timeshift={timeshift}
        aspectRatio={aspectRatio}
        onSetAspectRatio={(mode) => {
          setAspectRatio(mode);
          void Bridge.applyAspectRatio(mode).catch(() => undefined);
        }}
        onStop={() => void stop()}
        onReplayStream={() => {
          const channel = playback.currentChannel;
          if (channel !== null) void coordination.routeChannelPlay(channel, undefined, true);
        }}
        onTimeshiftCatchUp={() => {
          if (timeshift !== null) playback.handleSeek(liveEdgeSeconds(timeshift, Number(liveBufferOffset) || 0));
        }}
        onChannelStep={(direction) => void coordination.stepPlayback(direction)}
        onPlaylistStep={(direction) => void coordination.stepPlaylist(direction)}
        onPlayQueueItem={(index) => void coordination.playQueueItem(index)}
        onPlayJellyfinQueueItem={(target) => {
          if (playback.vodInfo !== null) void jellyfin.playJellyfinItem(playback.vodInfo, target);
        }}
        guideTransparent={guideTransparent}
        onToggleTransparentGuide={onToggleTransparentGuide}
        onShowAudioModal={() => setTrackDialog('audio')}
        onShowSubtitleModal={() => setTrackDialog('subtitle')}
        onTogglePip={() => void pip.togglePip()}
        extras={
          playback.currentChannel !== null && playback.vodInfo === null
            ? liveBarExtras?.(playback.currentChannel, (chosen) => void coordination.routeChannelPlay(chosen, undefined, true))
            : undefined
        }
        onMouseEnter={() => onControlsHover?.(true)}
        onMouseLeave={() => onControlsHover?.(false)}
      />
      <PopoutControlPill popout={popout} />
      {pipMode && (
        <div
          className="pip-drag-overlay"
          onMouseDown={(event) => {
            if (event.button === 0) void windowCommand('start_dragging').catch(() => undefined);
          }}
          onDoubleClick={() => void pip.exitPip()}
        />
      )}
      {pipMode && (
        <PipMediaBar
          visible={pip.pipControlsVisible}
          playing={playback.playing}
          muted={playback.muted}
          volume={playback.volume}
          position={playback.position}
          duration={playback.duration}
          isVod={playback.vodInfo !== null}
          timeshiftState={live ? timeshift : null}
          aspectRatio={pipAspect}
          onTogglePlay={playback.handleTogglePlay}
          onToggleMute={playback.handleToggleMute}
          onVolumeChange={(volume) => playback.handleVolumeChange({ target: { value: String(volume) } } as ChangeEvent<HTMLInputElement>)}
          onSeek={playback.handleSeek}
          onExitPip={() => void pip.exitPip()}
          onSetAspectRatio={(mode) => {
            setPipAspect(mode);
            writeStoredText(PIP_ASPECT_KEY, mode);
            if (playback.mpvReady) void Bridge.applyAspectRatio(mode).catch(() => undefined);
          }}
        />
      )}
      <TrackModal isOpen={trackDialog !== null && !subtitleSearch} type={trackDialog ?? 'audio'} onClose={() => setTrackDialog(null)} channel={channel} />
      {playback.vodInfo !== null && (
        <SubtitleSearchModal
          isOpen={subtitleSearch}
          onClose={() => setTrackDialog(null)}
          {...subtitleItemOf(playback.vodInfo)}
          addonSubtitleTracks={addonSubtitles.tracks}
          addonSubtitleQueue={addonSubtitles.queue}
          addonSubtitleLoaded={addonSubtitles.loaded}
          addonSubtitleLoading={addonSubtitles.loading}
          onAddonSubtitleSelect={addonSubtitles.select}
        />
      )}
    </>
  );
}
