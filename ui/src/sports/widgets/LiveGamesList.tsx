// What the sidebar and the live-games dialog share: the live dot and count,
// the league filters, and the cards or the empty state.
import { useTranslation } from 'react-i18next';
import type { Channel } from '../../live';
import type { SportsEvent } from '../data/types';
import { LiveGameCard } from './LiveGameCard';
import { filterByLeague, leagueFilters } from './widgetRules';

export const LiveDot = ({ count }: { count: number }) => <span className={count > 0 ? 'lg-dot pulsing' : 'lg-dot'} aria-hidden="true" />;
export const LiveCount = ({ count }: { count: number }) => (count > 0 ? <span className="lg-count">{count}</span> : null);

export function LiveHeading({ count }: { count: number }) {
  const { t } = useTranslation();
  return (
    <>
      <LiveDot count={count} />
      <span className="lg-title">{t('sports:liveGames')}</span>
      <LiveCount count={count} />
    </>
  );
}

export interface LiveGamesListProps {
  events: readonly SportsEvent[];
  loading: boolean;
  league: string | null;
  onLeague(league: string | null): void;
  onPlay(channel: Channel): void;
  onOpenGame(event: SportsEvent): void;
  playingStreamId: string | null;
  cardClassName?: string;
}

export function LiveGamesList({ events, loading, league, onLeague, onPlay, onOpenGame, playingStreamId, cardClassName }: LiveGamesListProps) {
  const { t } = useTranslation();
  const filters = leagueFilters(events);
  // A filter of a league whose games have all ended keeps nothing: the list falls back to all.
  const chosen = filters.some((filter) => filter.id === league) ? league : null;
  const kept = filterByLeague(events, chosen);
  return (
    <>
      {filters.length > 0 && (
        <div className="lg-filters" role="group">
          <button type="button" className={chosen === null ? 'lg-filter active' : 'lg-filter'} aria-pressed={chosen === null} onClick={() => onLeague(null)}>
            {t('sports:all')} ({events.length})
          </button>
          {filters.map((filter) => (
            <button key={filter.id} type="button" className={chosen === filter.id ? 'lg-filter active' : 'lg-filter'} aria-pressed={chosen === filter.id} onClick={() => onLeague(filter.id)}>
              {filter.name} ({filter.count})
            </button>
          ))}
        </div>
      )}
      <div className="lg-body">
        {kept.length === 0 ? (
          <div className="lg-empty">
            <span className="lg-empty-icon" aria-hidden="true">
              🏆
            </span>
            <strong>{t('sports:noLiveGamesTitle')}</strong>
            <span>{loading ? t('sports:loadingLiveScores') : t('sports:noLiveGamesSubtitle')}</span>
          </div>
        ) : (
          kept.map((event) => <LiveGameCard key={event.id} event={event} onPlay={onPlay} onOpen={onOpenGame} playingStreamId={playingStreamId} className={cardClassName} />)
        )}
      </div>
    </>
  );
}
