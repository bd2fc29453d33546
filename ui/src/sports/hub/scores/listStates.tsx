// What a games list shows before and instead of its games.
import { useTranslation } from 'react-i18next';
import type { ReactNode } from 'react';
import type { SportsEvent } from '../../data';
import { GameCard, GameCardSkeleton } from '../games/GameCard';
import type { HubTabProps } from '../hubTabs';

const SKELETON_CARDS = 6;

export function SkeletonGrid() {
  return (
    <div className="gl-grid" aria-busy="true">
      {Array.from({ length: SKELETON_CARDS }, (_, index) => (
        <GameCardSkeleton key={index} />
      ))}
    </div>
  );
}

export function ListError({ message, onRetry }: { message: string; onRetry(): void }) {
  const { t } = useTranslation();
  return (
    <div className="gl-message" role="alert">
      <p>{message}</p>
      <button type="button" className="sh-button" onClick={onRetry}>
        {t('sports:retry')}
      </button>
    </div>
  );
}

export function ListEmpty({ title, text }: { title: string; text: string }) {
  return (
    <div className="gl-message">
      <h3>{title}</h3>
      <p>{text}</p>
    </div>
  );
}

/** One headed section of game cards; the cards open the game, search the guide and play channels through the tab's actions. */
export function GameGroup({ label, heading, events, actions }: { label: string; heading: ReactNode; events: readonly SportsEvent[]; actions: HubTabProps }) {
  return (
    <section className="gl-group" aria-label={label}>
      <h3 className="gl-group-title">{heading}</h3>
      <div className="gl-grid">
        {events.map((event) => (
          <GameCard
            key={`${event.league.id}:${event.id}`}
            event={event}
            onClick={actions.onOpenGame}
            onChannelClick={actions.onSearchChannels}
            onSearchTeams={actions.onSearchChannels}
            onPlayChannel={actions.onPlayChannel}
            onOpenTeam={(team, league) => actions.onOpenTeam({ ...team, leagueId: team.leagueId || league })}
          />
        ))}
      </div>
    </section>
  );
}
