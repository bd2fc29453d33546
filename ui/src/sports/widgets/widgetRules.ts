// The rules of the live-sports widgets over the player, as plain functions:
// the hidden matches, when the score strip shows and when it scrolls, the
// league filters, the placeholder of a team without a logo, where a menu
// opens, and which leagues and slots the link dialog offers.
import { readStoredText, writeStoredText, pageStorage } from '../../common/storage';
import { INDIVIDUAL_SPORT_LEAGUES, SPORT_CATEGORY_NAMES, SPORTS_LEAGUES, type SportsLeague } from '../data/leagues';
import type { SportsEvent, SportsTeam } from '../data/types';
import type { TeamChannelLink } from '../links/linksStore';

export const HIDDEN_EVENTS_KEY = 'zelmo_hidden_sports_events';

/** The hidden match ids; none when the key is missing or not a JSON array. */
export function readHiddenEvents(): string[] {
  const text = readStoredText(HIDDEN_EVENTS_KEY);
  if (text === null) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return [];
  }
}

export function hideEvent(id: string): string[] {
  const hidden = readHiddenEvents();
  if (hidden.includes(id)) return hidden;
  const next = [...hidden, id];
  writeStoredText(HIDDEN_EVENTS_KEY, JSON.stringify(next));
  return next;
}

export function restoreHiddenEvents(): void {
  try {
    pageStorage()?.removeItem(HIDDEN_EVENTS_KEY);
  } catch {
    // A blocked storage has nothing hidden to forget.
  }
}

export type TickerMode = 'autohide' | 'persistent';

export function tickerModeOf(stored: unknown): TickerMode | null {
  return stored === 'autohide' || stored === 'persistent' ? stored : null;
}

export function withoutHidden(events: readonly SportsEvent[], hidden: readonly string[]): SportsEvent[] {
  return hidden.length === 0 ? [...events] : events.filter((event) => !hidden.includes(event.id));
}

/** The strip shows on the full player only, with something to show, and in autohide mode only with the controls. */
export function tickerShows(state: { activeView: string; mode: TickerMode; showControls: boolean; count: number }): boolean {
  return state.activeView === 'none' && (state.mode === 'persistent' || state.showControls) && state.count > 0;
}

export const MARQUEE_GAP_PX = 16;
export const MARQUEE_SLACK_PX = 24;
export const MARQUEE_SECONDS_PER_ITEM = 4;

/**
 * The seconds one round of the scrolling strip takes, or null while the
 * items fit (with their gaps) in the strip and it stands still.
 */
export function marqueeDuration(itemWidths: readonly number[], stripWidth: number): number | null {
  if (itemWidths.length === 0) return null;
  const content = itemWidths.reduce((sum, width) => sum + width + MARQUEE_GAP_PX, 0) - MARQUEE_GAP_PX;
  if (content <= stripWidth + MARQUEE_SLACK_PX) return null;
  return Math.max(1, itemWidths.length) * MARQUEE_SECONDS_PER_ITEM;
}

/** A side is winning only when strictly ahead. */
export function winningSide(event: Pick<SportsEvent, 'homeScore' | 'awayScore'>): 'home' | 'away' | null {
  const home = event.homeScore ?? 0;
  const away = event.awayScore ?? 0;
  if (home > away) return 'home';
  if (away > home) return 'away';
  return null;
}

export interface LeagueFilter {
  id: string;
  name: string;
  count: number;
}

/** One filter per league in order of first appearance; none when the games are all of one league. */
export function leagueFilters(events: readonly SportsEvent[]): LeagueFilter[] {
  const byLeague = new Map<string, LeagueFilter>();
  for (const event of events) {
    const entry = byLeague.get(event.league.id);
    if (entry === undefined) byLeague.set(event.league.id, { id: event.league.id, name: event.league.name, count: 1 });
    else entry.count += 1;
  }
  return byLeague.size > 1 ? [...byLeague.values()] : [];
}

export function filterByLeague(events: readonly SportsEvent[], league: string | null): SportsEvent[] {
  return league === null ? [...events] : events.filter((event) => event.league.id === league);
}

/** The colour of a team's placeholder, from a hash of its name. */
export function nameColor(name: string): string {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) hash = name.charCodeAt(i) + (hash << 5) - hash;
  return `hsl(${Math.abs(hash) % 360}, 60%, 45%)`;
}

export function nameInitials(name: string): string {
  return name
    .split(' ')
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join('');
}

export const MENU_DEFAULT_WIDTH_PX = 210;

export { menuPlacement } from '../hub/games/menuPlacement';

/** Team sports only; of those, the user's enabled leagues when any are enabled. */
export function linkableLeagues(enabled: readonly string[]): SportsLeague[] {
  const teamLeagues = SPORTS_LEAGUES.filter((league) => !INDIVIDUAL_SPORT_LEAGUES.includes(league.id));
  return enabled.length === 0 ? teamLeagues : teamLeagues.filter((league) => enabled.includes(league.id));
}

const SPORT_ORDER = ['football', 'basketball', 'baseball', 'hockey', 'soccer', 'rugby', 'rugby-league', 'australian-football'];

export function linkableSports(leagues: readonly SportsLeague[]): { id: string; name: string }[] {
  const present = [...new Set(leagues.map((league) => league.category))];
  const known = SPORT_ORDER.filter((sport) => present.includes(sport));
  const others = present.filter((sport) => !SPORT_ORDER.includes(sport));
  return [...known, ...others].map((id) => ({ id, name: SPORT_CATEGORY_NAMES[id] ?? id }));
}

export const TEAM_SEARCH_FROM = 8;

export function filterTeams(teams: readonly SportsTeam[], query: string): SportsTeam[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...teams];
  return teams.filter((team) => team.name.toLowerCase().includes(needle) || team.shortName.toLowerCase().includes(needle));
}

export interface TeamSlot {
  position: number;
  link: TeamChannelLink | null;
  current: boolean;
}

/** One slot per link; a channel not yet linked to the team also gets the empty slot after them. */
export function teamSlots(links: readonly TeamChannelLink[], streamId: string): TeamSlot[] {
  const slots = links.map((link, position) => ({ position, link, current: link.stream_id === streamId }));
  if (slots.some((slot) => slot.current)) return slots;
  return [...slots, { position: links.length, link: null, current: false }];
}

/** The strip and the sidebar stay off over films, episodes and recordings. */
export function widgetsOverPlayback(nowPlaying: { live: boolean; idle: boolean }, pictureInPicture: boolean): boolean {
  return !pictureInPicture && (nowPlaying.live || nowPlaying.idle);
}

/** The viewers a channel may be sent to besides the main player, by multiview layout. */
export function pickerScreens(layout: string): number[] {
  if (layout === 'pip' || layout === 'sbs') return [2];
  if (layout === '2x2' || layout === 'bigbottom') return [2, 3, 4];
  return [];
}

/** The overlay button's cycle: off, autohide, persistent, off. */
export function nextTickerMode(mode: TickerMode | null): TickerMode | null {
  if (mode === null) return 'autohide';
  return mode === 'autohide' ? 'persistent' : null;
}
