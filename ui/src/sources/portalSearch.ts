// A search asked of a Stalker portal itself, for catalogues too large to
// sync whole: the portals the user can search, one client per portal (a
// step must not handshake again), and one step of a search whose hits become
// library rows, so they open like any other title.
import { db } from '../data/database';
import { redactSecrets } from '../common/redact';
import type { Source } from '../common/settings/source';
import { desktopFetch, type ProviderFetch } from './providerHttp';
import { storeStalkerServerSearchHits, type PortalVodKind } from './portalVod';
import { StalkerClient, type StalkerSearchOptions, type StalkerSearchResult } from './stalkerClient';

/** A portal as the search knows it; without a MAC the stored source's is taken. */
export interface PortalSource {
  id: string;
  name: string;
  url: string;
  mac?: string;
  userAgent?: string;
}

/** How the portal's hits matched the query. */
export type PortalMatchKind = 'verbatim' | 'word' | 'all-words';

export interface PortalSearchResult {
  /** Library rows of `vodMovies` or `vodSeries`, in the portal's order. */
  rows: Record<string, unknown>[];
  /** The portal's count of matches. */
  total: number;
  /** Rows held. */
  shown: number;
  nextPage: number | null;
  hasMore: boolean;
  /** The portal ignores the query and answered its whole catalogue. */
  unsupported: boolean;
  /** The match mode to continue with (the whole query, else every word). */
  phrase: boolean;
  matchKind: PortalMatchKind;
  endpoint: string;
  /** Why the portal failed, with no secret in it. */
  error?: string;
}

/** The part of a portal client the search uses. */
export interface PortalSearchClient {
  searchVod(query: string, options: StalkerSearchOptions): Promise<StalkerSearchResult>;
  searchSeries(query: string, options: StalkerSearchOptions): Promise<StalkerSearchResult>;
}

async function storedSources(): Promise<Source[]> {
  try {
    const answer = await window.storage?.getSources();
    return Array.isArray(answer?.data) ? (answer.data as Source[]) : [];
  } catch {
    return [];
  }
}

/** The enabled Stalker sources that have an address; none without the settings bridge or when it fails. */
export async function listPortalSources(): Promise<PortalSource[]> {
  return (await storedSources())
    .filter((s) => s?.type === 'stalker' && s.enabled !== false && typeof s.url === 'string' && s.url.trim() !== '')
    .map((s) => ({ id: s.id, name: s.name?.trim() || (s.url as string), url: s.url as string, mac: s.mac, userAgent: s.user_agent }));
}

const clients = new Map<string, PortalSearchClient>();

/** Makes the client of one portal; tests put a fake portal here. */
export type PortalClientFactory = (source: Required<Pick<PortalSource, 'id' | 'url' | 'mac'>> & { userAgent?: string }) => PortalSearchClient;

/** Portal clients over a transport (the desktop's, or a loopback one in tests). */
export const stalkerClientFactory =
  (fetch: ProviderFetch): PortalClientFactory =>
  (source) =>
    new StalkerClient({ baseUrl: source.url, mac: source.mac, userAgent: source.userAgent }, source.id, { fetch });

let makeClient: PortalClientFactory = stalkerClientFactory(desktopFetch);

/** Replaces how portal clients are made (null: the desktop's), forgetting the ones made. */
export function setPortalClientFactory(factory: PortalClientFactory | null): void {
  clients.clear();
  makeClient = factory ?? stalkerClientFactory(desktopFetch);
}

/**
 * The one client of a portal per id, address, MAC and user agent, so the
 * steps of a search share its token. A descriptor without a MAC takes the
 * stored source's MAC, and its user agent when it has none.
 */
export async function portalSearchClient(source: PortalSource): Promise<PortalSearchClient> {
  let { mac, userAgent } = source;
  if (!mac?.trim()) {
    const stored = (await storedSources()).find((s) => s?.id === source.id);
    mac = stored?.mac;
    userAgent = userAgent?.trim() ? userAgent : stored?.user_agent;
  }
  if (!mac?.trim()) throw new Error('This portal has no MAC address');
  const key = JSON.stringify([source.id, source.url, mac, userAgent ?? '']);
  let client = clients.get(key);
  if (client === undefined) {
    client = makeClient({ id: source.id, url: source.url, mac, userAgent });
    clients.set(key, client);
  }
  return client;
}

/** The key a library row is known by. */
export function portalRowKey(row: Record<string, unknown>): string {
  return String(row.series_id ?? row.stream_id ?? '');
}

/** The portal's own id of a stored category id ("<source>_3", "<source>_series_3"). */
function portalCategory(sourceId: string, kind: PortalVodKind, categoryId: string | null): string | undefined {
  if (categoryId === null || categoryId === '' || categoryId === '*') return undefined;
  const prefix = kind === 'series' ? `${sourceId}_series_` : `${sourceId}_`;
  return categoryId.startsWith(prefix) ? categoryId.slice(prefix.length) : categoryId;
}

/** The library rows of stored hits, in the order of the hits. */
async function libraryRows(kind: PortalVodKind, sourceId: string, items: readonly Record<string, unknown>[]) {
  const keys = [...new Set(items.map((item) => `${sourceId}_${String(item.id ?? '')}`))];
  if (keys.length === 0) return [];
  const table = kind === 'movies' ? db.vodMovies : db.vodSeries;
  const column = kind === 'movies' ? 'stream_id' : 'series_id';
  const rows = (await table.where(column).anyOf(keys).toArray()) as Record<string, unknown>[];
  const byKey = new Map(rows.map((row) => [portalRowKey(row), row]));
  return keys.map((key) => byKey.get(key)).filter((row): row is Record<string, unknown> => row !== undefined);
}

/** An error text fit to show: no MAC, token or credential in it. */
export function shownError(error: unknown, source: PortalSource): string {
  let text = error instanceof Error ? error.message : String(error);
  for (const secret of [source.mac]) if (secret?.trim()) text = text.split(secret.trim()).join('***');
  return redactSecrets(text);
}

export interface PortalSearchStep {
  query: string;
  /** A stored category id, or null / "*" for every category. */
  categoryId: string | null;
  fromPage?: number;
  maxPages?: number;
  /** The match mode and endpoint of the previous step, to continue the same way. */
  phrase?: boolean;
  endpoint?: string;
  onProgress?: (progress: { page: number; total: number }) => void;
}

/**
 * One step of a search on one portal: asks its client for the pages, stores
 * the hits under the category with one keyed upsert (a repeated search
 * rewrites the same rows) and answers them as library rows. Rejects with a
 * shown-safe error text.
 */
export async function searchPortal(source: PortalSource, kind: PortalVodKind, step: PortalSearchStep): Promise<PortalSearchResult> {
  try {
    const client = await portalSearchClient(source);
    const options: StalkerSearchOptions = {
      categoryId: portalCategory(source.id, kind, step.categoryId),
      fromPage: Math.max(0, step.fromPage ?? 0),
      maxPages: Math.max(1, step.maxPages ?? 4),
      phrase: step.phrase,
      endpoint: step.endpoint,
      onProgress: step.onProgress,
    };
    const found = kind === 'movies' ? await client.searchVod(step.query, options) : await client.searchSeries(step.query, options);
    const category = step.categoryId === '*' ? null : step.categoryId;
    await storeStalkerServerSearchHits(found.items, kind, category, source.id);
    const rows = await libraryRows(kind, source.id, found.items);
    return {
      rows,
      total: found.total,
      shown: rows.length,
      nextPage: found.nextPage,
      hasMore: found.hasMore,
      unsupported: found.unsupported,
      phrase: found.phrase,
      matchKind: found.matchKind === 'phrase' ? 'verbatim' : 'all-words',
      endpoint: found.endpoint,
    };
  } catch (error) {
    throw new Error(shownError(error, source));
  }
}
