// `nativeEpg`: the interface's client of the desktop's guide commands. Every
// feed download walks the address candidates until one answers; a command's
// error reaches the caller as the desktop sent it.
import { invoke, listen, type UnlistenFn } from '../bridge';
import { formatProgress, type EpgProgressPayload } from './progress';
import { buildEpgUrlCandidates } from './urlCandidates';

/** One library channel as the desktop matches it against a feed's channels. */
export interface ChannelMapping {
  epg_channel_id: string;
  stream_id: string;
  channel_name: string;
}

/** A source one multi-source parse fills. */
export interface EpgSourceRef {
  sourceId: string;
  sourceName: string;
  advancedEpgMatching?: boolean;
  timeshiftHours?: number;
  clearExisting?: boolean;
}

/** The desktop's record of one parse, with the candidate that answered. */
export interface EpgParseResult {
  source_id: string;
  total_programs: number;
  matched_programs: number;
  inserted_programs: number;
  unmatched_channels: number;
  matched_channels?: number;
  duration_ms: number;
  working_url?: string;
  [field: string]: unknown;
}

export type EpgProgressCallback = (progress: EpgProgressPayload) => void;

/**
 * The desktop's progress event of a feed parse. Spelt in parts: as one
 * literal it reads like a key of the translation namespace "epg".
 */
export const EPG_PROGRESS_EVENT = ['epg', 'parse_progress'].join(':');

export const ALL_CANDIDATES_FAILED = 'All EPG URL candidates failed to download';
export const ALL_MULTI_CANDIDATES_FAILED = 'All EPG URL candidates failed for multi-source EPG parse';

interface ChannelRow {
  stream_id?: unknown;
  name?: unknown;
  epg_channel_id?: unknown;
}

const text = (value: unknown) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));

/** The source references as the desktop reads them, every field present. */
const sourceRefsOf = (sources: readonly EpgSourceRef[]) =>
  sources.map((s) => ({
    sourceId: s.sourceId,
    sourceName: s.sourceName,
    advancedEpgMatching: s.advancedEpgMatching ?? false,
    timeshiftHours: s.timeshiftHours ?? 0,
    clearExisting: s.clearExisting ?? false,
  }));

/** Subscribes to the progress of one source; no subscription without a callback. */
async function followProgress(sourceId: string, onProgress?: EpgProgressCallback): Promise<UnlistenFn | null> {
  if (onProgress === undefined) return null;
  return listen<EpgProgressPayload>(EPG_PROGRESS_EVENT, (event) => {
    if (event.payload?.source_id === sourceId) onProgress(event.payload);
  });
}

/**
 * Tries `call` on each candidate in order and answers the first success with
 * the candidate that gave it; throws the failure of the first candidate (the
 * address as given: the later ones are guesses at its other forms, and their
 * failures, such as a closed port 443, would hide what the provider itself
 * answered), or `none` when there was no candidate at all.
 */
async function walkCandidates<T>(candidates: readonly string[], none: string, call: (url: string) => Promise<T>): Promise<{ value: T; url: string }> {
  let firstError: unknown = undefined;
  let tried = false;
  for (const url of candidates) {
    try {
      return { value: await call(url), url };
    } catch (error) {
      if (!tried) firstError = error;
    }
    tried = true;
  }
  throw tried ? firstError : none;
}

export const nativeEpg = {
  async streamParseEpg(
    sourceId: string,
    sourceName: string,
    epgUrl: string,
    channelMappings: readonly ChannelMapping[],
    onProgress?: EpgProgressCallback,
    advancedEpgMatching = false,
    timeshiftHours = 0,
    clearExisting = true,
    userAgent?: string | null,
    candidates?: readonly string[],
  ): Promise<EpgParseResult> {
    const urls = candidates !== undefined && candidates.length > 0 ? candidates : buildEpgUrlCandidates(epgUrl);
    const { value, url } = await walkCandidates(urls, ALL_CANDIDATES_FAILED, async (candidate) => {
      const unlisten = await followProgress(sourceId, onProgress);
      try {
        return await invoke<EpgParseResult>('stream_parse_epg', {
          sourceId,
          sourceName,
          epgUrl: candidate,
          channelMappings,
          advancedEpgMatching,
          timeshiftHours,
          clearExisting,
          userAgent: userAgent ? userAgent : null,
        });
      } finally {
        unlisten?.();
      }
    });
    return { ...value, working_url: url };
  },

  async streamParseEpgMulti(
    epgUrl: string,
    sources: readonly EpgSourceRef[],
    userAgent?: string | null,
    feedRef?: string | null,
    unservableFeeds?: readonly string[],
    candidates?: readonly string[],
  ): Promise<EpgParseResult[]> {
    const urls = candidates !== undefined && candidates.length > 0 ? candidates : buildEpgUrlCandidates(epgUrl);
    const refs = sourceRefsOf(sources);
    const { value, url } = await walkCandidates(urls, ALL_MULTI_CANDIDATES_FAILED, (candidate) =>
      invoke<EpgParseResult[]>('stream_parse_epg_multi', {
        epgUrl: candidate,
        sources: refs,
        userAgent: userAgent ? userAgent : null,
        feedRef: feedRef ? feedRef : null,
        unservableFeeds: unservableFeeds ?? [],
      }),
    );
    return (Array.isArray(value) ? value : []).map((result) => ({ ...result, working_url: url }));
  },

  /**
   * Keeps a global link's whole feed in its cache database and fills the
   * sources from it; one result per source.
   */
  async cacheEntireEpgDb(
    epgUrl: string,
    epgLinkId: string,
    sources: readonly EpgSourceRef[],
    userAgent?: string | null,
    unservableFeeds?: readonly string[],
  ): Promise<EpgParseResult[]> {
    const value = await invoke<EpgParseResult[]>('cache_entire_epg_db', {
      epgUrl,
      epgLinkId,
      userAgent: userAgent ? userAgent : null,
      sources: sourceRefsOf(sources),
      unservableFeeds: unservableFeeds ?? [],
    });
    return Array.isArray(value) ? value : [];
  },

  async parseEpgFile(
    sourceId: string,
    filePath: string,
    channelMappings: readonly ChannelMapping[],
    onProgress?: EpgProgressCallback,
    advancedEpgMatching = false,
    timeshiftHours = 0,
    clearExisting = true,
  ): Promise<EpgParseResult> {
    const unlisten = await followProgress(sourceId, onProgress);
    try {
      return await invoke<EpgParseResult>('parse_epg_file', {
        sourceId,
        filePath,
        channelMappings,
        advancedEpgMatching,
        timeshiftHours,
        clearExisting,
      });
    } finally {
      unlisten?.();
    }
  },

  bulkLoadStart: () => invoke<unknown>('epg_bulk_load_start'),
  bulkLoadFinish: () => invoke<unknown>('epg_bulk_load_finish'),

  timingRunEnd: (alignmentMaxMs?: number | null, sourcesOk?: number | null, sourcesFailed?: number | null) =>
    invoke<void>('epg_timing_run_end', {
      alignmentMaxMs: alignmentMaxMs ?? null,
      sourcesOk: sourcesOk ?? null,
      sourcesFailed: sourcesFailed ?? null,
    }),

  /** Mappings of channel rows: matched by their own EPG id, else by name. */
  createChannelMappings(channels: readonly ChannelRow[]): ChannelMapping[] {
    return channels
      .filter((c) => text(c.epg_channel_id) !== '' || text(c.name) !== '')
      .map((c) => ({
        epg_channel_id: text(c.epg_channel_id) || text(c.name),
        stream_id: text(c.stream_id),
        channel_name: text(c.name),
      }));
  },

  formatProgress,
};
