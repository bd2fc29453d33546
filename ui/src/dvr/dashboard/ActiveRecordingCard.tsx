// A schedule being recorded now: live ("REC", by the time it has run) or a
// catch-up download ("DL", by the media time fetched, with its size and
// speed), its progress, and the editor and stop buttons.
import { useTranslation } from 'react-i18next';
import type { ActiveRecording, DvrRecording } from '../dvrOperations';
import { CardButton, RecurrenceBlock, ScheduleSummary } from './cardParts';
import { formatBytes, formatDuration, formatElapsed, formatSpeed } from './format';
import { isCatchup, isUntilStopped, progressPercent, runningRecording } from './scheduleRules';
import type { CardProps } from './ScheduledRecordingCard';

export function ActiveRecordingCard(
  props: CardProps & { entry: ActiveRecording | undefined; onPlay?(recording: DvrRecording): void },
) {
  const { schedule, entry, clockFormat } = props;
  const { t } = useTranslation();
  const catchup = isCatchup(schedule, Date.now() / 1000);
  const percent = progressPercent(entry, catchup);
  const length = isUntilStopped(schedule)
    ? t('dvr:untilStopped')
    : formatDuration(schedule.scheduled_start, schedule.scheduled_end);
  const timeText = catchup
    ? `${formatElapsed(Math.floor(Number(entry?.progress_seconds ?? 0)))} / ${length} (${Math.round(percent)}%)`
    : `${formatElapsed(Number(entry?.elapsed_seconds ?? 0))} / ${length}`;
  return (
    <article
      className={`dvr-card dvr-card-active${catchup ? ' dvr-card-download' : ''}`}
      data-schedule-id={schedule.id}
      aria-label={schedule.program_title}
    >
      <div className="dvr-card-head">
        <span className={`dvr-badge ${catchup ? 'dvr-badge-download' : 'dvr-badge-rec'}`}>
          <span className="dvr-badge-dot" aria-hidden="true" />
          {catchup ? t('dvr:dl') : t('common:rec')}
        </span>
        <div className="dvr-card-actions">
          {entry?.file_path && props.onPlay && (
            <CardButton
              label={t('dvr:playWhileRecording')}
              className="dvr-play"
              onClick={() => props.onPlay?.(runningRecording(schedule, entry))}
            >
              ▶
            </CardButton>
          )}
          <CardButton label={t('dvr:editPadding')} className="dvr-edit" onClick={() => props.onEdit(schedule)}>
            ✎
          </CardButton>
          <CardButton
            label={catchup ? t('dvr:cancelDownload') : t('dvr:stopRecording')}
            className="dvr-stop"
            onClick={() => props.onCancel(schedule)}
          >
            ■
          </CardButton>
        </div>
      </div>
      <ScheduleSummary schedule={schedule} clockFormat={clockFormat} />
      {entry !== undefined && (
        <div className="dvr-progress">
          <div className="dvr-progress-line">
            <span className="dvr-progress-label">
              {catchup ? t('dvr:downloadInProgress') : t('dvr:recordingInProgress')}
            </span>
            <span className="dvr-progress-time">{timeText}</span>
          </div>
          <div
            className="dvr-progress-bar"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(percent)}
          >
            <div className="dvr-progress-fill" style={{ width: `${percent}%` }} />
          </div>
          {catchup && (
            <div className="dvr-progress-stats">
              <span>{t('dvr:sizeLabel', { size: formatBytes(Number(entry.progress_bytes ?? 0)) })}</span>
              {Number(entry.speed_bytes ?? 0) > 0 && (
                <span>{t('dvr:speedLabel', { speed: formatSpeed(Number(entry.speed_bytes)) })}</span>
              )}
            </div>
          )}
        </div>
      )}
      <RecurrenceBlock schedule={schedule} clockFormat={clockFormat} />
    </article>
  );
}
