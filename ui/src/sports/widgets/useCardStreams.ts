// A live game card's stream search: the results the sidebar's prefetch or an
// earlier 15-channel search left in the page-wide cache show at once;
// otherwise one search runs and its answer is kept under the card's key.
import { useCallback, useRef, useState } from 'react';
import { buildGameSearchTerms } from '../channels/gameSearchTerms';
import { requestKey } from '../channels/gameStreamQueue';
import { getCachedGameStreams, searchCacheKey, searchGameStreams, setCachedGameStreams, type GameStreamChannel } from '../channels/gameStreamSearch';
import type { SportsEvent } from '../data/types';

export const CARD_SEARCH_LIMIT = 15;

/** The cache keys a card looks under: its own (the prefetch's), then a plain search's of 15 channels. */
export function cardStreamKeys(event: SportsEvent): { terms: string[]; request: string; search: string } {
  const terms = buildGameSearchTerms(event.homeTeam.name, event.awayTeam.name, event.league.id, event.title);
  return {
    terms,
    request: requestKey(event.id, terms, event.league.id),
    search: searchCacheKey(terms, event.league.id, CARD_SEARCH_LIMIT),
  };
}

export function useCardStreams(event: SportsEvent) {
  const [results, setResults] = useState<GameStreamChannel[] | null>(null);
  const [searching, setSearching] = useState(false);
  const latest = useRef(event);
  latest.current = event;

  const toggle = useCallback(() => {
    if (results !== null && results.length > 0) {
      setResults(null);
      return;
    }
    const keys = cardStreamKeys(latest.current);
    const cached = getCachedGameStreams(keys.request) ?? getCachedGameStreams(keys.search);
    if (cached !== null) {
      setResults(cached);
      return;
    }
    setSearching(true);
    setResults(null);
    void searchGameStreams(keys.terms, latest.current.league.id, CARD_SEARCH_LIMIT)
      .then((found) => {
        setCachedGameStreams(keys.request, found);
        return found;
      })
      .catch(() => [] as GameStreamChannel[])
      .then((found) => {
        setResults(found);
        setSearching(false);
      });
  }, [results]);

  return { results, searching, toggle, hide: () => setResults(null) };
}
