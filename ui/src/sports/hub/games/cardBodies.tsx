// The bodies of a game card by the event's shape: a fight card, a race, a
// golf leaderboard, a tennis match, or two teams facing each other.
import { useTranslation } from 'react-i18next';
import { ordinal, type SportsEvent, type SportsMatch } from '../../data';
import type { TeamChannelLink } from '../../links/linksStore';
import { golfScore } from './gameStatus';
import { TeamFace, TeamLogo } from './TeamLogo';
import { TeamPlayButton } from './TeamPlayButton';

interface BodyProps {
  event: SportsEvent;
  startText: string;
}

const LiveDot = () => <span className="gc-live-dot" aria-hidden="true" />;

// A flag that does not load takes no room beside the name.
const Flag = ({ src }: { src?: string }) =>
  src === undefined ? null : <img className="gc-flag" src={src} alt="" onError={(failed) => (failed.currentTarget.hidden = true)} />;

function EventHead({ event }: { event: SportsEvent }) {
  return (
    <div className="gc-event-head">
      <div className="gc-event-title">{event.title}</div>
      {event.venue !== undefined && <div className="gc-event-venue">{event.venue}</div>}
    </div>
  );
}

export function FightBody({ event, startText }: BodyProps) {
  const { t } = useTranslation();
  const bouts = event.matches ?? [];
  return (
    <div className="gc-body gc-body-fight">
      <EventHead event={event} />
      <div className="gc-main-event">
        <Side name={event.awayTeam.name} logo={event.awayTeam.logo} />
        <div className="gc-centre">
          <span className="gc-vs">{t('sports:vs')}</span>
          {event.status === 'scheduled' && <span className="gc-start">{startText}</span>}
        </div>
        <Side name={event.homeTeam.name} logo={event.homeTeam.logo} />
      </div>
      <div className="gc-section-title">{t('sports:fightCard')}</div>
      <ul className="gc-rows">
        {bouts.map((bout) => (
          <li key={bout.id} className="gc-row">
            <span className="gc-row-main">
              {bout.awayName} <span className="gc-muted">{t('sports:vs')}</span> {bout.homeName}
            </span>
            {bout.subtitle !== undefined && <span className="gc-muted">{bout.subtitle}</span>}
            {bout.status === 'live' && <LiveDot />}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function RaceBody({ event, startText }: BodyProps) {
  const podium = (event.matches ?? []).slice(0, 3);
  return (
    <div className="gc-body gc-body-race">
      <EventHead event={event} />
      {podium.length === 0 ? (
        <div className="gc-start">{startText}</div>
      ) : (
        <ol className="gc-podium">
          {podium.map((driver, index) => (
            <li key={driver.id} className={`gc-podium-step gc-podium-${index + 1}`}>
              <span className="gc-podium-rank">{ordinal(index + 1)}</span>
              <TeamLogo name={driver.awayName} logo={driver.awayLogo} size="sm" />
              <span className="gc-row-main">{driver.awayName}</span>
              <span className="gc-muted">{driver.homeName}</span>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

export function GolfScore({ score }: { score: string | undefined }) {
  const shown = golfScore(score);
  return <span className={`gc-golf-score gc-golf-${shown.kind}`}>{shown.text}</span>;
}

export function GolfBody({ event, startText }: BodyProps) {
  const { t } = useTranslation();
  const players = (event.matches ?? []).slice(0, 5);
  return (
    <div className="gc-body gc-body-golf">
      <EventHead event={event} />
      {players.length === 0 ? (
        <div className="gc-start">{startText}</div>
      ) : (
        <table className="gc-table">
          <thead>
            <tr>
              <th>{t('sports:pos')}</th>
              <th>{t('sports:player')}</th>
              <th>{t('sports:score')}</th>
            </tr>
          </thead>
          <tbody>
            {players.map((player, index) => (
              <tr key={player.id} className={index === 0 ? 'gc-leader' : undefined}>
                <td>{player.position ?? index + 1}</td>
                <td>
                  <Flag src={player.awayLogo} />
                  {player.awayName}
                </td>
                <td>
                  <GolfScore score={player.subtitle} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function TennisPlayer({ name, flag }: { name: string; flag?: string }) {
  return (
    <span className="gc-tennis-player">
      <Flag src={flag} />
      {name}
    </span>
  );
}

export function TennisBody({ event, startText }: BodyProps) {
  const { t } = useTranslation();
  const match: SportsMatch | undefined = event.matches?.[0];
  return (
    <div className="gc-body gc-body-tennis">
      <EventHead event={event} />
      {match === undefined ? (
        <div className="gc-start">{startText}</div>
      ) : (
        <div className="gc-tennis-match">
          <div className="gc-tennis-group">
            {match.groupName}
            {match.status === 'live' && (
              <span className="gc-live-badge">
                <LiveDot />
                {t('sports:statusLive')}
              </span>
            )}
          </div>
          <div className="gc-tennis-players">
            <TennisPlayer name={match.awayName} flag={match.awayLogo} />
            <span className="gc-vs">{t('sports:vs')}</span>
            <TennisPlayer name={match.homeName} flag={match.homeLogo} />
          </div>
          {(match.roundScores ?? []).length > 0 && <div className="gc-sets">{(match.roundScores ?? []).join('  ')}</div>}
        </div>
      )}
    </div>
  );
}

interface SideProps {
  name: string;
  logo?: string;
  winning?: boolean;
  links?: readonly TeamChannelLink[];
  onPlay?(link: TeamChannelLink): void;
  onOpen?(): void;
}

function Side({ name, logo, winning, links, onPlay, onOpen }: SideProps) {
  return (
    <div className={winning ? 'gc-side gc-winning' : 'gc-side'}>
      <TeamFace name={name} logo={logo} size="lg" onOpen={onOpen} />
      {links !== undefined && onPlay !== undefined && <TeamPlayButton links={links} onPlay={onPlay} />}
    </div>
  );
}

interface TeamBodyProps extends BodyProps {
  statusText: string;
  leader: 'home' | 'away' | null;
  homeLinks: readonly TeamChannelLink[];
  awayLinks: readonly TeamChannelLink[];
  onPlay?(link: TeamChannelLink): void;
  /** Opens a side's team page. */
  onOpenTeam?(side: 'home' | 'away'): void;
}

/** The middle of a two-sided card: "VS" and the start before the game, else the score (leader marked) and progress. */
export function ScoreCentre({ event, startText, statusText, leader }: BodyProps & { statusText: string; leader: 'home' | 'away' | null }) {
  const { t } = useTranslation();
  const score = (value: number | undefined) => (value === undefined ? '-' : String(value));
  return (
    <div className="gc-centre">
      {event.status === 'scheduled' ? (
        <>
          <span className="gc-vs">{t('sports:vs')}</span>
          <span className="gc-start">{startText}</span>
        </>
      ) : (
        <>
          <span className="gc-score">
            <span className={leader === 'away' ? 'gc-winning' : undefined}>{score(event.awayScore)}</span>
            <span className="gc-muted">:</span>
            <span className={leader === 'home' ? 'gc-winning' : undefined}>{score(event.homeScore)}</span>
          </span>
          {statusText !== '' && <span className="gc-status-text">{statusText}</span>}
        </>
      )}
    </div>
  );
}

export function TeamGameBody({ event, startText, statusText, leader, homeLinks, awayLinks, onPlay, onOpenTeam }: TeamBodyProps) {
  const open = (side: 'home' | 'away') => (onOpenTeam === undefined ? undefined : () => onOpenTeam(side));
  return (
    <div className="gc-body gc-body-team">
      <Side name={event.awayTeam.name} logo={event.awayTeam.logo} winning={leader === 'away'} links={awayLinks} onPlay={onPlay} onOpen={open('away')} />
      <ScoreCentre event={event} startText={startText} statusText={statusText} leader={leader} />
      <Side name={event.homeTeam.name} logo={event.homeTeam.logo} winning={leader === 'home'} links={homeLinks} onPlay={onPlay} onOpen={open('home')} />
    </div>
  );
}
