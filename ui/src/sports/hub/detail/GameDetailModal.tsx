// The game centre: one game's details over the page, laid out by the kind of
// event (a game between two teams, rugby, a fight card, a race, golf or
// tennis). The summary is fetched on opening; an answer that arrives after
// the centre closed or moved to another game is dropped. A player's name in
// the tables opens that player's card.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../../common/Dialog';
import { fetchGameDetails, type GameDetails, type SportsEvent } from '../../data';
import { AthleteModal } from './AthleteModal';
import { detailVariantOf } from './detailRules';
import { FightDetail, GolfDetail, RaceDetail, TennisDetail } from './EventDetails';
import { RugbyDetail } from './RugbyDetail';
import { TeamGameDetail } from './TeamGameDetail';
import './gameDetail.css';

export interface GameDetailModalProps {
  event: SportsEvent;
  onClose(): void;
  /** Plays a channel of the user's library by its stream id (a team's linked channel or a found one). */
  onWatch?(streamId: string): void;
  /** The host's channel search for a broadcaster's name. */
  onChannelClick?(name: string): void;
  /** "glass" only changes the look. */
  variant?: 'default' | 'glass';
}

export function GameDetailModal({ event, onClose, onWatch, onChannelClick, variant = 'default' }: GameDetailModalProps) {
  const { t } = useTranslation();
  const [details, setDetails] = useState<GameDetails | null>(null);
  const [loading, setLoading] = useState(true);
  const [athleteId, setAthleteId] = useState<string | null>(null);
  const kind = detailVariantOf(event);

  useEffect(() => {
    let current = true;
    setDetails(null);
    setLoading(true);
    void fetchGameDetails(event.id, event.league.id)
      .then((answer) => current && setDetails(answer))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [event.id, event.league.id]);

  const title = event.title || `${event.awayTeam.name} ${t('sports:vs')} ${event.homeTeam.name}`;
  const watch = { onWatch, onChannelClick };
  const teamProps = { event, details, ...watch, onOpenAthlete: setAthleteId };
  return (
    <Dialog
      title={title}
      onClose={onClose}
      backdrop
      className={`gd-dialog gd-${variant}`}
      data-tab={kind}
      icon={
        <span className="gd-league">
          <span className="gd-sport">{event.league.sport.toUpperCase()}</span>
          <span className="gd-league-name">{event.league.name}</span>
        </span>
      }
    >
      <div className="gd-content" data-variant={kind} aria-busy={loading}>
        {loading && <div className="guide-spinner gd-spinner" role="progressbar" aria-label={t('sports:loading')} />}
        {kind === 'team' && <TeamGameDetail {...teamProps} />}
        {kind === 'rugby' && <RugbyDetail {...teamProps} />}
        {kind === 'fight' && <FightDetail event={event} {...watch} />}
        {kind === 'race' && <RaceDetail event={event} {...watch} />}
        {kind === 'golf' && <GolfDetail event={event} {...watch} />}
        {kind === 'tennis' && <TennisDetail event={event} {...watch} />}
      </div>
      {athleteId !== null && <AthleteModal athleteId={athleteId} leagueId={event.league.id} onClose={() => setAthleteId(null)} />}
    </Dialog>
  );
}
