// The programmes a Live TV search found; a click plays the programme's channel.
import { useTranslation } from 'react-i18next';
import { formatGuideSpan } from '../../guide/timeLabel';
import { useUIStore } from '../../shell/uiStore';
import type { FoundProgram } from './channelSearch';
import '../collections/collections.css';

export function ProgramSearchResults({ programs, onPlay }: { programs: readonly FoundProgram[]; onPlay(streamId: string): void }) {
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  return (
    <section className="live-search-programs" aria-label={t('common:searchResults')}>
      <h3>{t('common:searchResults')}</h3>
      {programs.length === 0 ? (
        <p className="collections-empty">{t('common:noResultsFound')}</p>
      ) : (
        <ul>
          {programs.map((program) => (
            <li key={program.id}>
              <button type="button" className="collections-pick-button live-search-program" onClick={() => onPlay(program.stream_id)}>
                <span className="live-search-program-time">{formatGuideSpan(program.start, program.end, clockFormat)}</span>
                <span className="collections-name">
                  {program.title}
                  {program.subtitle ? ` — ${program.subtitle}` : ''}
                </span>
                {program.channel_name && <span className="live-search-program-channel">{program.channel_name}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
