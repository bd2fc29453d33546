// One page-wide queue for game stream searches, so that screens can prefetch
// the streams of every card of a list without flooding the database: one
// search at a time with a 60 ms gap, priority requests first, identical
// requests sharing one answer, and no search while a channel sync runs.
import { useSyncUI } from '../../sources';
import { getCachedGameStreams, searchGameStreams, setCachedGameStreams, type GameStreamChannel } from './gameStreamSearch';

export const QUEUED_LIMIT = 15;
export const GAP_MS = 60;
export const SYNC_POLL_MS = 2000;

type Search = (query: string | readonly string[], league: string | null, limit: number) => Promise<GameStreamChannel[]>;

interface Request {
  key: string;
  query: string | readonly string[];
  leagueId: string | null;
  limit: number;
  priority: boolean;
  resolve(channels: GameStreamChannel[]): void;
}

export const requestKey = (eventId: string, query: string | readonly string[], league: string | null) =>
  `${eventId}_${typeof query === 'string' ? query : query.join('||')}_${league ?? ''}`;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface GameStreamQueue {
  getGameStreams(
    eventId: string, query: string | readonly string[], league: string | null, options?: { limit?: number; priority?: boolean },
  ): Promise<GameStreamChannel[]>;
  prefetchGameStreams(eventId: string, query: string | readonly string[], league: string | null, limit?: number): void;
}

export function createGameStreamQueue(search: Search = searchGameStreams): GameStreamQueue {
  const queue: Request[] = [];
  const pending = new Map<string, Promise<GameStreamChannel[]>>();
  let running = false;

  async function work() {
    running = true;
    try {
      while (queue.length > 0) {
        if (useSyncUI.getState().channelSyncing) {
          await sleep(SYNC_POLL_MS);
          continue;
        }
        const at = queue.findIndex((r) => r.priority);
        const [request] = queue.splice(at >= 0 ? at : 0, 1);
        let channels = getCachedGameStreams(request.key);
        if (channels === null) {
          channels = await search(request.query, request.leagueId, request.limit).catch(() => []);
          setCachedGameStreams(request.key, channels);
        }
        request.resolve(channels);
        pending.delete(request.key);
        await sleep(GAP_MS);
      }
    } finally {
      running = false;
    }
  }

  function ask(key: string, query: string | readonly string[], league: string | null, limit: number, priority: boolean) {
    const cached = getCachedGameStreams(key);
    if (cached !== null) return Promise.resolve(cached);
    const waiting = pending.get(key);
    if (waiting !== undefined) return waiting;
    const answer = new Promise<GameStreamChannel[]>((resolve) => {
      queue.push({ key, query, leagueId: league, limit, priority, resolve });
    });
    pending.set(key, answer);
    if (!running) void work();
    return answer;
  }

  return {
    async getGameStreams(eventId, query, league, options = {}) {
      const channels = await ask(requestKey(eventId, query, league), query, league, QUEUED_LIMIT, options.priority === true);
      return options.limit !== undefined ? channels.slice(0, options.limit) : channels;
    },
    prefetchGameStreams(eventId, query, league, limit = QUEUED_LIMIT) {
      void ask(requestKey(eventId, query, league), query, league, limit, false);
    },
  };
}

const pageQueue = createGameStreamQueue();
export const getGameStreams = pageQueue.getGameStreams;
export const prefetchGameStreams = pageQueue.prefetchGameStreams;
