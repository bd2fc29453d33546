// The schedules: a filter by one-time and repeating ones, what records now
// (with its progress) and what is coming up.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ActiveRecording, DvrRecording, DvrSchedule } from '../dvrOperations';
import { ActiveRecordingCard } from './ActiveRecordingCard';
import { EmptyState } from './cardParts';
import { ScheduledRecordingCard } from './ScheduledRecordingCard';
import { filterCounts, matchesFilter, type ScheduleFilter } from './scheduleRules';

interface Props {
  scheduled: DvrSchedule[];
  running: ActiveRecording[];
  clockFormat: string;
  onEdit(schedule: DvrSchedule): void;
  onCancel(schedule: DvrSchedule): void;
  onPlay?(recording: DvrRecording): void;
}

const FILTERS: readonly { filter: ScheduleFilter; key: string }[] = [
  { filter: 'all', key: 'dvr:filterAll' },
  { filter: 'single', key: 'dvr:filterOneTime' },
  { filter: 'recurring', key: 'dvr:filterRecurring' },
];

function CardSection({ id, title, children }: { id: string; title: string; children: ReactNode }) {
  return (
    <section className="dvr-section" aria-labelledby={id}>
      <h3 id={id} className="dvr-section-title">
        {title}
      </h3>
      <div className="dvr-card-grid">{children}</div>
    </section>
  );
}

export function ScheduledRecordingsTab({ scheduled, running, clockFormat, onEdit, onCancel, onPlay }: Props) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<ScheduleFilter>('all');
  if (scheduled.length === 0) return <EmptyState title={t('dvr:noScheduled')} hint={t('dvr:noScheduledHint')} />;

  const counts = filterCounts(scheduled);
  const shown = scheduled.filter((schedule) => matchesFilter(schedule, filter));
  const recording = shown.filter((schedule) => schedule.status === 'recording');
  const upcoming = shown.filter((schedule) => schedule.status === 'scheduled');
  const cardProps = { clockFormat, onEdit, onCancel };

  return (
    <div className="dvr-scheduled">
      <div className="dvr-filters" role="group" aria-label={t('dvr:scheduled')}>
        {FILTERS.map((choice) => (
          <button
            key={choice.filter}
            type="button"
            className={`dvr-filter${filter === choice.filter ? ' active' : ''}`}
            aria-pressed={filter === choice.filter}
            onClick={() => setFilter(choice.filter)}
          >
            {t(choice.key, { n: counts[choice.filter] })}
          </button>
        ))}
      </div>
      {recording.length === 0 && upcoming.length === 0 && (
        <EmptyState
          title={t('dvr:noFilteredScheduled', {
            kind: filter === 'recurring' ? t('dvr:recurring') : t('dvr:oneTime'),
          })}
          hint={t('dvr:noScheduledFilterHint')}
        />
      )}
      {recording.length > 0 && (
        <CardSection id="dvr-section-recording" title={t('dvr:currentlyRecording')}>
          {recording.map((schedule) => (
            <ActiveRecordingCard
              key={schedule.id}
              schedule={schedule}
              entry={running.find((entry) => entry.schedule_id === schedule.id)}
              onPlay={onPlay}
              {...cardProps}
            />
          ))}
        </CardSection>
      )}
      {upcoming.length > 0 && (
        <CardSection id="dvr-section-upcoming" title={t('dvr:upcoming')}>
          {upcoming.map((schedule) => (
            <ScheduledRecordingCard key={schedule.id} schedule={schedule} {...cardProps} />
          ))}
        </CardSection>
      )}
    </div>
  );
}
