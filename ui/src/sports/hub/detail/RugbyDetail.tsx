// The game centre of a rugby match: the scoreboard, then the match events,
// both line-ups and the match's facts on three tabs.
import { useTranslation } from 'react-i18next';
import type { GameDetails, SportsEvent, TeamBox } from '../../data';
import { TeamLogo } from '../games/TeamLogo';
import { Unavailable } from './DetailParts';
import { matchEventIcon, scoringSide } from './detailRules';
import { GameFacts, TabbedGame, type TeamDetailProps } from './TeamGameDetail';

type RugbyTab = 'timeline' | 'lineups' | 'info';

export function RugbyDetail(props: TeamDetailProps) {
  const { event, details } = props;
  const { t } = useTranslation();
  return (
    <TabbedGame<RugbyTab>
      {...props}
      tabs={[
        { id: 'timeline', label: t('sports:detail.timeline') },
        { id: 'lineups', label: t('sports:detail.lineups') },
        { id: 'info', label: t('sports:detail.info') },
      ]}
      panel={(tab) => (
        <>
          {tab === 'timeline' && <Timeline event={event} details={details} />}
          {tab === 'lineups' && <Lineups details={details} />}
          {tab === 'info' && <GameFacts {...props} withBroadcasts={false} />}
        </>
      )}
    />
  );
}

function Timeline({ event, details }: { event: SportsEvent; details: GameDetails | null }) {
  const { t } = useTranslation();
  const events = details?.matchEvents ?? [];
  if (events.length === 0) return <Unavailable text={t('sports:matchEventsUnavailable')} />;
  return (
    <ol className="gd-timeline">
      {events.map((entry) => {
        const side = scoringSide(entry.teamId, details, event);
        const team = side === null ? null : side === 'home' ? details?.homeTeam.name || event.homeTeam.name : details?.awayTeam.name || event.awayTeam.name;
        return (
          <li key={entry.id} className={entry.isScoring ? 'gd-moment gd-moment-scoring' : 'gd-moment'} data-side={side ?? undefined}>
            <span className="gd-play-when">
              {entry.clock} {entry.period}
            </span>
            <span className="gd-moment-icon" aria-hidden="true">
              {matchEventIcon(entry.type)}
            </span>
            {team !== null && <span className="gd-play-team">{team}</span>}
            <span className="gd-play-text">{entry.text}</span>
            <span className="gd-play-score">
              {entry.awayScore} - {entry.homeScore}
            </span>
          </li>
        );
      })}
    </ol>
  );
}

function Lineups({ details }: { details: GameDetails | null }) {
  const { t } = useTranslation();
  const teams = details === null ? [] : [details.awayTeam, details.homeTeam].filter((team) => team.playerStats.length > 0);
  if (teams.length === 0) return <Unavailable text={t('sports:lineupsUnavailable')} />;
  return (
    <div className="gd-lineups">
      {teams.map((team: TeamBox) => (
        <section key={team.id} className="gd-lineup">
          <h4 className="gd-group-title">
            <TeamLogo logo={team.logo} name={team.name} size="sm" /> {team.name}
          </h4>
          {team.playerStats.map((group) => (
            <div key={group.name} className="gd-lineup-group">
              <h5>{group.text}</h5>
              <ul>
                {group.athletes.map((athlete, index) => (
                  <li key={`${athlete.athleteId}-${index}`} className="gd-player">
                    <TeamLogo logo={athlete.headshot} name={athlete.name} size="sm" />
                    {athlete.jersey ? <span className="gd-jersey">#{athlete.jersey}</span> : null}
                    <span className="gd-player-name">{athlete.name}</span>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </section>
      ))}
    </div>
  );
}
