// The World Cup tab's pieces: a flag, one match line, a bracket node, the
// group tables, the filtered match list and the teams by group.
import { useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatLocaleDate } from '../../../i18n';
import type { SportsEvent, SportsParticipant } from '../../data';
import {
  bracketColumns,
  filterMatches,
  matchDates,
  STAGE_FILTERS,
  stageName,
  teamsByGroup,
  winnerSide,
  type StageFilter,
  type WorldCupData,
  type WorldCupEvent,
} from './worldCupRules';
import { HubImage } from '../HubImage';

export function Flag({ src }: { src?: string }) {
  return <HubImage className="wc-flag" src={src} fallback={<span className="wc-flag wc-flag-empty" aria-hidden="true" />} />;
}

const sideName = (side: SportsParticipant) => side.shortName ?? side.name;

export function StageLabel({ slug }: { slug?: string }) {
  const { t } = useTranslation();
  const name = stageName(slug);
  return <span className="wc-stage">{'key' in name ? t(name.key) : name.text}</span>;
}

export function BracketNode({ match, onOpen }: { match: WorldCupEvent; onOpen(event: SportsEvent): void }) {
  const { t } = useTranslation();
  const winner = winnerSide(match);
  const row = (side: 'away' | 'home') => {
    const team = side === 'away' ? match.awayTeam : match.homeTeam;
    const score = side === 'away' ? match.awayScore : match.homeScore;
    return (
      <div className={winner === side ? 'wc-node-row winner' : 'wc-node-row'}>
        <Flag src={team.logo} />
        <span className="wc-node-name">{sideName(team)}</span>
        {match.status !== 'scheduled' && <span className="wc-node-score">{score ?? 0}</span>}
      </div>
    );
  };
  return (
    <button type="button" className="wc-node" onClick={() => onOpen(match)}>
      <div className="wc-node-head">
        <StageLabel slug={match.seasonSlug} />
        {match.status === 'live' && <span className="wc-live">{t('sports:live')}</span>}
      </div>
      {row('away')}
      {row('home')}
    </button>
  );
}

export function Bracket({ events, onOpen }: { events: readonly WorldCupEvent[]; onOpen(event: SportsEvent): void }) {
  const { t } = useTranslation();
  const columns = bracketColumns(events);
  if (columns.length === 0) return <p className="hp-empty hp-muted">{t('sports:knockoutNotGenerated')}</p>;
  return (
    <div className="wc-bracket">
      {columns.map((column) => (
        <section key={column.key} className="wc-bracket-column" aria-label={t(column.key)}>
          <h4>{t(column.key)}</h4>
          <div className="wc-bracket-matches">
            {column.matches.map((match) => (
              <BracketNode key={match.id} match={match} onOpen={onOpen} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

export function Standings({ data }: { data: WorldCupData }) {
  const { t } = useTranslation();
  if (data.groups.length === 0) return <p className="hp-empty hp-muted">{t('sports:worldCupStandingsUnavailable')}</p>;
  return (
    <div className="wc-groups">
      {data.groups.map((group) => (
        <section key={group.name} className="hp-card">
          <h4>{group.name}</h4>
          <table className="hp-table wc-group-table">
            <thead>
              <tr>
                <th>#</th>
                <th>{t('sports:team')}</th>
                <th>{t('sports:colPlayed')}</th>
                <th>{t('sports:colWon')}</th>
                <th>{t('sports:colDrawn')}</th>
                <th>{t('sports:colLost')}</th>
                <th>{t('sports:colGoalDifference')}</th>
                <th>{t('sports:pts')}</th>
              </tr>
            </thead>
            <tbody>
              {group.rows.map((row) => (
                <tr key={row.teamId} className={row.rank === 1 || row.rank === 2 ? 'advancing' : undefined}>
                  <td>{row.rank}</td>
                  <td>
                    <span className="hp-cell-with-logo">
                      <Flag src={row.logo} />
                      {row.name}
                    </span>
                  </td>
                  <td>{row.gp}</td>
                  <td>{row.w}</td>
                  <td>{row.d}</td>
                  <td>{row.l}</td>
                  <td>{row.gd > 0 ? `+${row.gd}` : row.gd}</td>
                  <td className="hp-value">{row.pts}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </section>
      ))}
    </div>
  );
}

const STAGE_FILTER_KEYS: Record<StageFilter, string> = {
  all: 'sports:allStages',
  group: 'sports:groupStage',
  knockout: 'sports:knockoutStage',
  'round-of-32': 'sports:roundOf32',
  'round-of-16': 'sports:roundOf16',
  quarterfinals: 'sports:quarterfinals',
  semifinals: 'sports:semifinals',
  final: 'sports:finals',
};

// Noon of the date keeps its weekday and day the same in every time zone.
const dateLabel = (date: string) => formatLocaleDate(new Date(`${date}T12:00:00Z`), { weekday: 'short', month: 'short', day: 'numeric' });

export function Matches({ events, renderMatch }: { events: readonly WorldCupEvent[]; renderMatch(event: WorldCupEvent): ReactNode }) {
  const { t } = useTranslation();
  const [stage, setStage] = useState<StageFilter>('all');
  const [date, setDate] = useState('all');
  const dates = useMemo(() => matchDates(events), [events]);
  const kept = filterMatches(events, stage, date);
  return (
    <div className="wc-matches">
      <div className="wc-filters">
        <label>
          {t('sports:stage')}
          <select className="hp-select" value={stage} onChange={(event) => setStage(event.target.value as StageFilter)}>
            {STAGE_FILTERS.map((filter) => (
              <option key={filter} value={filter}>
                {t(STAGE_FILTER_KEYS[filter])}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t('sports:date')}
          <select className="hp-select" value={date} onChange={(event) => setDate(event.target.value)}>
            <option value="all">{t('sports:allDates')}</option>
            {dates.map((day) => (
              <option key={day} value={day}>
                {dateLabel(day)}
              </option>
            ))}
          </select>
        </label>
      </div>
      {kept.length === 0 ? (
        <p className="hp-empty hp-muted">{t('sports:noMatchesMatchFilters')}</p>
      ) : (
        <div className="wc-match-grid">{kept.map(renderMatch)}</div>
      )}
    </div>
  );
}

/** The teams by group; a team opens its page. */
export function Teams({ data, onOpenTeam }: { data: WorldCupData; onOpenTeam(team: WorldCupData['teams'][number]): void }) {
  const { t } = useTranslation();
  if (data.teams.length === 0) return <p className="hp-empty hp-muted">{t('sports:noTeamsData')}</p>;
  return (
    <div className="wc-team-groups">
      {teamsByGroup(data.teams, data.groups, t('sports:unassigned')).map((group) => (
        <section key={group.name} className="hp-card">
          <h4>{group.name}</h4>
          <div className="wc-team-list">
            {group.teams.map((team) => (
              <button key={team.id} type="button" className="wc-team hp-link" onClick={() => onOpenTeam(team)}>
                <Flag src={team.logo} />
                <span>{team.displayName}</span>
                {team.abbreviation !== undefined && <small className="hp-muted">{team.abbreviation}</small>}
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
