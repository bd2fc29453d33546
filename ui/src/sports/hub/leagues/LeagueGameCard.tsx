// One game (or one event of an individual sport) of a league's day.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { formatEventTime, isEventLive, type SportsEvent, type SportsParticipant } from '../../data';
import { teamLetters } from './leagueRules';
import { NetworkButton } from './NetworkButton';

export interface LeagueGameCardProps {
  event: SportsEvent;
  individual: boolean;
  onChannel(name: string): void;
  onOpen(event: SportsEvent): void;
}

function Side({ team, record, score, winner }: { team: SportsParticipant; record?: string; score?: number; winner: boolean }) {
  const [failed, setFailed] = useState(false);
  // The service's short name of a team is its abbreviation.
  const letters = teamLetters({ abbreviation: team.shortName, name: team.name });
  return (
    <div className={winner ? 'lt-game-side winner' : 'lt-game-side'}>
      {team.logo !== undefined && !failed ? (
        <img className="lt-game-logo" src={team.logo} alt="" loading="lazy" onError={() => setFailed(true)} />
      ) : (
        <span className="lt-game-logo lt-placeholder">{letters}</span>
      )}
      <span className="lt-game-abbr">{letters}</span>
      <span className="lt-game-record">{record || '0-0'}</span>
      <span className="lt-game-score">{score ?? 0}</span>
    </div>
  );
}

export function LeagueGameCard({ event, individual, onChannel, onOpen }: LeagueGameCardProps) {
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const network = event.channels[0]?.name;
  const live = isEventLive(event);
  const open = () => onOpen(event);
  if (individual) {
    return (
      <div className={live ? 'lt-game-card individual live' : 'lt-game-card individual'} role="button" tabIndex={0} onClick={open} onKeyDown={(e) => e.key === 'Enter' && open()}>
        <strong className="lt-game-title">{event.title}</strong>
        {event.venue !== undefined && <span className="lt-muted">{event.venue}</span>}
        <span className="lt-muted">{formatEventTime(event.startTime, twelveHour)}</span>
        {network !== undefined && <span className="lt-badge">{network}</span>}
      </div>
    );
  }
  const finished = event.status === 'finished';
  const home = event.homeScore ?? 0;
  const away = event.awayScore ?? 0;
  const match = event.matches?.[0];
  return (
    <div className={live ? 'lt-game-card live' : 'lt-game-card'} role="button" tabIndex={0} onClick={open} onKeyDown={(e) => e.key === 'Enter' && open()}>
      <Side team={event.awayTeam} record={match?.awayRecord} score={event.awayScore} winner={finished && away > home} />
      <div className="lt-game-middle">
        {live ? <span className="lt-live-pill">{event.period || event.timeElapsed || t('sports:statusLive').toUpperCase()}</span> : <span className="lt-muted">{t('sports:vs')}</span>}
      </div>
      <Side team={event.homeTeam} record={match?.homeRecord} score={event.homeScore} winner={finished && home > away} />
      <div className="lt-game-when">
        <span>{formatEventTime(event.startTime, twelveHour)}</span>
        {network !== undefined ? (
          <NetworkButton event={event} className="lt-channel" onChannel={onChannel} />
        ) : (
          <span className="lt-muted">{t('sports:tbd')}</span>
        )}
      </div>
    </div>
  );
}
