// The sports list a phone shows: the live events (or, when none is live, the
// first ones coming), each with the user's team-to-channel links and the
// library channels matched to it.
import type { SportsEvent, TeamChannelLink } from '../sports';
import type { SportsEventState, SportsTeamState } from './protocol';

export const MAX_EVENTS = 20;
export const UPCOMING_EVENTS = 15;
export const STREAMS_PER_EVENT = 8;

export interface MatchedStream {
  stream_id: string;
  channel_name: string;
  logo: string;
}

/** The sports store as the phone remote reads it. */
export interface SportsFeed {
  events(): readonly SportsEvent[];
  /** Calls the listener whenever the store has new events; answers the unsubscribe. */
  subscribe(listener: () => void): () => void;
  isFresh(): boolean;
  refresh(): Promise<unknown>;
  isLive(event: SportsEvent): boolean;
  /** The live period text, empty for an event not live. */
  liveStatusText(event: SportsEvent): string;
  /** Library channels for the game, at most `limit`. */
  matchChannels(event: SportsEvent, limit: number): Promise<MatchedStream[]>;
}

function teamLinks(links: readonly TeamChannelLink[], league: string, team: string) {
  return links
    .filter((l) => l.league_id === league && l.team_id === team)
    .sort((a, b) => (a.priority ?? 0) - (b.priority ?? 0))
    .map((l) => ({ stream_id: l.stream_id, channel_name: l.channel_name, priority: l.priority ?? 0 }));
}

function team(event: SportsEvent, side: 'home' | 'away', links: readonly TeamChannelLink[]): SportsTeamState {
  const t = side === 'home' ? event.homeTeam : event.awayTeam;
  const score = side === 'home' ? event.homeScore : event.awayScore;
  return {
    name: t.shortName || t.name,
    full_name: t.name,
    logo: t.logo ?? '',
    score: typeof score === 'number' && Number.isFinite(score) ? score : 0,
    links: teamLinks(links, event.league.id, t.id),
  };
}

export function chosenEvents(feed: SportsFeed): SportsEvent[] {
  const all = feed.events();
  const live = all.filter((e) => feed.isLive(e));
  return (live.length > 0 ? live : all.slice(0, UPCOMING_EVENTS)).slice(0, MAX_EVENTS);
}

export async function buildSportsEvents(feed: SportsFeed, links: readonly TeamChannelLink[]): Promise<SportsEventState[]> {
  return Promise.all(
    chosenEvents(feed).map(async (event): Promise<SportsEventState> => {
      const live = feed.isLive(event);
      const streams = await feed.matchChannels(event, STREAMS_PER_EVENT).catch(() => []);
      return {
        id: event.id,
        league: { id: event.league.id, name: event.league.name },
        status: event.status,
        status_text: feed.liveStatusText(event) || (live ? 'LIVE' : event.status),
        period: event.period ?? '',
        time_elapsed: event.timeElapsed ?? '',
        away_team: team(event, 'away', links),
        home_team: team(event, 'home', links),
        available_streams: streams.slice(0, STREAMS_PER_EVENT),
      };
    }),
  );
}
