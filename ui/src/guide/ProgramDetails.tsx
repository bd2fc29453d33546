// The details of the previewed channel's programme on air: its title, times
// with the progress, and its description.
import { useTranslation } from 'react-i18next';
import type { ProgramRow } from '../epg';
import type { ChannelRow } from '../live';
import { useUIStore } from '../common/uiStore';
import { programProgress } from './programBlock';
import { formatGuideSpan } from './timeLabel';

export interface ProgramDetailsProps {
  channel: ChannelRow | null;
  /** The channel's programme on air, when known. */
  program: ProgramRow | null;
  now: number;
  /** Opens the list of all the channel's programmes. */
  onViewAll?: () => void;
}

export function ProgramDetails({ channel, program, now, onViewAll }: ProgramDetailsProps) {
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  if (channel === null) {
    return (
      <section className="program-details program-details-empty" aria-live="polite">
        <p>{t('common:selectAChannel')}</p>
      </section>
    );
  }
  const title = program?.title || channel.alias || channel.name || t('common:noProgramName');
  const progress = program === null ? 0 : programProgress(program, now);
  return (
    <section className="program-details" aria-live="polite">
      <h3 className="program-details-title">{title}</h3>
      {program?.subtitle && <p className="program-details-subtitle">{program.subtitle}</p>}
      {program !== null && (
        <div className="program-details-times">
          <span>{formatGuideSpan(program.start, program.end, clockFormat)}</span>
          <span className="program-details-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress)}>
            <span className="program-details-progress-fill" style={{ width: `${progress}%` }} />
          </span>
        </div>
      )}
      <p className="program-details-description">{program?.description || t('common:noDescription')}</p>
      {onViewAll && (
        <button type="button" className="program-details-view-all" onClick={onViewAll}>
          {t('live:viewAllPrograms')}
        </button>
      )}
    </section>
  );
}
