// What the running and the upcoming cards share: the programme's lines, the
// repeat badge with the next runs, and the symbol buttons.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { DvrSchedule } from '../dvrOperations';
import { formatDateTime, formatDuration, formatRecurrence, isRecurring, nextRuns } from './format';
import { isUntilStopped } from './scheduleRules';
import { EmptyState as SharedEmptyState } from '../../common/EmptyState';

interface ScheduleProps {
  schedule: DvrSchedule;
  clockFormat: string;
}

/** The programme, its channel, its start and its length. */
export function ScheduleSummary({ schedule, clockFormat }: ScheduleProps) {
  const { t } = useTranslation();
  return (
    <div className="dvr-card-summary">
      <h4 className="dvr-card-title">{schedule.program_title}</h4>
      <div className="dvr-card-channel">{schedule.channel_name}</div>
      <div className="dvr-card-time">
        <span>{formatDateTime(schedule.scheduled_start, clockFormat)}</span>
        <span className="dvr-card-length">
          {isUntilStopped(schedule)
            ? t('dvr:untilStopped')
            : formatDuration(schedule.scheduled_start, schedule.scheduled_end)}
        </span>
      </div>
    </div>
  );
}

/** How a repeating schedule repeats and when it runs next; nothing for a one-time one. */
export function RecurrenceBlock({ schedule, clockFormat }: ScheduleProps) {
  const { t } = useTranslation();
  if (!isRecurring(schedule.recurrence)) return null;
  const runs = nextRuns(schedule);
  return (
    <div className="dvr-card-recurrence">
      <span className="dvr-recurrence-badge">🔄 {formatRecurrence(schedule.recurrence)}</span>
      {runs.length > 0 && (
        <div className="dvr-next-runs">
          <span className="dvr-next-runs-title">{t('dvr:nextRuns')}:</span>
          <ul>
            {runs.map((start) => (
              <li key={start}>📅 {formatDateTime(start, clockFormat)}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

/** What a tab shows while its lists are read. */
export function LoadingState() {
  const { t } = useTranslation();
  return (
    <div className="dvr-loading" role="status">
      <div className="vod-spinner" aria-hidden="true" />
      <span>{t('common:loading')}</span>
    </div>
  );
}

/** What a tab shows while it has nothing to list. */
export function EmptyState({ title, hint }: { title: string; hint: string }) {
  return <SharedEmptyState className="dvr-empty" title={title} hint={hint} />;
}

/** A card's action shown as a symbol; its label is its tooltip and its accessible name. */
export function CardButton(props: { label: string; className: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`dvr-card-button ${props.className}`}
      title={props.label}
      aria-label={props.label}
      onClick={props.onClick}
    >
      <span aria-hidden="true">{props.children}</span>
    </button>
  );
}
