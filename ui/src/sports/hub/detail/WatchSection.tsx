// The game centre's ways to watch: the channels linked to either team (first
// the primary, then the backups), the game's broadcasters, and a search of the
// user's channels for the game. A linked channel or a found one plays at once;
// a broadcaster goes to the host's channel search when it passes one, else it
// is looked up among the user's channels like the game itself.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SportsEvent } from '../../data';
import { buildGameSearchTerms } from '../../channels/gameSearchTerms';
import { searchGameStreams, type GameStreamChannel } from '../../channels/gameStreamSearch';
import { useTeamChannelLinksStore, useTeamLinks } from '../../links/linksStore';

/** How many found channels the game centre lists. */
export const DETAIL_STREAM_LIMIT = 15;

export interface WatchSectionProps {
  event: SportsEvent;
  /** Plays a channel of the user's library by its stream id. */
  onWatch?(streamId: string): void;
  /** The host's channel search for a broadcaster's name. */
  onChannelClick?(name: string): void;
  /** Team games name each broadcaster's market too. */
  showMarket?: boolean;
}

type Search = { what: string; state: 'searching' } | { what: string; state: 'done'; hits: GameStreamChannel[] };

export function WatchSection({ event, onWatch, onChannelClick, showMarket = false }: WatchSectionProps) {
  const { t } = useTranslation();
  const ensureLoaded = useTeamChannelLinksStore((s) => s.ensureLoaded);
  const homeLinks = useTeamLinks(event.league.id, event.homeTeam.id);
  const awayLinks = useTeamLinks(event.league.id, event.awayTeam.id);
  const [search, setSearch] = useState<Search | null>(null);

  useEffect(() => {
    void ensureLoaded();
  }, [ensureLoaded]);

  useEffect(() => {
    setSearch(null);
  }, [event.id]);

  // Searches are named with the game, so one answering for another game is dropped.
  const runSearch = (name: string, phrases: string[]) => {
    const what = `${event.id}|${name}`;
    if (search?.what === what && search.state === 'done') {
      setSearch(null);
      return;
    }
    setSearch({ what, state: 'searching' });
    void searchGameStreams(phrases, event.league.id, DETAIL_STREAM_LIMIT).then((hits) =>
      setSearch((now) => (now?.what === what ? { what, state: 'done', hits } : now)),
    );
  };

  const gameSearch = () =>
    runSearch('game', buildGameSearchTerms(event.homeTeam.name, event.awayTeam.name, event.league.id, event.title));

  const links = [...awayLinks, ...homeLinks];
  const showSearchButton = onWatch !== undefined;

  if (links.length === 0 && event.channels.length === 0 && !showSearchButton) return null;

  return (
    <section className="gd-watch" aria-label={t('sports:watchOn')}>
      {onWatch !== undefined && links.length > 0 && (
        <div className="gd-watch-row">
          {links.map((link, index) => (
            <button
              key={link.id}
              type="button"
              className={index === 0 ? 'gd-watch-button gd-watch-primary' : 'gd-watch-button'}
              onClick={() => onWatch(link.stream_id)}
            >
              ▶ {t('sports:watchOn')}: {link.channel_name}
            </button>
          ))}
        </div>
      )}
      {event.channels.length > 0 && (
        <div className="gd-watch-row">
          {event.channels.map((channel) => (
            <button
              key={channel.name}
              type="button"
              className="gd-watch-button gd-watch-broadcaster"
              onClick={() =>
                onChannelClick !== undefined ? onChannelClick(channel.name) : onWatch !== undefined && runSearch(`api:${channel.name}`, [channel.name])
              }
            >
              {t('sports:watchOn')} {channel.name}
              {showMarket && channel.country ? <span className="gd-market"> ({channel.country})</span> : null}
            </button>
          ))}
        </div>
      )}
      {showSearchButton && (
        <div className="gd-watch-row">
          <button
            type="button"
            className="gd-watch-button gd-watch-search"
            title={search?.what === `${event.id}|game` && search.state === 'done' ? t('sports:hideSearchResults') : t('sports:findStreams')}
            aria-expanded={search?.what === `${event.id}|game`}
            onClick={gameSearch}
          >
            🔍 {t('sports:listStreamsHere')}
          </button>
        </div>
      )}
      {search !== null && onWatch !== undefined && (
        <div className="gd-watch-row gd-watch-hits" aria-live="polite">
          {search.state === 'searching' ? (
            <span className="gd-muted">{t('sports:searchingStreams')}</span>
          ) : search.hits.length === 0 ? (
            <span className="gd-muted">{t('sports:noStreamsFound')}</span>
          ) : (
            search.hits.map((hit) => (
              <button key={hit.stream_id} type="button" className="gd-watch-button gd-watch-hit" onClick={() => onWatch(hit.stream_id)}>
                ▶ {hit.name ?? hit.stream_id}
              </button>
            ))
          )}
        </div>
      )}
    </section>
  );
}
