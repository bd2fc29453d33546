// The hub's "Leaders" tab: each stat category's top ten for one of the four
// big leagues.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchLeagueLeaders, type LeagueLeaderCategory } from '../../data';
import { AthleteModal } from '../detail';
import { HubImage } from '../HubImage';
import type { HubTabProps } from '../hubTabs';

export const LEADER_LEAGUES = [
  { id: 'nfl', name: 'NFL' },
  { id: 'nba', name: 'NBA' },
  { id: 'mlb', name: 'MLB' },
  { id: 'nhl', name: 'NHL' },
] as const;

export const LEADER_ROWS = 10;

export function LeadersTab({ onOpenTeam }: Pick<HubTabProps, 'onOpenTeam'>) {
  const { t } = useTranslation();
  const [league, setLeague] = useState<string>(LEADER_LEAGUES[0].id);
  const [categories, setCategories] = useState<LeagueLeaderCategory[] | null>(null);
  const [selected, setSelected] = useState(0);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const [athlete, setAthlete] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setFailed(false);
    setCategories(null);
    fetchLeagueLeaders(league)
      .then((found) => {
        if (!current) return;
        setCategories(found);
        setSelected(0);
      })
      .catch(() => current && setFailed(true));
    return () => {
      current = false;
    };
  }, [league, attempt]);

  const heading = (
    <header className="hp-section-head">
      <h3>{t('sports:statLeaders')}</h3>
      <div className="hp-pills" role="group" aria-label={t('sports:league')}>
        {LEADER_LEAGUES.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className={entry.id === league ? 'hp-pill active' : 'hp-pill'}
            aria-pressed={entry.id === league}
            onClick={() => setLeague(entry.id)}
          >
            {entry.name}
          </button>
        ))}
      </div>
    </header>
  );
  if (failed) {
    return (
      <div className="sh-error">
        <p>{t('sports:failedLoadLeaders')}</p>
        <button type="button" className="sh-button" onClick={() => setAttempt((n) => n + 1)}>
          {t('common:retry')}
        </button>
      </div>
    );
  }
  if (categories === null) {
    return (
      <div className="hp-leaders">
        {heading}
        <div className="hp-leaders-grid" aria-busy="true">
          {Array.from({ length: 4 }, (_, index) => (
            <div key={index} className="hp-card hp-placeholder" />
          ))}
        </div>
      </div>
    );
  }
  if (categories.length === 0) {
    return (
      <div className="hp-leaders">
        {heading}
        <div className="hp-empty">
          <h3>{t('sports:noLeadersAvailable')}</h3>
          <p className="hp-muted">{t('sports:statLeadersUnavailable')}</p>
        </div>
      </div>
    );
  }
  const category = categories[Math.min(selected, categories.length - 1)];
  return (
    <div className="hp-leaders">
      {heading}
      <div className="hp-pills" role="tablist">
        {categories.map((entry, index) => (
          <button
            key={entry.name || index}
            type="button"
            role="tab"
            aria-selected={entry === category}
            className={entry === category ? 'hp-pill active' : 'hp-pill'}
            onClick={() => setSelected(index)}
          >
            {entry.shortDisplayName ?? entry.displayName ?? entry.name}
          </button>
        ))}
      </div>
      <section className="hp-card">
        <h3>{category.displayName ?? category.name}</h3>
        <table className="hp-table">
          <thead>
            <tr>
              <th>#</th>
              <th>{t('sports:player')}</th>
              <th>{t('sports:team')}</th>
              <th>{category.shortDisplayName ?? t('sports:stat')}</th>
            </tr>
          </thead>
          <tbody>
            {category.leaders.slice(0, LEADER_ROWS).map((row) => (
              <tr key={`${row.rank}-${row.athlete.id}`}>
                <td>{row.rank}</td>
                <td>
                  <button type="button" className="hp-cell-with-logo hp-link" disabled={row.athlete.id === ''} onClick={() => setAthlete(row.athlete.id)}>
                    <HubImage className="hp-headshot" src={row.athlete.headshot} />
                    <span>
                      {row.athlete.name}
                      {row.athlete.position !== undefined && <small className="hp-muted"> {row.athlete.position}</small>}
                    </span>
                  </button>
                </td>
                <td>
                  <button type="button" className="hp-cell-with-logo hp-link" disabled={row.team.id === ''} onClick={() => onOpenTeam({ ...row.team, leagueId: league })}>
                    <HubImage className="hp-team-logo" src={row.team.logo} />
                    {row.team.shortName ?? row.team.name}
                  </button>
                </td>
                <td className="hp-value">{row.displayValue ?? row.value}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
      {athlete !== null && <AthleteModal athleteId={athlete} leagueId={league} onClose={() => setAthlete(null)} />}
    </div>
  );
}
