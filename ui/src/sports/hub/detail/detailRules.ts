// The game centre's choices that do not draw anything: which layout a game
// gets, which side's players show, which side scored a play and the icon of
// a rugby match event.
import { eventKindOf, type EventKind, type GameDetails, type PlayerStatsGroup, type SportsEvent } from '../../data';

export type DetailVariant = EventKind | 'rugby';

/**
 * The layout of a game: the individual sports by their league (their rows
 * carry the card, the field or the draw), rugby by its sport, and every other
 * league as a game between two teams.
 */
export function detailVariantOf(event: Pick<SportsEvent, 'league'>): DetailVariant {
  const kind = eventKindOf(event.league.id);
  return kind === 'team' && event.league.sport.toLowerCase() === 'rugby' ? 'rugby' : kind;
}

export type Side = 'away' | 'home';

/**
 * The side whose players show: the one asked for, unless it has no player
 * tables while the other has (a box score often lists only one team).
 */
export function shownPlayersSide(asked: Side, away: readonly PlayerStatsGroup[], home: readonly PlayerStatsGroup[]): Side {
  const has = (side: Side) => (side === 'away' ? away : home).length > 0;
  if (!has(asked) && has(asked === 'away' ? 'home' : 'away')) return asked === 'away' ? 'home' : 'away';
  return asked;
}

/** Which side scored a play, by its team id against the ids of the summary and of the event. */
export function scoringSide(
  teamId: string | undefined,
  details: Pick<GameDetails, 'homeTeam' | 'awayTeam'> | null,
  event: Pick<SportsEvent, 'homeTeam' | 'awayTeam'>,
): Side | null {
  if (teamId === undefined || teamId === '') return null;
  if (teamId === details?.homeTeam.id || teamId === event.homeTeam.id) return 'home';
  if (teamId === details?.awayTeam.id || teamId === event.awayTeam.id) return 'away';
  return null;
}

const MATCH_EVENT_ICONS: readonly [RegExp, string][] = [
  [/try/, '🏉'],
  [/conversion/, '✓'],
  [/penalty/, '🥅'],
  [/drop/, '⬇️'],
  [/yellow/, '🟨'],
  [/red/, '🟥'],
  [/substitut/, '↔️'],
];

/** The icon of a rugby match event by its type. */
export function matchEventIcon(type: string): string {
  const lower = type.toLowerCase();
  return MATCH_EVENT_ICONS.find(([pattern]) => pattern.test(lower))?.[1] ?? '•';
}
