// A team league's standings, by division or by conference.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { groupStandingsByDivision, type StandingsGroup, type StandingsTeam } from '../../data';

export interface LeagueStandingsProps {
  league: string;
  groups: StandingsGroup[];
  flat: StandingsTeam[];
  onOpenTeam(team: StandingsTeam): void;
}

const scoreless = (teams: readonly StandingsTeam[]) => teams.length > 0 && teams.every((team) => team.wins === 0 && team.losses === 0);

function StandingsTable({ title, teams, numbered, onOpenTeam }: { title?: string; teams: StandingsTeam[]; numbered?: boolean; onOpenTeam(team: StandingsTeam): void }) {
  const { t } = useTranslation();
  return (
    <section className="lt-standings-group">
      {title !== undefined && <h4 className="lt-division-name">{title}</h4>}
      <table className="lt-standings">
        <thead>
          <tr>
            <th>#</th>
            <th>{t('sports:team')}</th>
            <th>{t('sports:wins')}</th>
            <th>{t('sports:losses')}</th>
            <th>{t('sports:pct')}</th>
          </tr>
        </thead>
        <tbody>
          {teams.map((team, index) => {
            const rank = numbered ? index + 1 : team.rank;
            return (
              <tr key={team.id} className={index === 0 || rank === 1 ? 'leader' : undefined}>
                <td>{rank}</td>
                <td>
                  <button type="button" className="lt-standings-team" onClick={() => onOpenTeam(team)}>
                    {team.logo !== undefined && <img src={team.logo} alt="" loading="lazy" onError={(e) => (e.currentTarget.style.display = 'none')} />}
                    {team.name}
                  </button>
                </td>
                <td>{team.wins}</td>
                <td>{team.losses}</td>
                <td>{team.winPercent}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}

export function LeagueStandings({ league, groups, flat, onOpenTeam }: LeagueStandingsProps) {
  const { t } = useTranslation();
  const [byDivision, setByDivision] = useState(true);
  const shown = byDivision ? groupStandingsByDivision(league, groups) : groups;
  const preseason = scoreless(shown.flatMap((group) => group.teams)) || scoreless(flat);
  return (
    <div className="lt-standings-view">
      <div className="lt-teams-tools">
        <h3 className="lt-section-title">{t('sports:standings')}</h3>
        {groups.length > 0 && (
          <div className="lt-segmented" role="group">
            <button type="button" aria-pressed={byDivision} className={byDivision ? 'active' : ''} onClick={() => setByDivision(true)}>
              {t('sports:byDivision')}
            </button>
            <button type="button" aria-pressed={!byDivision} className={byDivision ? '' : 'active'} onClick={() => setByDivision(false)}>
              {t('sports:byConference')}
            </button>
          </div>
        )}
      </div>
      {preseason && <p className="lt-note">{t('sports:preseasonStandingsHint')}</p>}
      {shown.length > 0 ? (
        <div className="lt-standings-groups">
          {shown.map((group) => <StandingsTable key={group.name} title={group.name} teams={group.teams} onOpenTeam={onOpenTeam} />)}
        </div>
      ) : flat.length > 0 ? (
        <StandingsTable teams={flat} numbered onOpenTeam={onOpenTeam} />
      ) : (
        <p className="lt-empty">{t('sports:standingsNotAvailable')}</p>
      )}
    </div>
  );
}
