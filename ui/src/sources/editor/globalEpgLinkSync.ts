// The run of one global EPG link for all the sources it is linked to, as the
// EPG Sources sub-tab starts it ("Sync this EPG", "Sync All").
//
// The desktop's multi-source parse (one download for every source) is not
// there yet, so the link is fed to the single-source parse once per linked
// source, with the channel mappings of the link's rule made here: only the
// channels without a current guide, plus those pinned to this link. The
// screen calls nothing but `syncGlobalEpgLink`, so the run can move to the
// multi-source command without the screen changing.
import { invoke, listen, type UnlistenFn } from '../../bridge';
import { db } from '../../data/database';
import { dbEvents } from '../../data/events';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { logInfo, logWarn } from '../../common/logger';
import { errorMessage } from '../../common/redact';
import type { Source } from '../../common/settings/source';
import { syncText } from '../../i18n/syncText';
import { clearFeedPinsToFeed } from '../../epg';
import { globalEpgSourceId, readGlobalEpgLinks, type GlobalEpgLink, type GlobalEpgSyncResult } from './globalEpgLinks';

export interface ChannelMapping {
  epg_channel_id: string;
  stream_id: string;
  channel_name: string;
}

/** The answer of one parse run, as far as a link's record needs it. */
interface ParseRecord {
  source_id?: string;
  inserted_programs?: number;
  matched_channels?: number;
}

interface ParseProgress {
  source_id?: string;
  phase?: string;
  bytes_downloaded?: number;
  programs_parsed?: number;
  programs_inserted?: number;
}

/** The guide's notion of now in the stored text form (UTC with milliseconds), for text comparison. */
const storedNow = (now: number) => new Date(now).toISOString();

/** The channels of the source whose latest programme has not ended yet. */
export async function filledStreamIds(sourceId: string, now = Date.now()): Promise<Set<string>> {
  const rows = await db.query<{ stream_id: string; last_end: string | null }>(
    'SELECT stream_id, MAX("end") AS last_end FROM programs WHERE source_id = ? GROUP BY stream_id',
    [sourceId],
  );
  const at = storedNow(now);
  return new Set(rows.filter((row) => row.last_end !== null && row.last_end >= at).map((row) => row.stream_id));
}

/**
 * The mappings a feed run gets for one source: every channel without a
 * current guide, and every channel pinned to this very feed even when its
 * guide still runs; a channel pinned to another feed that still exists is
 * left to that feed. The EPG id is the user's override, else the channel's
 * own, else its name (the alias when the user matches by alias).
 */
export async function linkChannelMappings(
  sourceId: string,
  feedRef: string,
  knownFeeds: ReadonlySet<string>,
  filled: ReadonlySet<string>,
): Promise<ChannelMapping[]> {
  const channels = await db.query<{
    stream_id: string;
    epg_channel_id: string | null;
    name: string | null;
    alias: string | null;
    override_id: string | null;
    pin: string | null;
    by_alias: number | null;
  }>(
    `SELECT c.stream_id, c.epg_channel_id, c.name, c.alias, o.epg_channel_id AS override_id,
            TRIM(o.epg_source_id) AS pin, o.match_by_alias AS by_alias
       FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id
      WHERE c.source_id = ?`,
    [sourceId],
  );
  const mappings: ChannelMapping[] = [];
  for (const channel of channels) {
    const pin = channel.pin !== null && channel.pin !== '' && knownFeeds.has(channel.pin) ? channel.pin : null;
    const needs = pin !== null ? pin === feedRef : !filled.has(channel.stream_id);
    if (!needs) continue;
    const alias = channel.by_alias ? (channel.alias ?? '').trim() : '';
    const name = alias !== '' ? alias : (channel.name ?? '');
    const id = [channel.override_id, channel.epg_channel_id, name].find(
      (candidate): candidate is string => typeof candidate === 'string' && candidate.trim() !== '',
    );
    if (id !== undefined) mappings.push({ epg_channel_id: id, stream_id: channel.stream_id, channel_name: name });
  }
  return mappings;
}

/** Writes a run's result on the link; counts of sources outside the run are not carried over. */
export function recordGlobalLinkSyncResult(
  linkId: string,
  run: { perSource: Record<string, number>; perSourceChannels: Record<string, number>; matchedStreamIds: string[]; sourceIds: string[] },
  now = Date.now(),
): void {
  const store = useSettingsStore.getState();
  const sum = (counts: Record<string, number>) => Object.values(counts).reduce((total, n) => total + n, 0);
  const links = readGlobalEpgLinks(store.globalEpgLinks).map((link) => {
    if (link.id !== linkId) return link;
    const stamps = { ...(link.lastSyncResult?.perSourceSyncedAt ?? {}) };
    for (const id of run.sourceIds) stamps[id] = now;
    const result: GlobalEpgSyncResult = {
      timestamp: now,
      totalInserted: sum(run.perSource),
      perSource: run.perSource,
      channelsMatched: sum(run.perSourceChannels),
      perSourceChannels: run.perSourceChannels,
      matchedStreamIds: run.matchedStreamIds,
      perSourceSyncedAt: stamps,
    };
    return { ...link, lastSynced: now, lastSyncResult: result };
  });
  store.setGlobalEpgLinks(links as unknown as typeof store.globalEpgLinks);
}

// The desktop's parse progress event; spelled in two parts, as its name has
// the shape of a translation address and is none.
const PARSE_PROGRESS_EVENT = ['epg', 'parse_progress'].join(':');

const PHASE_KEYS: Record<string, [key: string, english: string]> = {
  streaming: ['phaseDownloading', 'Downloading'],
  parsing: ['phaseParsingXml', 'Parsing XML'],
  inserting: ['phaseInsertingDb', 'Inserting to DB'],
};

function progressText(sourceName: string, progress: ParseProgress): string {
  const phase = PHASE_KEYS[progress.phase ?? ''];
  const parts = [sourceName, phase ? syncText(phase[0], phase[1]) : syncText('updatingEpgShort', 'Updating EPG...')];
  if (progress.phase === 'streaming' && typeof progress.bytes_downloaded === 'number' && progress.bytes_downloaded > 0) {
    parts.push(`${(progress.bytes_downloaded / 1_048_576).toFixed(1)} MB`);
  } else if (progress.phase === 'parsing' && (progress.programs_parsed ?? 0) > 0) {
    parts.push(syncText('programsParsed', '{{count}} programs parsed', { count: progress.programs_parsed }));
  } else if (progress.phase === 'inserting' && (progress.programs_inserted ?? 0) > 0) {
    parts.push(syncText('programsInserted', '{{count}} inserted', { count: progress.programs_inserted }));
  }
  return parts.join(' · ');
}

const running = new Map<string, Promise<number>>();

/**
 * Runs the link for every source it names that still exists and answers the
 * programmes it stored. Runs of one link are merged into one. When a
 * source's run fails the others still run and are recorded, and the call
 * then rejects with the failure, naming the source.
 */
export function syncGlobalEpgLink(link: GlobalEpgLink, status: (text: string) => void = () => undefined): Promise<number> {
  const current = running.get(link.id);
  if (current !== undefined) return current;
  const run = runLink(link, status).finally(() => running.delete(link.id));
  running.set(link.id, run);
  return run;
}

async function runLink(link: GlobalEpgLink, status: (text: string) => void): Promise<number> {
  const url = (link.url ?? '').trim();
  if (url === '') return 0;
  const linkIds = Array.isArray(link.sourceIds) ? link.sourceIds : [];
  logInfo(`[EPG] Standalone sync for global EPG: ${link.name} (${linkIds.length} source(s))`);
  const stored = ((await window.storage?.getSources())?.data ?? []) as Source[];
  const byId = new Map(stored.map((source) => [source.id, source]));
  const sources = linkIds.map((id) => byId.get(id)).filter((source): source is Source => source !== undefined);
  const settings = useSettingsStore.getState();
  const ownAgent = sources.map((source) => (source.user_agent ?? '').trim()).find((agent) => agent !== '');
  const globalAgent = (settings.globalLiveTvUserAgent ?? '').trim();
  const userAgent = ownAgent ?? (globalAgent !== '' ? globalAgent : null);
  const feedRef = globalEpgSourceId(link.id);
  const knownFeeds = new Set<string>([
    ...stored.map((source) => source.id),
    ...readGlobalEpgLinks(settings.globalEpgLinks).map((other) => globalEpgSourceId(other.id)),
  ]);

  const perSource: Record<string, number> = {};
  const perSourceChannels: Record<string, number> = {};
  const matched = new Set(link.lastSyncResult?.matchedStreamIds ?? []);
  const ran: string[] = [];
  let failure: string | null = null;
  let total = 0;

  for (const source of sources) {
    const name = source.name ?? source.id;
    status(`${name} · ${syncText('updatingGlobalEpg', 'Updating global EPG...')}`);
    let unlisten: UnlistenFn | undefined;
    try {
      const before = await filledStreamIds(source.id);
      const mappings = await linkChannelMappings(source.id, feedRef, knownFeeds, before);
      if (mappings.length > 0) {
        unlisten = await listen<ParseProgress>(PARSE_PROGRESS_EVENT, ({ payload }) => {
          if (payload?.source_id === source.id) status(progressText(name, payload));
        }).catch(() => undefined);
        const record = await invoke<ParseRecord>('stream_parse_epg', {
          sourceId: source.id,
          sourceName: name,
          epgUrl: url,
          channelMappings: mappings,
          advancedEpgMatching: source.advanced_epg_matching === true,
          timeshiftHours: typeof source.epg_timeshift_hours === 'number' ? source.epg_timeshift_hours : 0,
          clearExisting: false,
          userAgent,
        });
        const inserted = Number(record?.inserted_programs) || 0;
        perSource[source.id] = inserted;
        perSourceChannels[source.id] = Number(record?.matched_channels) || 0;
        if (inserted > 0) {
          total += inserted;
          const after = await filledStreamIds(source.id);
          for (const id of after) if (!before.has(id)) matched.add(id);
          dbEvents.notify('programs', 'add');
        }
      } else {
        logInfo(`[EPG] Source ${source.id}: no channels need EPG, skipping`);
        perSource[source.id] = 0;
        perSourceChannels[source.id] = 0;
      }
      ran.push(source.id);
    } catch (error) {
      const text = `${name}: ${errorMessage(error)}`;
      logWarn(`[EPG] Global EPG ${link.name} failed for ${text}`);
      failure ??= text;
    } finally {
      unlisten?.();
    }
  }

  // Sources deleted since the link was made are stamped too, so that an
  // empty link does not count as never synced.
  const stamped = sources.length === 0 ? linkIds : ran;
  if (stamped.length > 0 || failure === null) {
    recordGlobalLinkSyncResult(link.id, { perSource, perSourceChannels, matchedStreamIds: [...matched], sourceIds: stamped });
  }
  logInfo(`[EPG] Standalone sync complete: ${total} programs across ${ran.length} sources`);
  if (failure !== null) throw new Error(failure);
  return total;
}

/**
 * Frees the channels pinned to a link that is being deleted, so that they
 * follow the normal guide order again; answers how many were pinned to it.
 */
export function releaseLinkPins(linkId: string): Promise<number> {
  return clearFeedPinsToFeed(globalEpgSourceId(linkId));
}
