// What the player asks the Jellyfin server itself: an item's playback
// information (media source and streams) and an item's outside ids. The token
// travels in the `X-Emby-Token` header, never in the address, so it stays out
// of the desktop's request log.
import { serverBase } from './login';
import { type ExternalIds, idCacheKey, providerIds } from './items';
import { lookedUpEntries, lookupUrl, type LookedUpEntry, type QueueEntry } from './queueEntries';

export const ID_FETCH_TIMEOUT_MS = 3000;

async function getJson(url: string, token: string, signal?: AbortSignal): Promise<unknown> {
  const proxy = window.fetchProxy;
  if (proxy === undefined) return null;
  const answer = await proxy.fetch(url, { method: 'GET', headers: { 'X-Emby-Token': token, Accept: 'application/json' }, signal });
  if (answer.data === undefined || !answer.data.ok) return null;
  return answer.data.json();
}

/** The first media source of an item's playback information; null without one or without an answer. */
export async function fetchMediaSource(server: string, itemId: string, token: string): Promise<Record<string, unknown> | null> {
  try {
    const body = (await getJson(`${serverBase(server)}/Items/${encodeURIComponent(itemId)}/PlaybackInfo`, token)) as { MediaSources?: unknown } | null;
    const first = Array.isArray(body?.MediaSources) ? (body.MediaSources[0] as unknown) : undefined;
    return typeof first === 'object' && first !== null ? (first as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Outside ids found on the server per item, for the page's life; an empty finding is kept too. */
const idCache = new Map<string, ExternalIds>();

export const cachedIds = (server: string, id: string): ExternalIds | undefined => idCache.get(idCacheKey(server, id));

/**
 * An item's outside ids from the server, given up after 3 s. A failure keeps
 * nothing, so the next play of the same item asks again.
 */
export async function fetchExternalIds(server: string | undefined, token: string | undefined, id: string | undefined): Promise<ExternalIds> {
  if (!server || !token || !id) return {};
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ID_FETCH_TIMEOUT_MS);
  try {
    const body = (await getJson(`${serverBase(server)}/Items/${encodeURIComponent(id)}`, token, controller.signal)) as {
      ProviderIds?: unknown;
      ProductionYear?: unknown;
    } | null;
    if (body === null || typeof body !== 'object') return {};
    const ids = providerIds(body.ProviderIds, body.ProductionYear);
    idCache.set(idCacheKey(server, id), ids);
    return ids;
  } catch {
    return {};
  } finally {
    clearTimeout(timer);
  }
}

/** Names and numbers of queue entries that came without them; an empty map when the server does not answer. */
export async function fetchQueueEntryNames(
  server: string,
  userId: string,
  token: string,
  entries: readonly QueueEntry[],
): Promise<Map<string, LookedUpEntry>> {
  if (entries.length === 0) return new Map();
  try {
    return lookedUpEntries(await getJson(lookupUrl(server, userId, entries), token));
  } catch {
    return new Map();
  }
}
