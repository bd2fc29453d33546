// A league's teams: searched, grouped by division, as a list, division
// columns or a grid, each with its favourite star.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SportsTeam } from '../../data';
import { useSportsFavoritesStore } from '../../preferences/favoritesStore';
import { groupTeamsByDivision } from './divisionGroups';
import { searchTeams, teamColour, teamLetters } from './leagueRules';

type TeamsLayout = 'list' | 'columns' | 'grid';

export interface LeagueTeamsProps {
  league: string;
  teams: SportsTeam[];
  search: string;
  onSearch(text: string): void;
  onOpenTeam(team: SportsTeam): void;
}

function TeamLogo({ team, size }: { team: SportsTeam; size: number }) {
  const [failed, setFailed] = useState(false);
  if (team.logo !== undefined && team.logo !== '' && !failed) {
    return <img className="lt-team-logo" src={team.logo} alt="" loading="lazy" style={{ width: size, height: size }} onError={() => setFailed(true)} />;
  }
  return (
    <span className="lt-team-logo lt-placeholder" style={{ width: size, height: size, fontSize: size * 0.35, background: teamColour(team) }}>
      {teamLetters(team)}
    </span>
  );
}

function Star({ team, league }: { team: SportsTeam; league: string }) {
  const { t } = useTranslation();
  const lit = useSportsFavoritesStore((s) => s.isFavorite(team.id, league));
  const add = useSportsFavoritesStore((s) => s.addFavorite);
  const remove = useSportsFavoritesStore((s) => s.removeFavorite);
  const title = lit ? t('sports:removeFromFavoriteTeams') : t('sports:addToFavoriteTeams');
  return (
    <button
      type="button"
      className={lit ? 'lt-star active' : 'lt-star'}
      title={title}
      aria-label={title}
      aria-pressed={lit}
      onClick={(event) => {
        event.stopPropagation();
        if (lit) remove(team.id, league);
        else {
          const { id, name, shortName, location, abbreviation, color, alternateColor, logo } = team;
          add({ id, name, shortName, location, abbreviation, color, alternateColor, logo, leagueId: league });
        }
      }}
    >
      {lit ? '★' : '☆'}
    </button>
  );
}

export function LeagueTeams({ league, teams, search, onSearch, onOpenTeam }: LeagueTeamsProps) {
  const { t } = useTranslation();
  const [layout, setLayout] = useState<TeamsLayout>('columns');
  const kept = searchTeams(teams, search);
  const groups = groupTeamsByDivision(kept, league);
  const layouts: [TeamsLayout, string, string][] = [
    ['list', t('sports:list'), t('sports:stackedList')],
    ['columns', t('sports:columns'), t('sports:columnsBoard')],
    ['grid', t('sports:leaguesTab.grid'), t('sports:cardsGrid')],
  ];
  const row = (team: SportsTeam, index: number) => (
    <div key={team.id} className={`lt-team lt-team-${layout}`} role="button" tabIndex={0} onClick={() => onOpenTeam(team)} onKeyDown={(e) => e.key === 'Enter' && onOpenTeam(team)}>
      {layout === 'columns' && <span className="lt-team-rank">{index + 1}</span>}
      <TeamLogo team={team} size={layout === 'grid' ? 56 : 32} />
      <span className="lt-team-text">
        <span className="lt-team-name">{team.name}</span>
        {layout === 'list' && <span className="lt-muted">{[team.location, team.standingSummary].filter(Boolean).join(' · ')}</span>}
        {layout === 'grid' && <span className="lt-muted">{team.standingSummary || team.shortName}</span>}
      </span>
      <Star team={team} league={league} />
    </div>
  );
  return (
    <div className="lt-teams">
      <div className="lt-teams-tools">
        <div className="lt-search">
          <input type="search" value={search} placeholder={t('sports:searchTeamsPlaceholder')} aria-label={t('sports:searchTeamsPlaceholder')} onChange={(e) => onSearch(e.target.value)} />
          {search !== '' && (
            <button type="button" className="lt-search-clear" aria-label={t('common:clearSearch')} onClick={() => onSearch('')}>
              ✕
            </button>
          )}
        </div>
        <div className="lt-segmented" role="group">
          {layouts.map(([id, label, title]) => (
            <button key={id} type="button" title={title} aria-pressed={layout === id} className={layout === id ? 'active' : ''} onClick={() => setLayout(id)}>
              {label}
            </button>
          ))}
        </div>
        <span className="lt-muted">{t('sports:leaguesTab.teamCount', { count: kept.length })}</span>
      </div>
      <div className={`lt-divisions lt-divisions-${layout}`}>
        {groups.map((group) => (
          <section key={group.division} className="lt-division">
            <h4 className="lt-division-name">
              {group.division}
              {layout === 'columns' && <span className="lt-muted"> {group.teams.length}</span>}
            </h4>
            <div className="lt-division-teams">{group.teams.map(row)}</div>
          </section>
        ))}
      </div>
    </div>
  );
}
