// Global EPG links: one XMLTV feed shared by several playlist sources. It
// fills the channels the sources' own feeds leave without a current guide,
// and the desktop pins every channel it fills to the link, so that later
// refreshes take those channels from it again. The feed is downloaded once
// per run for all the sources it serves (the multi-source parse), or kept
// whole in the link's cache database when the link asks for that.
//
// A link's sync state lives in its record (`globalEpgLinks` setting) and
// survives restarts; a link is run again when it is stale for a source.
import { dbEvents, withSyncGate } from '../data/events';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { errorMessage } from '../common/redact';
import type { Source } from '../common/settings/source';
import { syncText } from '../i18n/syncText';
import { logFeedLockedLink, snapshotFeedLockedForLink } from './alignment';
import { GLOBAL_EPG_PREFIX, loadFilledStreamIds, loadServableFeedPins, type EpgChannel } from './feedPins';
import { nativeEpg, type EpgParseResult, type EpgSourceRef } from './nativeEpg';
import { globalEpgCachePath } from './reset';
import { epgLog, logUrl } from './syncLog';

export interface GlobalEpgSyncResult {
  timestamp?: number;
  totalInserted?: number;
  perSource?: Record<string, number>;
  channelsMatched?: number;
  perSourceChannels?: Record<string, number>;
  matchedStreamIds?: string[];
  perSourceSyncedAt?: Record<string, number>;
}

export interface GlobalEpgLink {
  id: string;
  name: string;
  url: string;
  sourceIds: string[];
  display_order?: number;
  saveEntireEpg?: boolean;
  lastSynced?: number;
  lastSyncResult?: GlobalEpgSyncResult;
  [field: string]: unknown;
}

/** A link's feed reference: the pin its channels carry. */
export const globalEpgSourceId = (linkId: string) => `${GLOBAL_EPG_PREFIX}${linkId}`;

/** A link that filled nothing is run again this long after its last run for a source. */
export const GLOBAL_EPG_RESYNC_MS = 30 * 60_000;

/** The stored list, or an empty one when the setting holds something else. */
export function readGlobalEpgLinks(stored: unknown): GlobalEpgLink[] {
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (link): link is GlobalEpgLink => typeof link === 'object' && link !== null && typeof (link as GlobalEpgLink).id === 'string',
  );
}

/** Ascending `display_order`; links without one after all others; ties keep their stored order. */
export function orderGlobalEpgLinks(links: readonly GlobalEpgLink[]): GlobalEpgLink[] {
  const rank = (link: GlobalEpgLink) =>
    typeof link.display_order === 'number' && Number.isFinite(link.display_order) ? link.display_order : Infinity;
  return links
    .map((link, at) => ({ link, at }))
    .sort((a, b) => rank(a.link) - rank(b.link) || a.at - b.at)
    .map(({ link }) => link);
}

const linkSourceIds = (link: GlobalEpgLink) => (Array.isArray(link.sourceIds) ? link.sourceIds : []);
const storedLinks = () => orderGlobalEpgLinks(readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks));

function saveLinks(links: readonly GlobalEpgLink[]): void {
  try {
    const store = useSettingsStore.getState();
    store.setGlobalEpgLinks(links as unknown as typeof store.globalEpgLinks);
  } catch {
    // Saving a record never fails a run; the link simply stays stale.
  }
}

// --- Staleness

/**
 * Stale for a source: never run for it, filled programmes there on its last
 * run (the guide may have moved on since), or run 30 minutes ago or longer.
 */
export function isGlobalLinkStaleForSource(link: GlobalEpgLink, sourceId: string, now = Date.now()): boolean {
  const result = link.lastSyncResult;
  const at = result?.perSourceSyncedAt?.[sourceId];
  if (typeof at !== 'number') return true;
  if ((Number(result?.perSource?.[sourceId]) || 0) > 0) return true;
  return now - at >= GLOBAL_EPG_RESYNC_MS;
}

export function isGlobalLinkStale(link: GlobalEpgLink, sourceIds: readonly string[], now = Date.now()): boolean {
  return sourceIds.some((id) => isGlobalLinkStaleForSource(link, id, now));
}

/** The link's sources within the set; all of them without one. */
export function globalLinkSourcesInScope(link: GlobalEpgLink, scope?: ReadonlySet<string>): string[] {
  const ids = linkSourceIds(link);
  return scope === undefined ? [...ids] : ids.filter((id) => scope.has(id));
}

/** The links with the run stamps of the given sources removed, so each link counts as stale for them. */
export function forgetGlobalLinkSyncStamps(
  links: readonly GlobalEpgLink[],
  sourceIds: ReadonlySet<string>,
): { links: GlobalEpgLink[]; changed: boolean } {
  if (sourceIds.size === 0) return { links: [...links], changed: false };
  let changed = false;
  const next = links.map((link) => {
    const stamps = link.lastSyncResult?.perSourceSyncedAt;
    if (stamps === undefined || !linkSourceIds(link).some((id) => sourceIds.has(id))) return link;
    const kept = { ...stamps };
    let dropped = false;
    for (const id of sourceIds) {
      if (id in kept) {
        delete kept[id];
        dropped = true;
      }
    }
    if (!dropped) return link;
    changed = true;
    return { ...link, lastSyncResult: { ...link.lastSyncResult, perSourceSyncedAt: kept } };
  });
  return { links: next, changed };
}

// --- Records

const sum = (counts: Record<string, number>) => Object.values(counts).reduce((total, n) => total + (Number(n) || 0), 0);

/** Writes a run's result on the link; counts of sources outside the run are not carried over. */
export function recordGlobalLinkSyncResult(
  linkId: string,
  totalInserted: number,
  perSource: Record<string, number>,
  channelsMatched: number,
  perSourceChannels: Record<string, number>,
  matchedStreamIds: readonly string[],
  sourceIds: readonly string[],
  now = Date.now(),
): void {
  const links = readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks).map((link) => {
    if (link.id !== linkId) return link;
    const stamps = { ...(link.lastSyncResult?.perSourceSyncedAt ?? {}) };
    for (const id of sourceIds) stamps[id] = now;
    const result: GlobalEpgSyncResult = {
      timestamp: now,
      totalInserted,
      perSource,
      channelsMatched,
      perSourceChannels,
      matchedStreamIds: [...matchedStreamIds],
      perSourceSyncedAt: stamps,
    };
    return { ...link, lastSynced: now, lastSyncResult: result };
  });
  saveLinks(links);
}

// --- The desktop calls

const sourceRef = (source: Source): EpgSourceRef => ({
  sourceId: source.id,
  sourceName: source.name || source.id,
  advancedEpgMatching: source.advanced_epg_matching === true,
  timeshiftHours: typeof source.epg_timeshift_hours === 'number' && Number.isFinite(source.epg_timeshift_hours) ? source.epg_timeshift_hours : 0,
  // A link only fills gaps: the sources' own guides always stay.
  clearExisting: false,
});

/** One feed run of a link for the given sources: the whole-feed cache when the link keeps it, else the multi-source parse. */
async function runLinkFeed(
  link: GlobalEpgLink,
  refs: readonly EpgSourceRef[],
  userAgent: string | null,
  unservableFeeds: readonly string[],
): Promise<EpgParseResult[]> {
  const url = link.url.trim();
  if (link.saveEntireEpg === true) {
    // The id names the cache file: an id the cache cannot carry (an old
    // backup's, say) never reaches the desktop.
    if (globalEpgCachePath(link.id) === null) throw new Error('invalid EPG link id');
    return nativeEpg.cacheEntireEpgDb(url, link.id, refs, userAgent, unservableFeeds);
  }
  return nativeEpg.streamParseEpgMulti(url, refs, userAgent, globalEpgSourceId(link.id), unservableFeeds);
}

const hasStorage = () => typeof window !== 'undefined' && window.storage !== undefined;

async function readSources(): Promise<Source[]> {
  const answer = await window.storage?.getSources();
  return Array.isArray(answer?.data) ? (answer.data as Source[]) : [];
}

function lockedLinkCounts(pins: ReadonlyMap<string, string>, channels: readonly EpgChannel[], links: readonly GlobalEpgLink[]): Map<string, number> {
  const counts = new Map<string, number>();
  const byFeed = new Map(links.map((link) => [globalEpgSourceId(link.id), link.id]));
  for (const channel of channels) {
    const pin = pins.get(channel.stream_id)?.trim();
    const linkId = pin === undefined ? undefined : byFeed.get(pin);
    if (linkId !== undefined) counts.set(linkId, (counts.get(linkId) ?? 0) + 1);
  }
  return counts;
}

// --- After a single source's sync

/**
 * The source's links in order, each for the channels still without a guide
 * and those locked to it; answers the programmes stored (0 on every failure).
 */
export async function applyGlobalEpgToSource(
  source: Source,
  channels: readonly EpgChannel[],
  status: (text: string) => void = () => undefined,
): Promise<number> {
  if (!hasStorage()) {
    epgLog('Storage API not available, skipping global EPG links');
    return 0;
  }
  try {
    const links = storedLinks().filter((link) => linkSourceIds(link).includes(source.id));
    if (links.length === 0) {
      epgLog(`No global EPG links for source: ${source.id}`);
      return 0;
    }
    if (channels.length === 0) {
      epgLog(`No channels for global EPG sync on source: ${source.id}`);
      return 0;
    }
    epgLog(`Applying global EPG to source: ${source.id} (${links.length} links, waterfall order)`);
    const { pins, unservableFeeds } = await loadServableFeedPins();
    const locked = lockedLinkCounts(pins, channels, links);
    const anyLocked = [...locked.values()].some((n) => n > 0);
    let filled = await loadFilledStreamIds(source.id);
    let needing = channels.filter((channel) => !filled.has(channel.stream_id)).length;
    if (needing === 0 && !anyLocked) {
      epgLog('No channel needs EPG and no channel is locked to a link, skipping global EPG links');
      return 0;
    }
    if (needing === 0) {
      epgLog(`Nothing needs EPG on ${source.id}, but ${sum(Object.fromEntries(locked))} channel(s) are locked to its links - running them for those channels`);
    }
    const ref = sourceRef(source);
    const userAgent = (source.user_agent ?? '').trim() || null;
    const gains = new Map<string, { programs: number; channels: number; filled: string[] }>();
    let total = 0;
    for (const [index, link] of links.entries()) {
      const position = `${index + 1}/${links.length}`;
      const lockedHere = locked.get(link.id) ?? 0;
      if (needing === 0 && lockedHere === 0) {
        epgLog(`Global EPG ${position}: ${link.name} skipped (nothing needs EPG, no channel locked to it)`);
        continue;
      }
      const url = (link.url ?? '').trim();
      if (url === '') continue;
      epgLog(`Global EPG ${position}: ${link.name} - ${logUrl(url, 80)}...${lockedHere > 0 ? ` (${lockedHere} channel(s) locked to it)` : ''}`);
      status(`${syncText('updatingEpgGlobal', 'Updating EPG (global {{position}})...', { position })}`);
      try {
        // A failed call (the cache's included) counts as 0 and the next link runs.
        const results = await runLinkFeed(link, [ref], userAgent, unservableFeeds);
        const inserted = Number(results[0]?.inserted_programs) || 0;
        epgLog(`Global EPG ${link.name}: inserted ${inserted} programs`);
        if (inserted === 0) continue;
        const before = filled;
        filled = await loadFilledStreamIds(source.id);
        gains.set(link.id, {
          programs: inserted,
          channels: Number(results[0]?.matched_channels) || 0,
          filled: [...filled].filter((id) => !before.has(id)),
        });
        total += inserted;
        needing = channels.filter((channel) => !filled.has(channel.stream_id)).length;
        epgLog(`${needing} channels still need EPG after global ${link.name}`);
        dbEvents.notify('programs', 'add');
      } catch (error) {
        epgLog(`Global EPG ${link.name} failed: ${errorMessage(error)}`);
      }
    }
    if (gains.size > 0) recordSourceGains(source.id, gains);
    epgLog(`Global EPG links complete: ${total} programs inserted total`);
    return total;
  } catch (error) {
    epgLog(`Failed to load global EPG links: ${errorMessage(error)}`);
    return 0;
  }
}

/** Updates, for one source, every link that filled programmes there; the other sources' entries stay. */
function recordSourceGains(sourceId: string, gains: ReadonlyMap<string, { programs: number; channels: number; filled: string[] }>): void {
  const now = Date.now();
  const links = readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks).map((link) => {
    const gain = gains.get(link.id);
    if (gain === undefined) return link;
    const old = link.lastSyncResult ?? {};
    const perSource = { ...(old.perSource ?? {}), [sourceId]: gain.programs };
    const perSourceChannels = { ...(old.perSourceChannels ?? {}), [sourceId]: gain.channels };
    const result: GlobalEpgSyncResult = {
      ...old,
      perSource,
      perSourceChannels,
      totalInserted: sum(perSource),
      channelsMatched: sum(perSourceChannels),
      matchedStreamIds: [...new Set([...(old.matchedStreamIds ?? []), ...gain.filled])],
      perSourceSyncedAt: { ...(old.perSourceSyncedAt ?? {}), [sourceId]: now },
      timestamp: now,
    };
    return { ...link, lastSynced: now, lastSyncResult: result };
  });
  saveLinks(links);
}

// --- One link for all its sources

const runningLinks = new Map<string, Promise<number>>();

/**
 * Runs the link once for all the sources it is attached to and answers the
 * programmes stored. Runs of one link are merged into one. A failed call is
 * logged, handed to `failed` and records nothing, so the link stays stale.
 */
export function syncGlobalEpgLinkStandalone(
  link: GlobalEpgLink,
  status: (text: string) => void = () => undefined,
  failed?: (message: string) => void,
): Promise<number> {
  const current = runningLinks.get(link.id);
  if (current !== undefined) {
    status(syncText('globalEpgAlreadySyncing', 'Global EPG {{name}} is already syncing...', { name: link.name }));
    return current;
  }
  const run = withSyncGate(() => runStandalone(link, status, failed)).finally(() => runningLinks.delete(link.id));
  runningLinks.set(link.id, run);
  return run;
}

async function runStandalone(link: GlobalEpgLink, status: (text: string) => void, failed?: (message: string) => void): Promise<number> {
  if (!hasStorage()) {
    epgLog('Storage API not available, skipping standalone global EPG sync');
    return 0;
  }
  const url = (link.url ?? '').trim();
  if (url === '') return 0;
  const ids = linkSourceIds(link);
  epgLog(`Standalone sync for global EPG: ${link.name} (${logUrl(url, 80)}...)`);
  status(syncText('preparingSources', 'Preparing {{count}} source(s)...', { count: ids.length }));
  const byId = new Map((await readSources()).map((source) => [source.id, source]));
  const sources: Source[] = [];
  for (const id of ids) {
    const source = byId.get(id);
    if (source === undefined) epgLog(`Source ${id} not found in storage, skipping`);
    else sources.push(source);
  }
  if (sources.length === 0) {
    recordGlobalLinkSyncResult(link.id, 0, {}, 0, {}, [], ids);
    return 0;
  }
  const refs = sources.map(sourceRef);
  const ownAgent = sources.map((source) => (source.user_agent ?? '').trim()).find((agent) => agent !== '');
  const globalAgent = (useSettingsStore.getState().globalLiveTvUserAgent ?? '').trim();
  const userAgent = ownAgent ?? (globalAgent !== '' ? globalAgent : null);

  const { unservableFeeds } = await loadServableFeedPins();
  status(syncText('applyingEpgToSources', 'Applying EPG to {{count}} source(s)...', { count: refs.length }));
  const lockedBefore = await snapshotFeedLockedForLink(link.id);
  const filledBefore = new Map<string, Set<string>>();
  for (const source of sources) filledBefore.set(source.id, await loadFilledStreamIds(source.id));

  const perSource: Record<string, number> = {};
  const perSourceChannels: Record<string, number> = {};
  let total = 0;
  let channelsMatched = 0;
  let ok = true;
  try {
    if (link.saveEntireEpg === true) status(syncText('cachingEntireEpg', 'Caching entire EPG database locally...'));
    const results = await runLinkFeed(link, refs, userAgent, unservableFeeds);
    for (const result of results) {
      const id = typeof result?.source_id === 'string' ? result.source_id : '';
      if (id === '') continue;
      const inserted = Number(result.inserted_programs) || 0;
      const matched = Number(result.matched_channels) || 0;
      perSource[id] = (perSource[id] ?? 0) + inserted;
      perSourceChannels[id] = (perSourceChannels[id] ?? 0) + matched;
      total += inserted;
      channelsMatched += matched;
    }
    if (Object.values(perSource).some((n) => n > 0)) dbEvents.notify('programs', 'add');
  } catch (error) {
    ok = false;
    const message = errorMessage(error);
    epgLog(link.saveEntireEpg === true ? `EPG cache refresh failed: ${message}` : `Multi-source EPG streaming parser FAILED: ${message}`);
    failed?.(message);
  }
  const lockedAfter = await snapshotFeedLockedForLink(link.id);
  logFeedLockedLink(link.name, lockedBefore, lockedAfter, ok ? total : undefined);

  if (ok) {
    const matched = new Set(link.lastSyncResult?.matchedStreamIds ?? []);
    for (const [id, inserted] of Object.entries(perSource)) {
      if (inserted <= 0) continue;
      const before = filledBefore.get(id) ?? new Set<string>();
      for (const streamId of await loadFilledStreamIds(id)) if (!before.has(streamId)) matched.add(streamId);
    }
    recordGlobalLinkSyncResult(link.id, total, perSource, channelsMatched, perSourceChannels, [...matched], refs.map((ref) => ref.sourceId));
  }
  epgLog(`Standalone sync complete: ${total} programs across ${refs.length} sources`);
  return total;
}

// --- After a sync of sources

let postSync: Promise<number> | null = null;

/**
 * Runs, one after another in link order, every link that is stale for a
 * source in scope (the just-synced sources; every source without a list).
 * One post-sync at a time; a second start gets the running one.
 */
export function syncAllStaleGlobalEpgLinks(status: (text: string) => void = () => undefined, sourceIds?: readonly string[]): Promise<number> {
  if (postSync !== null) {
    status(syncText('globalEpgInProgress', 'Global EPG sync already in progress...'));
    return postSync;
  }
  const run = withSyncGate(() => runStaleLinks(status, sourceIds))
    .catch(() => 0)
    .finally(() => {
      postSync = null;
    });
  postSync = run;
  return run;
}

async function runStaleLinks(status: (text: string) => void, sourceIds?: readonly string[]): Promise<number> {
  if (!hasStorage()) {
    epgLog('Storage API not available, skipping stale global EPG sync');
    return 0;
  }
  const scope = sourceIds === undefined ? undefined : new Set(sourceIds);
  if (scope !== undefined) {
    const { links, changed } = forgetGlobalLinkSyncStamps(readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks), scope);
    if (changed) saveLinks(links);
  }
  const candidates = storedLinks().filter((link) => {
    const inScope = globalLinkSourcesInScope(link, scope);
    return inScope.length > 0 && isGlobalLinkStale(link, inScope);
  });
  if (candidates.length === 0) {
    epgLog(
      scope !== undefined
        ? 'No global EPG links tied to the synced sources need sync, skipping post-sync'
        : 'All global EPG links are fresh with no recent fills, skipping post-sync',
    );
    return 0;
  }
  epgLog(`Post-syncing ${candidates.length} global EPG links (waterfall order)`);
  let total = 0;
  for (const [index, link] of candidates.entries()) {
    status(syncText('syncingGlobalEpgLink', 'Syncing global EPG {{position}}: {{name}}...', { position: `${index + 1}/${candidates.length}`, name: link.name }));
    try {
      total += await syncGlobalEpgLinkStandalone(link, (text) => status(`[${link.name}] ${text}`));
    } catch {
      // One link's failure leaves the others to run.
    }
  }
  return total;
}
