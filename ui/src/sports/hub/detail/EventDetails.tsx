// The game centre of the individual sports, drawn from the event's own rows:
// a fight card (its bouts, the main event last), a race (the finishing
// order), a golf leaderboard and a tennis draw. None of them has tabs; each
// ends with the ways to watch.
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { formatEventDayTime, isEventLive, type SportsEvent, type SportsMatch } from '../../data';
import { golfScore } from '../games/gameStatus';
import { TeamLogo } from '../games/TeamLogo';
import { LiveBadge, Unavailable } from './DetailParts';
import { WatchSection, type WatchSectionProps } from './WatchSection';

export type EventDetailProps = Omit<WatchSectionProps, 'showMarket'>;

function EventMeta({ event }: { event: SportsEvent }) {
  const twelveHour = useEpgClockFormat() !== '24h';
  return (
    <div className="gd-meta">
      <div className="gd-meta-line">
        {isEventLive(event) && <LiveBadge />}
        <span className="gd-when">{formatEventDayTime(event.startTime, twelveHour)}</span>
        {event.venue ? <span className="gd-venue">{event.venue}</span> : null}
      </div>
    </div>
  );
}

const rows = (event: SportsEvent): SportsMatch[] => event.matches ?? [];

export function FightDetail(props: EventDetailProps) {
  const { event } = props;
  const { t } = useTranslation();
  const bouts = rows(event);
  const main = bouts.at(-1);
  return (
    <div className="gd-body">
      <EventMeta event={event} />
      {main !== undefined && (
        <section className="gd-main-event" aria-label={t('sports:mainEvent')}>
          <Fighter name={main.awayName} logo={main.awayLogo} record={main.awayRecord} />
          <div className="gd-centre">
            <span className="gd-vs">{t('sports:vs')}</span>
            {main.subtitle ? <span className="gd-weight">{main.subtitle}</span> : null}
          </div>
          <Fighter name={main.homeName} logo={main.homeLogo} record={main.homeRecord} />
        </section>
      )}
      <section className="gd-section">
        <h4 className="gd-section-title">{t('sports:fightCard')}</h4>
        <ol className="gd-bouts">
          {bouts.map((bout, index) => (
            <li key={bout.id} className={index === bouts.length - 1 ? 'gd-bout gd-bout-main' : 'gd-bout'}>
              <span className="gd-bout-number">{index + 1}</span>
              <span className="gd-bout-names">
                {bout.awayName}
                {bout.awayRecord ? <span className="gd-record"> ({bout.awayRecord})</span> : null} {t('sports:vs')} {bout.homeName}
                {bout.homeRecord ? <span className="gd-record"> ({bout.homeRecord})</span> : null}
              </span>
              {bout.subtitle ? <span className="gd-weight">{bout.subtitle}</span> : null}
              {bout.status === 'live' && <LiveBadge />}
              {index === bouts.length - 1 && <span className="gd-main-mark">{t('sports:mainEvent')}</span>}
            </li>
          ))}
        </ol>
      </section>
      <WatchSection {...props} />
    </div>
  );
}

function Fighter({ name, logo, record }: { name: string; logo?: string; record?: string }) {
  return (
    <div className="gd-team">
      <TeamLogo logo={logo} name={name} size="lg" />
      <span className="gd-team-name">{name}</span>
      {record ? <span className="gd-team-record">{record}</span> : null}
    </div>
  );
}

const PODIUM = ['gold', 'silver', 'bronze'] as const;

export function RaceDetail(props: EventDetailProps) {
  const { event } = props;
  const { t } = useTranslation();
  const drivers = rows(event);
  return (
    <div className="gd-body">
      <EventMeta event={event} />
      {drivers.length === 0 ? (
        <Unavailable text={t('sports:raceResultsUnavailable')} />
      ) : (
        <>
          <ol className="gd-podium">
            {drivers.slice(0, 3).map((driver, index) => (
              <li key={driver.id} className={`gd-podium-step gd-podium-${PODIUM[index]}`}>
                <span className="gd-podium-position">{driver.position || index + 1}</span>
                <TeamLogo logo={driver.awayLogo} name={driver.awayName} size="lg" />
                <span className="gd-team-name">{driver.awayName}</span>
                <span className="gd-muted">{driver.homeName}</span>
                {driver.subtitle ? <span className="gd-race-time">{driver.subtitle}</span> : null}
                {driver.awayRecord ? <span className="gd-race-points">{driver.awayRecord}</span> : null}
              </li>
            ))}
          </ol>
          <section className="gd-section">
            <h4 className="gd-section-title">{t('sports:raceResults')}</h4>
            <table className="gd-table">
              <thead>
                <tr>
                  <th scope="col">{t('sports:pos')}</th>
                  <th scope="col">{t('sports:driver')}</th>
                  <th scope="col">{t('sports:team')}</th>
                  <th scope="col">{t('sports:timeInterval')}</th>
                  <th scope="col">{t('sports:pts')}</th>
                </tr>
              </thead>
              <tbody>
                {drivers.map((driver, index) => {
                  const position = driver.position || index + 1;
                  return (
                    <tr key={driver.id} className={position <= 3 ? 'gd-row-top' : undefined}>
                      <td>{position}</td>
                      <th scope="row">{driver.awayName}</th>
                      <td>{driver.homeName || '-'}</td>
                      <td>{driver.subtitle || '-'}</td>
                      <td>{driver.points ?? '-'}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </section>
        </>
      )}
      <WatchSection {...props} />
    </div>
  );
}

export function ParScore({ score }: { score: string | undefined }) {
  const { text, kind } = golfScore(score);
  return <span className={`gd-par gd-par-${kind}`}>{text}</span>;
}

export function GolfDetail(props: EventDetailProps) {
  const { event } = props;
  const { t } = useTranslation();
  const players = rows(event);
  const rounds = players[0]?.roundScores?.length ?? 0;
  return (
    <div className="gd-body">
      <EventMeta event={event} />
      {players.length === 0 ? (
        <Unavailable text={t('sports:leaderboardUnavailable')} />
      ) : (
        <table className="gd-table gd-leaderboard">
          <thead>
            <tr>
              <th scope="col">{t('sports:pos')}</th>
              <th scope="col">{t('sports:player')}</th>
              {Array.from({ length: rounds }, (_, round) => (
                <th key={round} scope="col">
                  {t('sports:detail.round', { num: round + 1 })}
                </th>
              ))}
              <th scope="col">{t('sports:total')}</th>
            </tr>
          </thead>
          <tbody>
            {players.map((player, index) => (
              <tr key={player.id} className={index === 0 ? 'gd-row-top' : undefined}>
                <td>{player.position ?? index + 1}</td>
                <th scope="row">
                  <span className="gd-player">
                    {player.awayLogo ? <img className="gd-flag" src={player.awayLogo} alt="" /> : null}
                    <span className="gd-player-name">{player.awayName}</span>
                  </span>
                </th>
                {Array.from({ length: rounds }, (_, round) => (
                  <td key={round}>{player.roundScores?.[round] || '-'}</td>
                ))}
                <td>
                  <ParScore score={player.subtitle} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <WatchSection {...props} />
    </div>
  );
}

export function TennisDetail(props: EventDetailProps) {
  const { event } = props;
  const { t } = useTranslation();
  const matches = rows(event);
  const groups = new Map<string, SportsMatch[]>();
  for (const match of matches) {
    const name = match.groupName || t('sports:matches');
    groups.set(name, [...(groups.get(name) ?? []), match]);
  }
  return (
    <div className="gd-body">
      <EventMeta event={event} />
      {matches.length === 0 && <Unavailable text={t('sports:matchesUnavailable')} />}
      {[...groups].map(([name, list]) => (
        <section key={name} className="gd-section">
          <h4 className="gd-section-title">{name}</h4>
          <ul className="gd-tennis">
            {list.map((match) => (
              <li key={match.id} className="gd-tennis-match">
                <span className="gd-player">
                  {match.awayLogo ? <img className="gd-flag" src={match.awayLogo} alt="" /> : null}
                  <span className="gd-player-name">{match.awayName}</span>
                </span>
                <span className="gd-vs">{t('sports:vs')}</span>
                <span className="gd-player">
                  {match.homeLogo ? <img className="gd-flag" src={match.homeLogo} alt="" /> : null}
                  <span className="gd-player-name">{match.homeName}</span>
                </span>
                {match.roundScores !== undefined && match.roundScores.length > 0 && (
                  <span className="gd-sets">{match.roundScores.join(' ')}</span>
                )}
                {match.status === 'live' && <LiveBadge />}
                {match.subtitle ? <span className="gd-muted">{match.subtitle}</span> : null}
              </li>
            ))}
          </ul>
        </section>
      ))}
      <WatchSection {...props} />
    </div>
  );
}
