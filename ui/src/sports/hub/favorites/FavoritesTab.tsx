// The hub's "Favorites" tab: which favourite teams play today, a card per
// team (pinned first, then those playing live, otherwise the user's order,
// which the user changes by dragging or with Alt+Up/Down), and the prompt
// that repairs favourites saved without a league.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useRowReorder } from '../../../common/useRowReorder';
import type { Channel } from '../../../live';
import { searchGameStreams, type GameStreamChannel } from '../../channels/gameStreamSearch';
import { isEventLive, type SportsEvent, type TeamDetails } from '../../data';
import { useSportsFavoritesStore, type FavoriteTeam } from '../../preferences/favoritesStore';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { useSportsUI } from '../../uiSlice';
import type { HubTabProps } from '../hubTabs';
import type { TeamPageTeam } from '../team/TeamPage';
import { useLiveScores } from '../liveGames';
import { refreshFavoriteDetails, seedFavoriteDetails } from './favoriteDetails';
import { favoriteGames, favoriteTeamKey, orderFavoriteCards, todayGames, type FavoriteGames } from './favoriteRules';
import { FavoritesRepairModal } from './FavoritesRepairModal';
import { FavoriteTeamCard, TodayGameCard, type SearchPhrases } from './FavoriteTeamCard';

export const LIVE_POLLING_MS = 30_000;
export const STREAM_SEARCH_LIMIT = 15;

/** The inline stream lists and searching marks per card key, with their toggle. */
function useInlineStreams() {
  const [streams, setStreams] = useState<Record<string, GameStreamChannel[] | null>>({});
  const [searching, setSearching] = useState<Record<string, boolean>>({});
  const shown = useRef(streams);
  shown.current = streams;
  const toggle = useCallback(async (key: string, phrases: SearchPhrases) => {
    if (shown.current[key]) {
      setStreams((all) => ({ ...all, [key]: null }));
      return;
    }
    setSearching((all) => ({ ...all, [key]: true }));
    try {
      const found = await searchGameStreams(phrases.terms.length > 0 ? phrases.terms : [phrases.primary], phrases.league || null, STREAM_SEARCH_LIMIT);
      setStreams((all) => ({ ...all, [key]: found }));
    } catch {
      // A failed search leaves the list as it was.
    } finally {
      setSearching((all) => ({ ...all, [key]: false }));
    }
  }, []);
  return { streams, searching, toggle };
}

export function FavoritesTab({ onSearchChannels, onPlayChannel, onOpenGame, onOpenTeam }: HubTabProps) {
  const { t } = useTranslation();
  const favorites = useSportsFavoritesStore((state) => state.favorites);
  const reorder = useSportsFavoritesStore((state) => state.reorderFavorites);
  const repairDismissed = useSportsFavoritesStore((state) => state.repairPromptDismissed);
  const showRepairPrompt = useSportsFavoritesStore((state) => state.showRepairPrompt);
  const prefsLoaded = useSportsPrefsStore((state) => state.loaded);
  const loadSettings = useSportsPrefsStore((state) => state.loadSettings);
  const liveLeagues = useSportsPrefsStore((state) => state.liveLeagues);
  const setTab = useSportsUI((state) => state.setSportsSelectedTab);
  const { events } = useLiveScores({ pollingInterval: LIVE_POLLING_MS, enabled: prefsLoaded, leagues: liveLeagues });
  const [details, setDetails] = useState<Record<string, TeamDetails | null>>(seedFavoriteDetails);
  const { streams, searching, toggle } = useInlineStreams();

  useEffect(() => {
    if (!prefsLoaded) void loadSettings().catch(() => undefined);
  }, [prefsLoaded, loadSettings]);

  const now = Date.now();
  const games = useMemo(() => {
    const map = new Map<FavoriteTeam, FavoriteGames>();
    for (const favorite of favorites) map.set(favorite, favoriteGames(favorite, events, details[favoriteTeamKey(favorite)], Date.now(), isEventLive));
    return map;
  }, [favorites, events, details]);
  const hasLive = useCallback((favorite: FavoriteTeam) => games.get(favorite)?.live != null, [games]);

  // A newer refresh stops the batches of the one before; so does leaving the tab.
  const liveKey = favorites.filter(hasLive).map(favoriteTeamKey).join(',');
  useEffect(() => {
    let stopped = false;
    void refreshFavoriteDetails(favorites, hasLive, (key, found) => setDetails((all) => ({ ...all, [key]: found })), () => stopped);
    return () => {
      stopped = true;
    };
    // hasLive follows the live feed; the key list is what decides a new refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [favorites, liveKey]);

  const ordered = useMemo(() => orderFavoriteCards(favorites, hasLive), [favorites, hasLive]);
  const { rowProps } = useRowReorder(ordered, reorder);
  // The card under the pointer while dragging: the mark goes below it when the dragged card comes from above.
  const [over, setOver] = useState<number | null>(null);
  const cardRowProps = (index: number) => {
    const props = rowProps(index);
    return {
      ...props,
      onDragEnter: () => setOver(index),
      onDrop: (event: DragEvent) => {
        props.onDrop(event);
        setOver(null);
      },
      onDragEnd: () => {
        props.onDragEnd();
        setOver(null);
      },
    };
  };
  const draggedIndex = ordered.findIndex((_, index) => rowProps(index).className.split(' ').includes('dragging'));
  const dropMark = (index: number): 'above' | 'below' | undefined =>
    draggedIndex < 0 || over !== index || index === draggedIndex ? undefined : draggedIndex < index ? 'below' : 'above';
  const today = todayGames(favorites, games, now);
  const needRepair = favorites.filter((favorite) => favorite.needsLeagueResolution);

  const play = useCallback(
    (channel: GameStreamChannel) => onPlayChannel(channel as unknown as Channel),
    [onPlayChannel],
  );
  const openGame = useCallback((event: SportsEvent) => onOpenGame(event), [onOpenGame]);
  const openTeam = useCallback((team: TeamPageTeam) => onOpenTeam(team), [onOpenTeam]);

  if (favorites.length === 0) {
    return (
      <div className="hp-empty fav-empty">
        <h3>{t('sports:noFavoriteTeamsAdded')}</h3>
        <p className="hp-muted">{t('sports:noFavoriteTeamsHint')}</p>
        <button type="button" className="sh-button" onClick={() => setTab('leagues')}>
          {t('sports:browseTeamsLeagues')}
        </button>
      </div>
    );
  }
  return (
    <div className="fav-root">
      {needRepair.length > 0 && (
        <div className="fav-repair-banner" role="status">
          <span>
            {t('sports:repairFavoritesBanner', {
              count: needRepair.length,
              defaultValue: '{{count}} favorite teams need league confirmation so games are never mixed between sports.',
            })}
          </span>
          <button type="button" className="sh-button" onClick={showRepairPrompt}>
            {t('sports:confirmLeague', { defaultValue: 'Confirm League' })}
          </button>
        </div>
      )}
      <section className="hp-card fav-today-section">
        <header className="hp-section-head">
          <h3>🔥 {t('sports:yourTeamsToday')}</h3>
          <span className="hp-muted">{today.length === 0 ? t('sports:noGamesToday') : t('sports:gamesScheduled', { count: today.length })}</span>
        </header>
        {today.length === 0 ? (
          <p className="hp-muted">📅 {t('sports:noTeamsPlayingToday')}</p>
        ) : (
          <div className="fav-today-list">
            {today.map(({ favorite, event, live }) => (
              <TodayGameCard
                key={event.id}
                favorite={favorite}
                event={event}
                live={live}
                streams={streams[`today-${event.id}`]}
                searching={searching[`today-${event.id}`] === true}
                onOpenGame={openGame}
                onSearch={onSearchChannels}
                onPlay={play}
                onToggleStreams={(phrases) => void toggle(`today-${event.id}`, phrases)}
              />
            ))}
          </div>
        )}
      </section>
      <header className="hp-section-head">
        <h3>{t('sports:favoriteTeamsCount', { count: favorites.length })}</h3>
        <span className="hp-muted">{t('sports:dragCardsHint')}</span>
      </header>
      <div className="fav-grid" aria-label={t('sports:tabs.favorites')}>
        {ordered.map((favorite, index) => {
          const key = `fav-${favoriteTeamKey(favorite)}`;
          return (
            <FavoriteTeamCard
              key={key}
              favorite={favorite}
              games={games.get(favorite) ?? { live: null, next: null }}
              details={details[favoriteTeamKey(favorite)]}
              rowProps={cardRowProps(index)}
              dropMark={dropMark(index)}
              streams={streams[key]}
              searching={searching[key] === true}
              onSearch={onSearchChannels}
              onPlay={play}
              onToggleStreams={(phrases) => void toggle(key, phrases)}
              onOpenTeam={openTeam}
            />
          );
        })}
        <button type="button" className="fav-card fav-add" title={t('sports:addNewTeamToFavorites')} onClick={() => setTab('leagues')}>
          <span className="fav-add-plus">+</span>
          <strong>{t('sports:addFavoriteTeam')}</strong>
          <span className="hp-muted">{t('sports:browseLeaguesDesc')}</span>
        </button>
      </div>
      {needRepair.length > 0 && !repairDismissed && <FavoritesRepairModal favorites={needRepair} />}
    </div>
  );
}
