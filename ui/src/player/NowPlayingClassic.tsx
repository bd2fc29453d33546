// The classic layout's own rows of the now-playing bar: the information row
// (logo, names, badges, what is on, the description) and the seek row, whose
// scrub mode chooses between the time-shift cache and the programme's
// archive when a live channel has both. What a point of the bar means comes
// from `classicSeek`; the bar passes the seeking itself.
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import type { ProgramRow } from '../epg';
import { MetadataBadges } from '../probe';
import type { Channel } from '../live';
import { formatPlaybackTime, LIVE_EDGE_SECONDS, type ClassicSeek, type Remaining, type ScrubMode } from './nowPlayingRules';
import type { CatchupInfo, VodRequest } from './playbackItems';
import { SeekBar } from './SeekBar';
import type { TimeshiftReport } from './useTimeshiftState';

/** The remaining label of a seek row: behind live, time left, the programme's time left, or nothing known. */
export function remainingText(t: TFunction, remaining: Remaining): string {
  if (remaining.kind === 'live') return t('common:live');
  if (remaining.kind === 'none') return '--';
  if (remaining.kind === 'behind') return `−${formatPlaybackTime(remaining.seconds)}`;
  if (remaining.kind === 'time') return `-${formatPlaybackTime(remaining.seconds)}`;
  const hours = Math.floor(remaining.minutes / 60);
  const minutes = remaining.minutes % 60;
  return `-${hours > 0 ? t('time:leftHM', { hours, minutes }) : t('time:leftM', { minutes })}`;
}

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');

/** A film's title with its year, unless the title already ends with it. */
export function titleWithYear(title: string, year: unknown): string {
  const y = text(year);
  if (y === '' || title.endsWith(`(${y})`)) return title;
  return `${title} (${y})`;
}

interface ClassicInfoRowProps {
  channel: Channel;
  isVod: boolean;
  isCatchup: boolean;
  vodInfo: VodRequest | null;
  catchupInfo: CatchupInfo | null;
  program: ProgramRow | null;
}

export function ClassicInfoRow({ channel, isVod, isCatchup, vodInfo, catchupInfo, program }: ClassicInfoRowProps) {
  const { t } = useTranslation();
  const channelName = channel.alias || channel.name;
  const description = isVod ? text(vodInfo?.plot) : isCatchup ? text(catchupInfo?.programDesc) : text(program?.description);
  const episode = text(vodInfo?.episodeInfo);
  return (
    <div className="now-playing-info">
      <div className="now-playing-info-line">
        {channel.stream_icon && <img className="now-playing-logo" src={channel.stream_icon} alt="" onError={(event) => (event.currentTarget.hidden = true)} />}
        {isVod ? (
          <>
            <span className="player-chrome-title">{titleWithYear(vodInfo?.title ?? channel.name, vodInfo?.year)}</span>
            {episode !== '' && <span className="now-playing-episode">{episode}</span>}
          </>
        ) : (
          <>
            <span className="player-chrome-title">{channelName}</span>
            {isCatchup && <span className="now-playing-catchup-badge">{t('player:catchup')}</span>}
            <MetadataBadges streamId={channel.stream_id} variant="compact" location="overlay" />
            {isCatchup ? (
              <span className="now-playing-program">{catchupInfo?.programTitle}</span>
            ) : program?.title ? (
              <>
                <span className="now-playing-program">{program.title}</span>
                {program.subtitle && <span className="now-playing-program-subtitle">{program.subtitle}</span>}
              </>
            ) : (
              <span className="now-playing-program">{t('player:noProgramInfo')}</span>
            )}
          </>
        )}
      </div>
      {description !== '' && <p className="now-playing-description">{description}</p>}
    </div>
  );
}

interface ClassicSeekRowProps {
  seek: ClassicSeek;
  timeshift: TimeshiftReport | null;
  ready: boolean;
  timeAt?: (fraction: number) => string;
  onSeek?: (fraction: number) => void;
  onScrub(mode: ScrubMode): void;
  onTimeshiftCatchUp?: () => void;
}

export function ClassicSeekRow({ seek, timeshift, ready, timeAt, onSeek, onScrub, onTimeshiftCatchUp }: ClassicSeekRowProps) {
  const { t } = useTranslation();
  const cached = seek.mode === 'timeshift' ? timeshift : null;
  const behind = cached !== null && cached.behindLive >= LIVE_EDGE_SECONDS ? cached.behindLive : null;
  return (
    <div className="now-playing-seek-row" data-scrub={seek.mode}>
      {seek.switchTo === 'timeshift' && (
        <button type="button" className="now-playing-scrub" title={t('player:switchToTimeshift')} disabled={!ready} onClick={() => onScrub('timeshift')}>
          ⏮ TimeShift
        </button>
      )}
      {seek.elapsed !== null && <span className="now-playing-time">{formatPlaybackTime(seek.elapsed)}</span>}
      <SeekBar
        fill={seek.fill}
        label={t('player:nowPlaying')}
        timeAt={timeAt}
        onSeek={onSeek}
        clickOnly={cached !== null}
        edge={cached !== null ? 1 : undefined}
      />
      <span className="now-playing-time now-playing-remaining">{remainingText(t, seek.remaining)}</span>
      {cached !== null && (
        <>
          <span className="now-playing-buffered">{`↩ ${t('player:buffered', { time: formatPlaybackTime(cached.cachedDuration) })}`}</span>
          {seek.switchTo === 'epgcatchup' && (
            <button type="button" className="now-playing-scrub" title={t('player:switchToEpgCatchup')} disabled={!ready} onClick={() => onScrub('epgcatchup')}>
              <span aria-hidden="true">⏱</span> {t('player:epgCatchup')}
            </button>
          )}
          {behind === null ? (
            <span className="now-playing-live-badge classic">● {t('common:live')}</span>
          ) : (
            <>
              <span className="now-playing-behind">−{t('player:behindLive', { time: formatPlaybackTime(behind) })}</span>
              {onTimeshiftCatchUp !== undefined && (
                <button type="button" className="now-playing-live-skip" title={t('player:catchUpToLive')} disabled={!ready} onClick={onTimeshiftCatchUp}>
                  <span aria-hidden="true">⏭</span> {t('player:live')}
                </button>
              )}
            </>
          )}
        </>
      )}
    </div>
  );
}
