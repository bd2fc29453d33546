// The guide of a Stalker portal source, from the portal's own calls (portals
// have no XMLTV feed): the full pass of a source sync, which replaces the
// source's guide, and the short guide of the channels on screen, which adds a
// few programmes per channel and remembers for 3 hours that a channel was
// fetched. The portal client belongs to the sources side; it is handed in.
import { db } from '../data/database';
import { withSyncGate } from '../data/events';
import { replacePrograms, type BulkProgramRow } from '../data/nativeBulkOps';
import { errorMessage } from '../common/redact';
import type { Source } from '../common/settings/source';
import { loadServableFeedPins } from './feedPins';
import { epgLog } from './syncLog';

/** One programme as the portal lists it. */
export interface PortalGuideEntry {
  name?: unknown;
  descr?: unknown;
  time?: unknown;
  time_to?: unknown;
  start_timestamp?: unknown;
  stop_timestamp?: unknown;
}

/** What the passes ask of a portal. */
export interface PortalGuideClient {
  /** Every channel's guide, keyed by stored stream id; empty on failure. */
  getEpg(hoursAhead: number, hoursBack: number): Promise<ReadonlyMap<string, readonly PortalGuideEntry[]>>;
  /** One channel's short guide, by the portal's own channel id; throws on failure. */
  getShortEpg(channelId: string, size: number, hoursBack: number): Promise<readonly PortalGuideEntry[]>;
}

export const FULL_GUIDE_HOURS_AHEAD = 72;
export const SHORT_GUIDE_SIZE = 10;
export const SHORT_GUIDE_WORKERS = 15;
export const SHORT_GUIDE_ATTEMPTS = 3;
export const SHORT_GUIDE_CACHE_MS = 3 * 3_600_000;
/** How long after a channel started the short guide still keeps off the network. */
export const PLAYBACK_QUIET_MS = 5_000;
const PLAYBACK_POLL_MS = 200;
const CACHE_PREF = 'stalker_channel_sync_cache';

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** Archive hours as the portal calls take them: 24 when unknown, within 1..168. */
export function archiveHours(value: unknown): number {
  const hours = value === null || value === undefined || value === '' ? NaN : Number(value);
  if (!Number.isFinite(hours)) return 24;
  return Math.min(168, Math.max(1, hours));
}

/**
 * A portal time text in milliseconds. The client tells the portal its zone
 * is UTC, so a text without a zone of its own is UTC, whatever the zone of
 * this machine.
 */
function portalTextTime(value: unknown): number | null {
  const raw = text(value);
  if (raw === '') return null;
  const iso = raw.replace(' ', 'T');
  const zoned = iso.includes('T') && !/(?:Z|[+-]\d\d:?\d\d)$/i.test(iso) ? `${iso}Z` : iso;
  const ms = Date.parse(zoned);
  return Number.isFinite(ms) ? ms : null;
}

function timestampMs(value: unknown): number | null {
  const seconds = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(seconds) ? seconds * 1000 : null;
}

/**
 * The programme row of a portal entry: its times from the texts when both
 * read as dates, else from the timestamps; null when neither gives a time.
 */
export function portalProgramRow(streamId: string, sourceId: string, entry: PortalGuideEntry): BulkProgramRow | null {
  let start = portalTextTime(entry.time);
  let end = portalTextTime(entry.time_to);
  if (start === null || end === null) {
    start = timestampMs(entry.start_timestamp);
    end = timestampMs(entry.stop_timestamp);
  }
  if (start === null || end === null) return null;
  return {
    id: `${streamId}_${Math.floor(start / 1000)}`,
    stream_id: streamId,
    title: typeof entry.name === 'string' ? entry.name : '',
    description: typeof entry.descr === 'string' ? entry.descr : '',
    start: new Date(start).toISOString(),
    end: new Date(end).toISOString(),
    source_id: sourceId,
  };
}

const prefixOf = (sourceId: string) => `${sourceId}_`;

/** The portal's own id of a stored channel: the stream id without "<source id>_". */
function portalChannelId(streamId: string, sourceId: string): string {
  return streamId.startsWith(prefixOf(sourceId)) ? streamId.slice(prefixOf(sourceId).length) : streamId;
}

/** Stream ids, and portal ids, of the source's channels pinned to another feed. */
async function pinnedElsewhere(sourceId: string, channels: readonly { stream_id: string }[]): Promise<Set<string>> {
  const { pins } = await loadServableFeedPins();
  const excluded = new Set<string>();
  for (const channel of channels) {
    const pin = pins.get(channel.stream_id);
    if (pin === undefined || pin === sourceId) continue;
    excluded.add(channel.stream_id);
    excluded.add(portalChannelId(channel.stream_id, sourceId));
  }
  return excluded;
}

/**
 * The full portal pass of a source sync: the next 72 hours and the source's
 * archive window, replacing the source's guide. Answers the programmes
 * stored; 0, with the stored guide kept, on every failure or empty answer.
 */
export async function syncStalkerEpg(source: Source, channels: readonly { stream_id: string }[], client: PortalGuideClient): Promise<number> {
  if (text(source.mac) === '') {
    epgLog('Stalker source missing MAC address, skipping EPG sync');
    return 0;
  }
  try {
    const [row] = await db.query<{ max_duration: unknown }>(
      'SELECT MAX(tv_archive_duration) AS max_duration FROM channels WHERE source_id = ? AND tv_archive = 1',
      [source.id],
    );
    const hoursBack = archiveHours(row?.max_duration);
    epgLog('Fetching EPG data from Stalker portal...');
    const byChannel = await client.getEpg(FULL_GUIDE_HOURS_AHEAD, hoursBack);
    epgLog(`Received EPG for ${byChannel.size} channels`);
    if (byChannel.size === 0) {
      epgLog('No EPG data returned from Stalker portal, keeping existing data');
      return 0;
    }
    const excluded = await pinnedElsewhere(source.id, channels);
    const programs: BulkProgramRow[] = [];
    let filled = 0;
    let skipped = 0;
    for (const [key, entries] of byChannel) {
      // The client keys by stream id; a bare portal id still names the source's channel.
      const streamId = key.startsWith(prefixOf(source.id)) ? key : `${prefixOf(source.id)}${key}`;
      if (excluded.has(key) || excluded.has(streamId)) {
        skipped += 1;
        continue;
      }
      const before = programs.length;
      for (const entry of entries) {
        const program = portalProgramRow(streamId, source.id, entry);
        if (program !== null) programs.push(program);
      }
      if (programs.length > before) filled += 1;
    }
    epgLog(`Converted ${programs.length} programs from ${filled} channels${skipped > 0 ? `; ${skipped} pinned to another feed, excluded` : ''}`);
    if (programs.length === 0) {
      epgLog('WARNING: No programs found! Keeping existing EPG data to avoid data loss');
      return 0;
    }
    epgLog('Storing EPG data with optimized bulk operation...');
    await replacePrograms(source.id, programs);
    epgLog(`Stalker EPG sync complete: ${programs.length} programs stored`);
    // The fresh guide holds what the short guide would add: let it ask again.
    await clearChannelSyncCache(source.id);
    return programs.length;
  } catch (error) {
    epgLog(`Stalker EPG fetch FAILED: ${errorMessage(error)}`);
    epgLog('Keeping existing EPG data');
    return 0;
  }
}

// stream id -> when its short guide was last asked for (ms), loaded once.
let fetchedAt: Promise<Map<string, number>> | null = null;

function channelSyncCache(): Promise<Map<string, number>> {
  fetchedAt ??= (async () => {
    const cache = new Map<string, number>();
    try {
      const row = (await db.prefs.get(CACHE_PREF)) as { value?: unknown } | undefined;
      const stored: unknown = typeof row?.value === 'string' ? JSON.parse(row.value) : null;
      if (stored !== null && typeof stored === 'object' && !Array.isArray(stored)) {
        for (const [streamId, at] of Object.entries(stored)) if (typeof at === 'number' && Number.isFinite(at)) cache.set(streamId, at);
      }
    } catch (error) {
      epgLog(`Short EPG cache unreadable, starting empty: ${errorMessage(error)}`);
    }
    return cache;
  })();
  return fetchedAt;
}

/** Saves the stamps younger than 3 hours; older ones are due anyway. */
async function saveChannelSyncCache(cache: Map<string, number>): Promise<void> {
  const now = Date.now();
  const kept = Object.fromEntries([...cache].filter(([, at]) => now - at < SHORT_GUIDE_CACHE_MS));
  await db.prefs.put({ key: CACHE_PREF, value: JSON.stringify(kept) });
}

/** Forgets the copy in memory, so the next use reads the preference again (after the database was reopened). */
export function forgetLoadedChannelSyncCache(): void {
  fetchedAt = null;
}

/** Drops the source's short-guide stamps; answers how many. */
export async function clearChannelSyncCache(sourceId: string): Promise<number> {
  const cache = await channelSyncCache();
  let removed = 0;
  for (const streamId of [...cache.keys()]) {
    if (!streamId.startsWith(prefixOf(sourceId))) continue;
    cache.delete(streamId);
    removed += 1;
  }
  if (removed > 0) await saveChannelSyncCache(cache);
  return removed;
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Waits while a channel is being started, and for 5 s after one started: tuning has the network first. */
async function keepOutOfPlaybacksWay(): Promise<void> {
  for (;;) {
    const last = window.lastPlaybackTime;
    const recent = typeof last === 'number' && Date.now() - last < PLAYBACK_QUIET_MS;
    if (window.isPlaybackResolving !== true && !recent) return;
    await pause(PLAYBACK_POLL_MS);
  }
}

/**
 * The short guide of a portal source's channels on screen: the channels not
 * pinned to another feed and not fetched in the last 3 hours (all of them
 * when forced), at most 15 asked at a time, each tried up to 3 times. Reports
 * (done, total); answers the programmes stored. A failure beyond one channel
 * takes back the run's stamps and is passed on.
 */
export async function syncStalkerShortEpg(
  source: Source | null | undefined,
  channels: readonly { stream_id: string }[],
  client: PortalGuideClient,
  force = false,
  onProgress?: (done: number, total: number) => void,
): Promise<number> {
  if (source === null || source === undefined || text(source.mac) === '' || channels.length === 0) return 0;
  const cache = await channelSyncCache();
  const excluded = await pinnedElsewhere(source.id, channels);
  const now = Date.now();
  const seen = new Set<string>();
  const selected = channels.filter((channel) => {
    if (seen.has(channel.stream_id) || excluded.has(channel.stream_id)) return false;
    seen.add(channel.stream_id);
    const at = cache.get(channel.stream_id);
    return force || at === undefined || now - at >= SHORT_GUIDE_CACHE_MS;
  });
  const total = selected.length;
  if (total === 0) {
    onProgress?.(0, 0);
    return 0;
  }
  for (const channel of selected) cache.set(channel.stream_id, now);
  try {
    await saveChannelSyncCache(cache);
    const archives = new Map(
      (
        await db.query<{ stream_id: string; tv_archive_duration: unknown }>(
          'SELECT stream_id, tv_archive_duration FROM channels WHERE source_id = ? AND stream_id IN (SELECT value FROM json_each(?))',
          [source.id, JSON.stringify(selected.map((channel) => channel.stream_id))],
        )
      ).map((row) => [row.stream_id, archiveHours(row.tv_archive_duration)]),
    );
    const work = selected.map((channel) => ({ streamId: channel.stream_id, attempts: 0 }));
    const programs: BulkProgramRow[] = [];
    let done = 0;
    const worker = async () => {
      for (let item = work.shift(); item !== undefined; item = work.shift()) {
        await keepOutOfPlaybacksWay();
        item.attempts += 1;
        try {
          const entries = await client.getShortEpg(portalChannelId(item.streamId, source.id), SHORT_GUIDE_SIZE, archives.get(item.streamId) ?? 24);
          for (const entry of entries) {
            const program = portalProgramRow(item.streamId, source.id, entry);
            if (program !== null) programs.push(program);
          }
        } catch (error) {
          if (item.attempts < SHORT_GUIDE_ATTEMPTS) {
            work.push(item);
            continue;
          }
          epgLog(`Short EPG for ${item.streamId} failed ${SHORT_GUIDE_ATTEMPTS} times: ${errorMessage(error)}`);
          // Not stamped, so the next time the channel is on screen it is asked again.
          cache.delete(item.streamId);
          await saveChannelSyncCache(cache);
        }
        done += 1;
        onProgress?.(done, total);
      }
    };
    await Promise.all(Array.from({ length: Math.min(SHORT_GUIDE_WORKERS, total) }, worker));
    // Inserted or replaced by id: a programme asked for twice stays one row. Only the
    // write is gated: a gate held over the waits for a starting channel would
    // hold back every other table's announcements as long.
    if (programs.length > 0) await withSyncGate(() => db.programs.bulkPut(programs.map((program) => ({ ...program }))));
    return programs.length;
  } catch (error) {
    for (const channel of selected) cache.delete(channel.stream_id);
    await saveChannelSyncCache(cache).catch(() => undefined);
    throw error;
  }
}
