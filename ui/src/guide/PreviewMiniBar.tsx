// The small control bar over the Live TV preview, shown while the pointer is
// over it: the time-shift seek row, channel steps, play or pause, stop, mute
// and volume. It acts on the main player through the same operations and the
// same volume write as the player's own bar.
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { cacheFill, cacheSeekSeconds, formatPlaybackTime, SeekBar, volumeIcon, setMainVolume, toggleMainMute, useMainPlayerStatus } from '../player';

export function PreviewMiniBar({ visible }: { visible: boolean }) {
  const { t } = useTranslation();
  const status = useMainPlayerStatus();
  const maxVolume = Number(useSettingsStore((s) => s.subtitleSettings)?.audioMaxVolume) || 100;
  const { operations, timeshift, ready, playing, muted, volume } = status;
  const disabled = !ready || !status.hasChannel;
  return (
    <div className={visible ? 'compact-media-bar guide-mini-bar' : 'compact-media-bar guide-mini-bar hidden'} aria-label={t('player:nowPlaying')} role="group" onDoubleClick={(e) => e.stopPropagation()}>
      {timeshift !== null && timeshift.cachedDuration > 1 && (
        <div className="guide-mini-seek">
          <span className="compact-media-time">{formatPlaybackTime(timeshift.timePos - timeshift.cacheStart)}</span>
          <SeekBar
            fill={cacheFill(timeshift)}
            label={t('player:nowPlaying')}
            timeAt={(f) => formatPlaybackTime(cacheSeekSeconds(timeshift, f) - timeshift.cacheStart)}
            onSeek={disabled ? undefined : (f) => operations.seek(cacheSeekSeconds(timeshift, f))}
          />
          <span className="compact-media-time">−{formatPlaybackTime(timeshift.behindLive)}</span>
        </div>
      )}
      <div className="guide-mini-row">
        <button type="button" className="guide-mini-previous" title={t('player:previousChannel')} aria-label={t('player:previousChannel')} disabled={disabled} onClick={() => operations.step(-1)}>
          ⏮
        </button>
        <button type="button" className="guide-mini-play" title={playing ? t('player:pause') : t('player:play')} aria-label={playing ? t('player:pause') : t('player:play')} disabled={disabled} onClick={operations.togglePlay}>
          {playing ? '⏸' : '▶'}
        </button>
        <button type="button" className="guide-mini-next" title={t('player:nextChannel')} aria-label={t('player:nextChannel')} disabled={disabled} onClick={() => operations.step(1)}>
          ⏭
        </button>
        <button type="button" className="guide-mini-stop" title={t('player:stop')} aria-label={t('player:stop')} disabled={disabled} onClick={operations.stop}>
          ⏹
        </button>
        <span className="compact-media-spacer" />
        <button type="button" className="guide-mini-mute" title={muted ? t('player:unmute') : t('player:mute')} aria-label={muted ? t('player:unmute') : t('player:mute')} aria-pressed={muted} disabled={!ready} onClick={toggleMainMute}>
          {volumeIcon(muted, volume)}
        </button>
        <input
          type="range"
          className="guide-mini-volume"
          min={0}
          max={maxVolume}
          value={volume}
          disabled={!ready}
          aria-label={t('player:volume')}
          onChange={(e) => setMainVolume(Number(e.target.value))}
        />
      </div>
    </div>
  );
}

/** The wheel over the preview: 5 a notch, within 0..100. */
export function wheelVolume(volume: number, deltaY: number): number {
  if (deltaY === 0) return volume;
  return Math.min(100, Math.max(0, volume + (deltaY < 0 ? 5 : -5)));
}
