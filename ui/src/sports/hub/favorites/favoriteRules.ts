// Which games belong to a favourite team, which of them are today's, and the
// order the cards are shown in. A team id alone means nothing across sports
// (NFL team 1 is not NBA team 1), so every match also needs both leagues known.
import type { SportsEvent } from '../../data';
import type { TeamDetails } from '../../data';
import type { FavoriteTeam } from '../../preferences/favoritesStore';
import { detectTeamLeague } from '../../preferences/leagueDetection';

const clean = (value: unknown) => (typeof value === 'string' ? value.trim().toLowerCase() : '');

/** The favourite's league: the stored one, else the one its logo or name tells; null when neither. */
export function favoriteLeague(favorite: Pick<FavoriteTeam, 'leagueId' | 'logo' | 'name'>): string | null {
  const own = clean(favorite.leagueId);
  if (own !== '') return own;
  const detected = detectTeamLeague({ logo: favorite.logo, name: favorite.name }).leagueId;
  return detected === null ? null : detected.toLowerCase();
}

/** The favourite's identity across sports: league and id, or the name when no league is known. */
export function favoriteTeamKey(favorite: Pick<FavoriteTeam, 'id' | 'leagueId' | 'logo' | 'name'>): string {
  const league = favoriteLeague(favorite);
  if (league !== null) return `${league}-${favorite.id}`;
  const name = (typeof favorite.name === 'string' && favorite.name !== '' ? favorite.name : 'unknown').toLowerCase();
  return `unknown-${favorite.id}-${name.replace(/[^a-z0-9]+/g, '-')}`;
}

/** The event's league: its own, else its home team's, else its away team's; empty when none. */
export function eventLeague(event: SportsEvent): string {
  return clean(event.league?.id) || clean(event.homeTeam.leagueId) || clean(event.awayTeam.leagueId);
}

export function isFavoriteTeamEvent(event: SportsEvent, favorite: FavoriteTeam): boolean {
  if (favorite.needsLeagueResolution) return false;
  const own = favoriteLeague(favorite);
  const league = eventLeague(event);
  if (own === null || league === '' || own !== league) return false;
  return event.homeTeam.id === favorite.id || event.awayTeam.id === favorite.id;
}

export interface FavoriteGames {
  live: SportsEvent | null;
  next: SportsEvent | null;
}

const upcoming = (event: SportsEvent | undefined, now: number): event is SportsEvent =>
  event !== undefined && event.status === 'scheduled' && event.startTime.getTime() > now;

/** The favourite's live game on the live feed, and its next game (feed first, then the fetched details). */
export function favoriteGames(
  favorite: FavoriteTeam,
  feed: readonly SportsEvent[],
  details: TeamDetails | null | undefined,
  now: number,
  isLive: (event: SportsEvent, now: number) => boolean,
): FavoriteGames {
  const own = feed.filter((event) => isFavoriteTeamEvent(event, favorite));
  const live = own.find((event) => isLive(event, now)) ?? null;
  const next = own.find((event) => upcoming(event, now)) ?? (upcoming(details?.nextEvent, now) ? details.nextEvent : null);
  return { live, next: next ?? null };
}

export interface TodayGame {
  favorite: FavoriteTeam;
  event: SportsEvent;
  live: boolean;
}

/**
 * "Your Teams Today": per favourite in stored order its live game, else its
 * next game when it starts before midnight (local time); a game between two
 * favourites is listed once.
 */
export function todayGames(
  favorites: readonly FavoriteTeam[],
  games: ReadonlyMap<FavoriteTeam, FavoriteGames>,
  now: number,
): TodayGame[] {
  const today = new Date(now);
  const endOfDay = new Date(today.getFullYear(), today.getMonth(), today.getDate(), 23, 59, 59, 999).getTime();
  const listed = new Set<string>();
  const result: TodayGame[] = [];
  for (const favorite of favorites) {
    const { live, next } = games.get(favorite) ?? { live: null, next: null };
    const start = next?.startTime.getTime() ?? Number.NaN;
    const event = live ?? (next !== null && start > now && start <= endOfDay ? next : null);
    if (event === null || listed.has(event.id)) continue;
    listed.add(event.id);
    result.push({ favorite, event, live: live !== null });
  }
  return result;
}

/** The cards' order: pinned first, then the teams playing live, otherwise as stored. */
export function orderFavoriteCards(
  favorites: readonly FavoriteTeam[],
  hasLive: (favorite: FavoriteTeam) => boolean,
): FavoriteTeam[] {
  const rank = (favorite: FavoriteTeam) => (favorite.isPinned === true ? 0 : hasLive(favorite) ? 1 : 2);
  return favorites
    .map((favorite, index) => ({ favorite, index }))
    .sort((a, b) => rank(a.favorite) - rank(b.favorite) || a.index - b.index)
    .map(({ favorite }) => favorite);
}

/** The win fraction shown after the record, as a whole percentage; null without one. */
export function winPercentText(fraction: number | undefined): string | null {
  if (fraction === undefined || !Number.isFinite(fraction) || fraction === 0) return null;
  return `${Math.round(fraction * 100)}%`;
}
