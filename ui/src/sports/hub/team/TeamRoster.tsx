// The roster by position and the depth chart by unit.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { DepthChartGroup, RosterAthlete } from '../../data';
import { AthleteAvatar } from './AthleteAvatar';
import { rosterOf } from './teamPageRules';

const jersey = (number?: string) => (number === undefined || number === '' ? '' : ` #${number}`);

export function TeamRoster({ athletes, onOpenAthlete }: { athletes?: RosterAthlete[]; onOpenAthlete?(id: string): void }) {
  const { t } = useTranslation();
  const { athletes: roster, positions } = rosterOf(athletes);
  const [filter, setFilter] = useState<string | null>(null);
  const other = t('sports:other');
  const groups = new Map<string, RosterAthlete[]>();
  for (const athlete of roster) {
    if (filter !== null && athlete.position !== filter) continue;
    const position = athlete.position || other;
    groups.set(position, [...(groups.get(position) ?? []), athlete]);
  }
  return (
    <div className="tp-roster">
      <div className="tp-filters" role="group">
        <button type="button" className={filter === null ? 'active' : ''} onClick={() => setFilter(null)}>
          {t('sports:teamPage.allCount', { count: roster.length })}
        </button>
        {positions.map((position) => (
          <button key={position} type="button" className={filter === position ? 'active' : ''} onClick={() => setFilter(position)}>
            {position}
          </button>
        ))}
      </div>
      {[...groups].map(([position, list]) => (
        <section key={position}>
          <h4 className="tp-month">{position}</h4>
          <div className="tp-athletes">
            {list.map((athlete) => (
              <button key={athlete.id} type="button" className="tp-athlete" disabled={onOpenAthlete === undefined} onClick={() => onOpenAthlete?.(athlete.id)}>
                <AthleteAvatar name={athlete.name} headshot={athlete.headshot} />
                <span className="tp-athlete-name">{`${athlete.name}${jersey(athlete.jersey)}`}</span>
                <span className="tp-athlete-position">{athlete.position}</span>
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

export function TeamDepthChart({ chart, roster }: { chart: DepthChartGroup[]; roster?: RosterAthlete[] }) {
  const { t } = useTranslation();
  const [unit, setUnit] = useState<string | null>(null);
  if (chart.length === 0) return <p className="tp-empty">{t('sports:noDepthChart', { defaultValue: 'No depth chart available for this team.' })}</p>;
  const headshots = new Map((roster ?? []).map((athlete) => [athlete.id, athlete.headshot]));
  const shown = unit === null ? chart : chart.filter((group) => group.id === unit);
  return (
    <div className="tp-depth">
      {chart.length > 1 && (
        <div className="tp-filters" role="group">
          <button type="button" className={unit === null ? 'active' : ''} onClick={() => setUnit(null)}>
            {t('sports:teamPage.allUnits')}
          </button>
          {chart.map((group) => (
            <button key={group.id} type="button" className={unit === group.id ? 'active' : ''} onClick={() => setUnit(group.id)}>
              {group.name}
            </button>
          ))}
        </div>
      )}
      {shown.map((group) => (
        <section key={group.id}>
          <h4 className="tp-month">{group.name}</h4>
          <div className="tp-depth-positions">
            {group.positions.map((position) => (
              <div key={position.abbreviation || position.name} className="tp-depth-position">
                <h5>{position.displayName || position.name}</h5>
                <ol>
                  {position.athletes.map((athlete, index) => (
                    <li key={athlete.id} className={index === 0 ? 'starter' : undefined}>
                      <span className="tp-depth-rank">{index + 1}</span>
                      <AthleteAvatar name={athlete.name} headshot={athlete.headshot || headshots.get(athlete.id)} size={28} />
                      <span>{`${athlete.name}${jersey(athlete.jersey)}`}</span>
                    </li>
                  ))}
                </ol>
              </div>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
