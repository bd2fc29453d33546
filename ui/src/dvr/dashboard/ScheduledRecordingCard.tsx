// A schedule still to come: what it records, its paddings and repeats, and
// the editor and cancel buttons.
import { useTranslation } from 'react-i18next';
import type { DvrSchedule } from '../dvrOperations';
import { CardButton, RecurrenceBlock, ScheduleSummary } from './cardParts';

export interface CardProps {
  schedule: DvrSchedule;
  clockFormat: string;
  onEdit(schedule: DvrSchedule): void;
  onCancel(schedule: DvrSchedule): void;
}

export function ScheduledRecordingCard({ schedule, clockFormat, onEdit, onCancel }: CardProps) {
  const { t } = useTranslation();
  const start = Number(schedule.start_padding_sec ?? 0);
  const end = Number(schedule.end_padding_sec ?? 0);
  return (
    <article className="dvr-card dvr-card-upcoming" data-schedule-id={schedule.id} aria-label={schedule.program_title}>
      <div className="dvr-card-head">
        <span className="dvr-badge dvr-badge-scheduled">{t('dvr:scheduled')}</span>
        <div className="dvr-card-actions">
          <CardButton label={t('dvr:editPadding')} className="dvr-edit" onClick={() => onEdit(schedule)}>
            ✎
          </CardButton>
          <CardButton label={t('dvr:cancelRecording')} className="dvr-cancel" onClick={() => onCancel(schedule)}>
            ✕
          </CardButton>
        </div>
      </div>
      <ScheduleSummary schedule={schedule} clockFormat={clockFormat} />
      {(start > 0 || end > 0) && (
        <div className="dvr-card-padding">
          <span className="dvr-card-padding-label">{t('dvr:padding')}:</span> {t('dvr:paddingLine', { start, end })}
        </div>
      )}
      <RecurrenceBlock schedule={schedule} clockFormat={clockFormat} />
    </article>
  );
}
