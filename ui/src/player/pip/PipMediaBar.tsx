// The small media bar of picture-in-picture: leave it, play or pause, seek
// where seeking means something (an on-demand item of known length, or a
// time-shift cache), the aspect, mute and volume. The window's drag surface
// behind it is the shell's.
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { BarMenu } from '../BarMenu';
import { ASPECT_MODES, aspectLabel, cacheFill, cacheSeekSeconds, formatPlaybackTime, volumeIcon } from '../nowPlayingRules';
import { SeekBar } from '../SeekBar';
import type { TimeshiftReport } from '../useTimeshiftState';
import './pipMediaBar.css';

export interface PipMediaBarProps {
  visible: boolean;
  playing: boolean;
  muted: boolean;
  volume: number;
  position: number;
  duration: number;
  isVod: boolean;
  timeshiftState: TimeshiftReport | null;
  aspectRatio: string;
  onTogglePlay(): void;
  onToggleMute(): void;
  onVolumeChange(volume: number): void;
  onSeek(seconds: number): void;
  onExitPip(): void;
  onSetAspectRatio(mode: string): void;
}

/** What the bar's seek row maps to: the item's length, the cached window, or nothing. */
export function pipSeek(props: Pick<PipMediaBarProps, 'isVod' | 'duration' | 'position' | 'timeshiftState'>):
  | { elapsed: number; remaining: number; fill: number; target(fraction: number): number }
  | null {
  const { isVod, duration, position, timeshiftState: report } = props;
  if (isVod && duration > 0) {
    return { elapsed: position, remaining: Math.max(0, duration - position), fill: Math.min(1, Math.max(0, position / duration)), target: (f) => f * duration };
  }
  if (report !== null && report.cachedDuration > 1) {
    return { elapsed: report.timePos - report.cacheStart, remaining: report.behindLive, fill: cacheFill(report), target: (f) => cacheSeekSeconds(report, f) };
  }
  return null;
}

export function PipMediaBar(props: PipMediaBarProps) {
  const { t } = useTranslation();
  const maxVolume = Number(useSettingsStore((s) => s.subtitleSettings)?.audioMaxVolume) || 100;
  const seek = pipSeek(props);
  const origin = seek !== null && !props.isVod && props.timeshiftState !== null ? props.timeshiftState.cacheStart : 0;
  return (
    <div className={props.visible ? 'compact-media-bar pip-media-bar' : 'compact-media-bar pip-media-bar hidden'} role="group" aria-label={t('player:nowPlaying')}>
      <button type="button" className="pip-exit" title={t('player:exitPip')} aria-label={t('player:exitPip')} onClick={props.onExitPip}>
        ✕
      </button>
      <button type="button" className="pip-play" title={props.playing ? t('player:pause') : t('player:play')} aria-label={props.playing ? t('player:pause') : t('player:play')} onClick={props.onTogglePlay}>
        {props.playing ? '⏸' : '▶'}
      </button>
      {seek !== null && (
        <>
          <span className="compact-media-time">{formatPlaybackTime(seek.elapsed)}</span>
          <SeekBar fill={seek.fill} label={t('player:nowPlaying')} timeAt={(f) => formatPlaybackTime(seek.target(f) - origin)} onSeek={(f) => props.onSeek(seek.target(f))} />
          <span className="compact-media-time">{formatPlaybackTime(seek.remaining)}</span>
        </>
      )}
      <span className="compact-media-spacer" />
      <BarMenu
        className="pip-aspect"
        title={t('player:aspectRatioLabel', { mode: aspectLabel(props.aspectRatio) })}
        label={aspectLabel(props.aspectRatio)}
        disabled={false}
        entries={ASPECT_MODES.map((value) => ({ value, label: aspectLabel(value) }))}
        current={props.aspectRatio}
        onChoose={props.onSetAspectRatio}
      />
      <button type="button" className="pip-mute" title={props.muted ? t('player:unmute') : t('player:mute')} aria-label={props.muted ? t('player:unmute') : t('player:mute')} onClick={props.onToggleMute}>
        {volumeIcon(props.muted, props.volume)}
      </button>
      <input
        type="range"
        className="pip-volume"
        min={0}
        max={maxVolume}
        value={props.volume}
        title={t('player:volume')}
        aria-label={t('player:volume')}
        onChange={(e) => props.onVolumeChange(Number(e.target.value))}
      />
    </div>
  );
}
