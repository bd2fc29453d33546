// The now-playing bar at the bottom of the video: the seek line for what
// plays (on-demand, time-shift, a programme's archive), the live state, the
// transport buttons, volume, the menus and fullscreen. Each control calls one
// operation of the player; what a point of the line means and which buttons
// show come from `nowPlayingRules`. "clean" is the default layout; any other
// `playerControlDesign` gives the classic one with its information row.
import { type ReactNode, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../common/pageEvents';
import { useSettingsStore, persistSettings } from '../common/settings/useSettingsStore';
import { toTimeMs, useCurrentProgram, type ProgramRow } from '../epg';
import { FavoriteButton, type Channel } from '../live';
import { Bridge } from './Bridge';
import { BarMenu } from './BarMenu';
import { JellyfinQueueBadge, jellyfinQueueLength, PlaylistQueueBadge, usePlaylistPlace } from './PlaylistQueueBadge';
import type { JellyfinTarget } from '../jellyfin';
import { TOGGLE_CONNECTION_INFO_EVENT } from './overlays/PlayerPanels';
import {
  ASPECT_MODES,
  aspectLabel,
  formatPlaybackTime,
  isVodChannel,
  LIVE_EDGE_SECONDS,
  PLAYBACK_SPEEDS,
  classicSeek,
  seekBarLabels,
  seekMode,
  seekTarget,
  stepButtons,
  type BarChannel,
  type BarProgram,
  type ScrubMode,
  type SeekContext,
  volumeIcon,
} from './nowPlayingRules';
import { ClassicInfoRow, ClassicSeekRow, remainingText } from './NowPlayingClassic';
import { QuickRecordButton } from './quickRecord/QuickRecordButton';
import { channelDelayKey } from './tracks/trackDialogRules';
import { SeekBar } from './SeekBar';
import type { Playback } from './usePlayback';
import type { TimeshiftReport } from './useTimeshiftState';
import './playerChrome.css';

export interface NowPlayingBarProps {
  playback: Playback;
  visible: boolean;
  timeshift: TimeshiftReport | null;
  aspectRatio: string;
  onSetAspectRatio(mode: string): void;
  onStop(): void;
  /** Plays the current channel again: reload, and back to live from catch-up. */
  onReplayStream(): void;
  onTimeshiftCatchUp(): void;
  onChannelStep(direction: 1 | -1): void;
  /** Previous (-1) or next (1) item of the playing playlist. */
  onPlaylistStep?(direction: 1 | -1): void;
  /** Jumps to an item of the playing playlist's queue. */
  onPlayQueueItem?(index: number): void;
  /** Plays an entry of the queue a Jellyfin item came with. */
  onPlayJellyfinQueueItem?(target: JellyfinTarget): void;
  onMouseEnter?(): void;
  onMouseLeave?(): void;
  /** Whether the guide lies transparent over the video now. */
  guideTransparent?: boolean;
  /** Opens or closes the transparent guide; its toggle shows only with it. */
  onToggleTransparentGuide?: () => void;
  /** Open the track dialog for audio, or for subtitles (live channels). */
  onShowAudioModal?: () => void;
  onShowSubtitleModal?: () => void;
  /** Shrinks the window into the picture-in-picture tile. */
  onTogglePip?: () => void;
  /** Controls another feature adds to the right of the bar (the team streams menu). */
  extras?: ReactNode;
}

function barProgram(row: ProgramRow | null): BarProgram | null {
  if (row === null) return null;
  const startMs = toTimeMs(row.start);
  const raw = row.raw_start === null ? Number.NaN : toTimeMs(row.raw_start);
  return {
    title: row.title ?? '',
    startMs,
    rawStartMs: Number.isNaN(raw) ? undefined : raw,
    endMs: toTimeMs(row.end),
    description: row.description ?? undefined,
  };
}

/** The clock, re-read each second while a live programme's progress shows. */
function useSecondClock(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

export function NowPlayingBar(props: NowPlayingBarProps) {
  const { t } = useTranslation();
  const { playback, timeshift } = props;
  const { currentChannel, playing, position, duration, volume, muted, error, mpvReady, isCatchup, vodInfo, catchupInfo } = playback;
  const design = useSettingsStore((s) => s.playerControlDesign);
  const showVolumePercent = useSettingsStore((s) => s.showVolumePercent) !== false;
  const maxVolume = Number(useSettingsStore((s) => s.subtitleSettings)?.audioMaxVolume) || 100;
  const showHdr = useSettingsStore((s) => s.showHdrQuickToggle) === true;
  const hdrOn = useSettingsStore((s) => s.hdrTonemapToSdr) === true;
  const overlayOn = useSettingsStore((s) => s.channelInfoOverlayEnabled) === true;
  const audioDelays = useSettingsStore((s) => s.channelAudioDelays) as Record<string, number> | undefined;
  const classic = design !== undefined && design !== 'clean';
  const channel = currentChannel as (Channel & BarChannel) | null;
  const isVod = isVodChannel(channel) || vodInfo !== null;
  const live = channel !== null && !isVod && !isCatchup;
  const row = useCurrentProgram(live ? channel.stream_id : null);
  const program = live ? barProgram(row) : null;
  const now = useSecondClock(live && program !== null);
  const [speed, setSpeed] = useState(1);
  const [scrub, setScrub] = useState<ScrubMode>('timeshift');
  const playlistPlace = usePlaylistPlace(vodInfo);
  // A new item starts at normal speed, and a new channel on its time-shift cache.
  const url = vodInfo?.url ?? currentChannel?.direct_url ?? null;
  useEffect(() => setSpeed(1), [url]);
  useEffect(() => setScrub('timeshift'), [currentChannel?.stream_id]);

  const hasError = error !== null && error !== '';
  if (channel === null && !hasError) return null;
  const ready = mpvReady && channel !== null;
  const context: SeekContext = { channel, onDemand: isVod || isCatchup, duration, timeshift: live ? timeshift : null, program, now };
  const classicRow = classic ? classicSeek({ ...context, position }, scrub) : null;
  const mode = classicRow?.mode ?? seekMode(context);
  const labels = seekBarLabels({ ...context, position });
  const timeAt = (fraction: number) => {
    const target = seekTarget(context, fraction, mode);
    if (target.kind === 'seek') return formatPlaybackTime(target.seconds - (mode === 'timeshift' && timeshift !== null ? timeshift.cacheStart : 0));
    if (target.kind === 'catchup') return formatPlaybackTime(target.offsetSeconds);
    return '';
  };
  const seek = (fraction: number) => {
    const target = seekTarget(context, fraction, mode);
    if (target.kind === 'seek') playback.handleSeek(target.seconds);
    else if (target.kind === 'catchup' && channel !== null) {
      void playback.handleCatchupSeek(channel, target.program.title, target.startMs, target.lengthMinutes, target.offsetSeconds, target.program.description);
    }
  };
  const behind = mode === 'timeshift' && timeshift !== null && timeshift.behindLive >= LIVE_EDGE_SECONDS ? timeshift.behindLive : null;
  const steps = stepButtons({
    inPlaylist: playlistPlace.inPlaylist,
    queue: null,
    live,
    episode: vodInfo?.type === 'episode' || vodInfo?.type === 'series',
    has: { playlistPrevious: playlistPlace.hasPrevious, playlistNext: playlistPlace.hasNext, channelUp: live, channelDown: live },
  });
  const stepTitles: Record<string, string> = {
    previousPlaylistItem: t('player:previousPlaylistItem'),
    nextPlaylistItem: t('player:nextPlaylistItem'),
    previousChannel: t('player:previousChannel'),
    nextChannel: t('player:nextChannel'),
    previousChannelUp: t('player:previousChannelUp'),
    nextChannelDown: t('player:nextChannelDown'),
    previousEpisode: t('player:previousEpisode'),
    nextEpisode: t('player:nextEpisode'),
  };
  const step = (button: typeof steps.previous, direction: 1 | -1) =>
    button !== null && (
      <button
        type="button"
        className={direction < 0 ? 'now-playing-previous' : 'now-playing-next'}
        title={stepTitles[classic ? button.classicKey : button.key]}
        aria-label={stepTitles[classic ? button.classicKey : button.key]}
        disabled={!ready || button.disabled}
        onClick={() => (button.act === 'playlistPrevious' || button.act === 'playlistNext' ? props.onPlaylistStep?.(direction) : props.onChannelStep(direction))}
      >
        {direction < 0 ? '⏮' : '⏭'}
      </button>
    );

  const volumeGroup = (
    <div className="now-playing-volume">
      <button
        type="button"
        className="player-chrome-mute"
        title={muted ? t('player:unmute') : t('player:mute')}
        aria-label={muted ? t('player:unmute') : t('player:mute')}
        disabled={!mpvReady}
        onClick={playback.handleToggleMute}
      >
        {volumeIcon(muted, volume)}
      </button>
      <input
        type="range"
        className="player-chrome-volume"
        min={0}
        max={maxVolume}
        value={volume}
        disabled={!mpvReady}
        aria-label={t('player:volume')}
        onChange={playback.handleVolumeChange}
        onPointerDown={() => (playback.volumeDraggingRef.current = true)}
        onPointerUp={() => (playback.volumeDraggingRef.current = false)}
      />
      {showVolumePercent && <span className="now-playing-volume-value" title={t('player:volumeValue', { volume })}>{volume}</span>}
    </div>
  );
  const fullscreen = (
    <button type="button" className="now-playing-fullscreen" title={t('player:toggleFullscreen')} aria-label={t('player:toggleFullscreen')} disabled={channel !== null && !ready} onClick={playback.handleToggleFullscreen}>
      ⛶
    </button>
  );
  const errorLine = hasError && playback.requested === null && (
    <p className="player-chrome-error" role="alert">
      {t('player:playbackError')}: {error}
    </p>
  );

  const rootProps = {
    className: `player-chrome now-playing-bar ${classic ? 'classic' : 'clean'}${props.visible ? '' : ' hidden'}`,
    'aria-label': t('player:nowPlaying'),
    'data-playing': playing ? 'true' : 'false',
    'data-ready': mpvReady ? 'true' : 'false',
    onMouseEnter: props.onMouseEnter,
    onMouseLeave: props.onMouseLeave,
  };
  if (channel === null) {
    return (
      <section {...rootProps}>
        <div className="now-playing-row">
          {volumeGroup}
          <span className="now-playing-spacer" />
          {fullscreen}
        </div>
        {errorLine}
      </section>
    );
  }

  const liveState = live && (
    behind !== null ? (
      <>
        <button type="button" className="now-playing-live-button" title={t('player:catchUpToLive')} onClick={props.onTimeshiftCatchUp} disabled={!ready}>
          {t('common:live')}
        </button>
        <span className="now-playing-behind">−{t('player:behindLive', { time: formatPlaybackTime(behind) })}</span>
      </>
    ) : (
      <span className="now-playing-live-badge">{t('common:live')}</span>
    )
  );
  const title = isCatchup ? catchupInfo?.programTitle ?? channel.name : vodInfo?.title ?? channel.name;
  const seekable = mode !== 'none';
  const isFavourite = (channel as { is_favorite?: unknown }).is_favorite;

  const speedMenu = isVod && (
    <BarMenu
      className="now-playing-speed"
      title={t('player:playbackSpeed', { speed })}
      label={`${speed}x`}
      disabled={!ready}
      entries={PLAYBACK_SPEEDS.map((value) => ({ value, label: `${value}x` }))}
      current={speed}
      onChoose={(value) => {
        setSpeed(value);
        Bridge.setProperty('speed', value).catch(() => undefined);
      }}
    />
  );
  const stats = (
    <button type="button" className="now-playing-stats" title={t('player:toggleStats')} aria-label={t('player:toggleStats')} disabled={!ready} onClick={playback.handleToggleStats}>
      ⓘ
    </button>
  );
  const connectionInfo = (
    <button
      type="button"
      className="now-playing-connection-info"
      title={t('player:toggleConnectionInfo')}
      aria-label={t('player:toggleConnectionInfo')}
      disabled={!ready}
      onClick={() => emitAppEvent(TOGGLE_CONNECTION_INFO_EVENT)}
    >
      ⇅
    </button>
  );
  const aspectMenu = (
    <BarMenu
      className="now-playing-aspect"
      title={t('player:aspectRatio')}
      label={aspectLabel(props.aspectRatio)}
      disabled={!ready}
      entries={ASPECT_MODES.map((value) => ({ value, label: aspectLabel(value) }))}
      current={props.aspectRatio}
      onChoose={props.onSetAspectRatio}
    />
  );
  const hdr = showHdr && (
    <button
      type="button"
      className={hdrOn ? 'now-playing-hdr on' : 'now-playing-hdr'}
      title={hdrOn ? t('player:hdrToSdrOn') : t('player:hdrToSdrOff')}
      aria-pressed={hdrOn}
      disabled={!ready}
      onClick={() => {
        const next = !hdrOn;
        useSettingsStore.setState({ hdrTonemapToSdr: next });
        void persistSettings({ hdrTonemapToSdr: next });
        void Bridge.applyHdrSettings(next);
      }}
    >
      HDR
    </button>
  );
  const hasAudioDelay = Number(audioDelays?.[channelDelayKey(channel)] ?? 0) !== 0;
  const audioButton = props.onShowAudioModal !== undefined && (
    <button
      type="button"
      className={hasAudioDelay ? 'now-playing-audio marked' : 'now-playing-audio'}
      title={classic ? t('player:selectAudioTrack') : t('player:audioLanguage')}
      aria-label={classic ? t('player:selectAudioTrack') : t('player:audioLanguage')}
      disabled={!ready}
      onClick={props.onShowAudioModal}
    >
      ♪
    </button>
  );
  const subtitleButton = props.onShowSubtitleModal !== undefined && (
    <button
      type="button"
      className="now-playing-subtitles"
      title={classic ? t('player:selectSubtitle') : t('player:subtitlesTracks')}
      aria-label={classic ? t('player:selectSubtitle') : t('player:subtitlesTracks')}
      disabled={!ready}
      onClick={props.onShowSubtitleModal}
    >
      {t('player:ccBadge')}
    </button>
  );
  const pipButton = props.onTogglePip !== undefined && (
    <button type="button" className="now-playing-pip" title={t('player:pip')} aria-label={t('player:pip')} disabled={!ready} onClick={props.onTogglePip}>
      ◳
    </button>
  );
  const quickRecord = live && (
    <QuickRecordButton channel={channel} programTitle={program?.title ?? null} disabled={!ready} classic={classic} onStopPlayback={playback.handleStop} />
  );
  // The clean layout's live-only toggles: the channel's star and the see-through guide.
  const liveToggles = live && (
    <>
      <span className="now-playing-favourite">
        <FavoriteButton streamId={channel.stream_id} isFavorite={isFavourite === true || isFavourite === 1} />
      </span>
      {props.onToggleTransparentGuide !== undefined && (
        <button
          type="button"
          className={props.guideTransparent ? 'now-playing-transparent-guide on' : 'now-playing-transparent-guide'}
          title={t('player:toggleTransparentGuide')}
          aria-label={t('player:toggleTransparentGuide')}
          aria-pressed={props.guideTransparent === true}
          onClick={props.onToggleTransparentGuide}
        >
          ◫
        </button>
      )}
    </>
  );

  return (
    <section {...rootProps} data-seek={mode}>
      {classic && !(live && overlayOn) && (
        <ClassicInfoRow channel={channel} isVod={isVod} isCatchup={isCatchup} vodInfo={vodInfo} catchupInfo={catchupInfo} program={row} />
      )}
      {classicRow !== null ? (
        <ClassicSeekRow
          seek={classicRow}
          timeshift={live ? timeshift : null}
          ready={ready}
          timeAt={seekable ? timeAt : undefined}
          onSeek={seekable && ready ? seek : undefined}
          onScrub={setScrub}
          onTimeshiftCatchUp={props.onTimeshiftCatchUp}
        />
      ) : (
        <div className="now-playing-seek-row">
          <span className="now-playing-time">{formatPlaybackTime(labels.elapsed)}</span>
          <SeekBar fill={labels.fill} label={t('player:nowPlaying')} timeAt={seekable ? timeAt : undefined} onSeek={seekable && ready ? seek : undefined} />
          <span className="now-playing-time now-playing-remaining">{remainingText(t, labels.remaining)}</span>
        </div>
      )}
      <div className="now-playing-row">
        {!classic && (
          <div className="now-playing-left">
            {volumeGroup}
            {quickRecord}
            {liveState}
            {isCatchup && (
              <button type="button" className="now-playing-go-live" title={t('player:goToLive')} onClick={props.onReplayStream} disabled={!ready}>
                {t('player:goLive')}
              </button>
            )}
            <span className="player-chrome-title">{title}</span>
            {playlistPlace.inPlaylist && <PlaylistQueueBadge onPlayItem={(index) => props.onPlayQueueItem?.(index)} />}
            {vodInfo !== null && jellyfinQueueLength(vodInfo) > 1 && (
              <JellyfinQueueBadge vodInfo={vodInfo} onPlayItem={(target) => props.onPlayJellyfinQueueItem?.(target)} />
            )}
          </div>
        )}
        <div className="now-playing-centre">
          {step(steps.previous, -1)}
          {step(steps.next, 1)}
          <button
            type="button"
            className="player-chrome-play"
            title={playing ? t('player:pauseSpace') : t('player:playSpace')}
            disabled={!ready}
            onClick={playback.handleTogglePlay}
          >
            {playing ? t('player:pauseSpace') : t('player:playSpace')}
          </button>
          {live && (
            <button type="button" className="now-playing-reload" title={t('player:reloadChannel')} aria-label={t('player:reloadChannel')} disabled={!ready} onClick={props.onReplayStream}>
              ⟳
            </button>
          )}
          <button type="button" className="player-chrome-stop" title={t('player:stop')} disabled={!ready} onClick={props.onStop}>
            {t('player:stop')}
          </button>
        </div>
        {classic ? (
          <div className="now-playing-right">
            {props.extras}
            {subtitleButton}
            {hdr}
            {audioButton}
            {stats}
            {connectionInfo}
            {quickRecord}
            {aspectMenu}
            {speedMenu}
            {volumeGroup}
            {pipButton}
            {fullscreen}
          </div>
        ) : (
          <div className="now-playing-right">
            {speedMenu}
            {liveToggles}
            {props.extras}
            {stats}
            {connectionInfo}
            {aspectMenu}
            {audioButton}
            {subtitleButton}
            {hdr}
            {pipButton}
            {fullscreen}
          </div>
        )}
      </div>
      {errorLine}
    </section>
  );
}
