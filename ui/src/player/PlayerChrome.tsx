// The player's controls over the video: what plays, play and pause, the
// position, volume and mute, stop, and the error the player reported when
// no item lies over the video to show it.
import { useTranslation } from 'react-i18next';
import { formatClock } from '../common/format';
import type { Playback } from './usePlayback';
import './playerChrome.css';

export function PlayerChrome({ playback, onStop }: { playback: Playback; onStop(): void }) {
  const { t } = useTranslation();
  const { currentChannel, playing, position, duration, volume, muted, error, mpvReady, isCatchup } = playback;
  if (currentChannel === null && (error === null || error === '')) return null;
  const live = currentChannel !== null && playback.vodInfo === null && !isCatchup;
  return (
    <section
      className="player-chrome"
      aria-label={t('player:nowPlaying')}
      data-playing={playing ? 'true' : 'false'}
      data-ready={mpvReady ? 'true' : 'false'}
    >
      {currentChannel !== null && <span className="player-chrome-title">{currentChannel.name}</span>}
      <button type="button" className="player-chrome-play" disabled={!mpvReady} onClick={playback.handleTogglePlay}>
        {playing ? t('player:pauseSpace') : t('player:playSpace')}
      </button>
      <span className="player-chrome-time">
        {live ? t('player:live') : `${formatClock(position)} / ${formatClock(duration)}`}
      </span>
      <button type="button" className="player-chrome-mute" disabled={!mpvReady} onClick={playback.handleToggleMute}>
        {muted ? t('player:unmute') : t('player:mute')}
      </button>
      <input
        type="range"
        className="player-chrome-volume"
        min={0}
        max={100}
        value={volume}
        disabled={!mpvReady}
        aria-label={t('player:volume')}
        onChange={playback.handleVolumeChange}
      />
      <button type="button" className="player-chrome-stop" onClick={onStop}>
        {t('player:stop')}
      </button>
      {error !== null && error !== '' && playback.requested === null && (
        <p className="player-chrome-error" role="alert">
          {t('player:playbackError')}: {error}
        </p>
      )}
    </section>
  );
}
