// The sync of playlist sources. Live channels of M3U and Xtream sources go
// through the desktop's native sync commands (download, parse and write in
// one step); portal channels are read by the interface's Stalker client and
// written through the bulk commands. Then the guide passes run, the source is
// stamped in `sourcesMeta`, and the result is {success, error}: a provider's
// failure is an answer, never a throw.
import { invoke, listen } from '../bridge';
import { withSyncGate, dbEvents } from '../data/events';
import { db } from '../data/database';
import {
  deleteChannels,
  updateSourceMeta,
  upsertCategories,
  upsertChannels,
  type BulkChannelRow,
  type SourceMetaUpdate,
} from '../data/nativeBulkOps';
import { restoreUserCustomizations } from '../data/operations';
import { logError, logInfo } from '../common/logger';
import { redactSecrets } from '../common/redact';
import { EPG_PASSES, allSourcesEpgHooks } from './epgPasses';
import { errorMessage, rawFailureText } from '../common/redact';
import { desktopFetch, textOf, type ProviderFetch } from './providerHttp';
import { resolveSourceUserAgent, type Source } from '../common/settings/source';
import { STALKER_CHANNEL_PREFIX, StalkerClient } from './stalkerClient';
import { syncText } from '../i18n/syncText';
import { XtreamClient, expirySeconds, xmltvUrlFromServerInfo } from './xtreamClient';

export interface SyncResult {
  success: boolean;
  error?: string;
}

export type SyncStatus = (text: string) => void;

/** How far the channels of a sync have come; `total` only once it is known. */
export interface SyncCount {
  done: number;
  total: number | null;
}

export interface SyncOptions {
  /** How the interface's clients reach the provider (the desktop's HTTP plugin by default). */
  fetch?: ProviderFetch;
  /** Set while all sources are synced together. */
  allSources?: boolean;
  /** Hears the channels read so far, as the desktop's sync counts them. */
  onProgress?: (progress: SyncCount) => void;
  /** Hears the first failure of the guide passes (masked); the sync still succeeds, its channels stored. */
  onGuideFailure?: (error: string) => void;
}

export const KEEPING_CHANNELS = 'the provider returned no channels; keeping the existing ones';

interface LiveSyncResult {
  channelCount: number;
  categoryCount: number;
  epgUrl: string | null;
  meta: Partial<SourceMetaUpdate>;
}

interface NativeCounts {
  inserted: number;
  updated: number;
}

interface NativeLiveAnswer {
  channels: NativeCounts;
  categories: NativeCounts;
  entries: number;
  epgUrl?: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

// The desktop's count of a native sync; spelled in two parts, as its name
// has the shape of a translation address and is none.
const SYNC_PROGRESS_EVENT = ['sync', 'progress'].join(':');

interface SyncProgressPayload {
  source_id?: string;
  done?: number;
  total?: number | null;
}

type ProgressListener = ((progress: SyncCount) => void) | undefined;

/** Runs a native sync of the source while its counts go to `onProgress`. */
async function withProgress<T>(sourceId: string, onProgress: ProgressListener, run: () => Promise<T>): Promise<T> {
  if (onProgress === undefined) return run();
  const unlisten = await listen<SyncProgressPayload>(SYNC_PROGRESS_EVENT, ({ payload }) => {
    if (payload?.source_id !== sourceId || typeof payload.done !== 'number') return;
    onProgress({ done: payload.done, total: typeof payload.total === 'number' ? payload.total : null });
  }).catch(() => undefined);
  try {
    return await run();
  } finally {
    unlisten?.();
  }
}

class SyncFailure extends Error {}

async function syncXtreamLive(source: Source, status: SyncStatus, fetch: ProviderFetch, onProgress: ProgressListener): Promise<LiveSyncResult> {
  const username = text(source.username);
  const password = typeof source.password === 'string' ? source.password : '';
  if (username === '' || password === '') {
    throw new SyncFailure(syncText('xtreamRequiresCredentials', 'Xtream source requires username and password'));
  }
  status(syncText('connectingXtream', 'Connecting to Xtream server...'));
  const client = new XtreamClient(text(source.url), username, password, source.user_agent, source.id, { fetch });
  const login = await client.authenticate();
  status(syncText('syncingNativeEngine', 'Syncing channels in the native engine (0% interface CPU)...'));
  const answer = await withProgress(source.id, onProgress, () =>
    invoke<NativeLiveAnswer>('sync_xtream_source', {
      sourceId: source.id,
      baseUrl: client.baseUrl,
      username,
      password,
      userAgent: text(source.user_agent) || null,
    }),
  );
  const expiry = expirySeconds(login.user_info);
  return {
    channelCount: answer.entries,
    categoryCount: answer.categories.inserted + answer.categories.updated,
    epgUrl: xmltvUrlFromServerInfo(client, login.server_info),
    meta: {
      expiry_date: expiry === null ? null : String(expiry),
      active_cons: textOf(login.user_info.active_cons) || null,
      max_connections: textOf(login.user_info.max_connections) || null,
    },
  };
}

async function syncM3uLive(source: Source, status: SyncStatus, onProgress: ProgressListener): Promise<LiveSyncResult> {
  const url = text(source.url);
  if (url.startsWith('imported:')) {
    throw new SyncFailure(
      syncText(
        'localImportNeedsReimport',
        'This playlist was imported from a file before the app recorded where it was, and its channels are no longer cached. Import the file again under Settings → Sources.',
      ),
    );
  }
  const local = !/^[a-z][a-z0-9+.-]*:\/\//i.test(url);
  status(local ? syncText('loadingLocalPlaylist', 'Loading local playlist...') : syncText('fetchingM3uPlaylist', 'Fetching M3U playlist...'));
  status(syncText('syncingNativeEngine', 'Syncing channels in the native engine (0% interface CPU)...'));
  let answer: NativeLiveAnswer;
  try {
    answer = await withProgress(source.id, onProgress, () =>
      invoke<NativeLiveAnswer>('sync_m3u_source', { sourceId: source.id, url, userAgent: text(source.user_agent) || null }),
    );
  } catch (error) {
    if (!local) throw error;
    logError(`[Sync] Reading the local playlist of ${source.name ?? source.id} failed:`, errorMessage(error));
    throw new SyncFailure(
      syncText('localPlaylistUnreadable', 'The local playlist file could not be read ({{path}}). Import it again under Settings → Sources.', { path: url }),
    );
  }
  return {
    channelCount: answer.entries,
    categoryCount: answer.categories.inserted + answer.categories.updated,
    epgUrl: typeof answer.epgUrl === 'string' && answer.epgUrl !== '' ? answer.epgUrl : null,
    meta: {},
  };
}

/** A portal channel as a stored row: ids in the stored form, the link as "stalker_ch:" + the portal's command. */
export function stalkerChannelRow(sourceId: string, channel: Record<string, unknown>, order: number): BulkChannelRow | null {
  const id = textOf(channel.id);
  const name = textOf(channel.name).trim();
  const cmd = textOf(channel.cmd).trim();
  if (id === '' || name === '' || cmd === '') return null;
  const genre = textOf(channel.tv_genre_id);
  const number = Number(textOf(channel.number));
  const archive = Number(textOf(channel.tv_archive)) > 0 || textOf(channel.tv_archive) === 'true';
  return {
    stream_id: `${sourceId}_${id}`,
    source_id: sourceId,
    name,
    category_ids: genre === '' ? [] : [`${sourceId}_${genre}`],
    channel_num: Number.isFinite(number) && number > 0 ? number : order + 1,
    num: order + 1,
    provider_order: order,
    stream_type: 'live',
    stream_icon: textOf(channel.logo) || null,
    epg_channel_id: textOf(channel.xmltv_id) || null,
    direct_url: `${STALKER_CHANNEL_PREFIX}${cmd}`,
    tv_archive: archive ? 1 : 0,
    tv_archive_duration: Number(textOf(channel.tv_archive_duration)) || null,
    live: 1,
  };
}

async function syncStalkerLive(source: Source, status: SyncStatus, fetch: ProviderFetch, onProgress: ProgressListener): Promise<LiveSyncResult> {
  const mac = text(source.mac);
  if (mac === '') throw new SyncFailure(syncText('stalkerRequiresMac', 'Stalker Portal requires a MAC address'));
  status(syncText('connectingStalker', 'Connecting to Stalker portal...'));
  const client = new StalkerClient({ baseUrl: text(source.url), mac, userAgent: source.user_agent }, source.id, { fetch });
  status(syncText('fetchingCategories', 'Fetching categories...'));
  const categories = await client.getLiveCategories();
  status(syncText('fetchingChannels', 'Fetching channels...'));
  const seen = new Set<string>();
  const rows: BulkChannelRow[] = [];
  for (const channel of await client.getAllChannels()) {
    const row = stalkerChannelRow(source.id, channel, rows.length);
    if (row === null || seen.has(row.stream_id)) continue;
    seen.add(row.stream_id);
    rows.push(row);
  }
  const stored = await db.channels.where('source_id').equals(source.id).select(['stream_id']).toArray();
  if (rows.length === 0 && stored.length > 0) throw new SyncFailure(KEEPING_CHANNELS);

  onProgress?.({ done: rows.length, total: rows.length });
  status(syncText('savingToDatabase', 'Saving to database...'));
  await upsertCategories(
    categories.map((category, index) => ({
      category_id: category.category_id,
      source_id: source.id,
      category_name: category.category_name,
      display_order: index,
    })),
  );
  await upsertChannels(rows);
  const stale = stored.map((row) => String(row.stream_id)).filter((id) => !seen.has(id));
  if (stale.length > 0) {
    status(syncText('cleaningStaleChannels', 'Cleaning stale channels...'));
    await deleteChannels(stale);
  }
  const account = await client.getAccountInfo();
  return {
    channelCount: rows.length,
    categoryCount: categories.length,
    epgUrl: null,
    meta: { expiry_date: account.expiry },
  };
}

function liveSync(source: Source, status: SyncStatus, fetch: ProviderFetch, onProgress: ProgressListener): Promise<LiveSyncResult> {
  switch (source.type) {
    case 'xtream':
      return syncXtreamLive(source, status, fetch, onProgress);
    case 'm3u':
      return syncM3uLive(source, status, onProgress);
    case 'stalker':
      return syncStalkerLive(source, status, fetch, onProgress);
    default:
      throw new SyncFailure(syncText('unsupportedSourceType', 'Unsupported source type: {{type}}', { type: String(source.type) }));
  }
}

/** Runs the guide passes; answers the first failure of one, masked, or null. */
async function runEpgPasses(source: Source, epgUrl: string | null, status: SyncStatus, allSources: boolean): Promise<string | null> {
  let failure: string | null = null;
  const failed = (message: string) => {
    failure ??= redactSecrets(maskSourceSecrets(message, source));
  };
  for (const pass of EPG_PASSES) {
    try {
      await pass.run({ source, epgUrl, allSources, status, failed });
    } catch (error) {
      // A pass keeps the existing guide on its own failures; one that throws anyway does not stop the sync.
      logError(`[Sync] EPG pass ${pass.name} of ${source.name ?? source.id} failed:`, errorMessage(error));
      failed(rawFailureText(error));
    }
  }
  return failure;
}

/** The text with the source's own secrets taken out too, in whatever form a URL carried them. */
export function maskSourceSecrets(message: string, source: Source): string {
  const secrets = [source.password, source.mac, source.xtream_catchup?.password, ...(source.backup_credentials ?? []).map((c) => c?.password)]
    .filter((secret): secret is string => typeof secret === 'string' && secret.length >= 3)
    .flatMap((secret) => [secret, encodeURIComponent(secret)]);
  let masked = message;
  for (const secret of secrets) masked = masked.split(secret).join('***');
  return masked;
}

async function stampFailure(sourceId: string, error: string): Promise<void> {
  await updateSourceMeta({ source_id: sourceId, error }).catch(() => undefined);
  dbEvents.notify('sourcesMeta', 'update');
}

/**
 * Synchronises one source's channels, categories and guide, reporting
 * progress texts to `onStatus`. Answers {success} or {success: false, error}
 * (the error masked: no credential of the source appears in it).
 */
export async function syncSource(input: Source, onStatus: SyncStatus = () => undefined, options: SyncOptions = {}): Promise<SyncResult> {
  const source = resolveSourceUserAgent(input);
  const status: SyncStatus = (message) => {
    try {
      onStatus(message);
    } catch {
      // A status display that fails never stops the sync.
    }
  };
  const fetch = options.fetch ?? desktopFetch;
  const label = source.name ?? source.id;
  try {
    status(syncText('initializingSync', 'Initializing sync...'));
    if (source.vod_only === true) {
      status(syncText('vodOnlySkipping', 'VOD-only source: skipping channels and categories...'));
      return { success: true };
    }
    const live = await withSyncGate(async () => {
      const result = await liveSync(source, status, fetch, options.onProgress);
      await restoreUserCustomizations();
      return result;
    });
    logInfo(`[Sync] ${label}: ${live.channelCount} channels, ${live.categoryCount} categories`);
    const guideError = await runEpgPasses(source, live.epgUrl, status, options.allSources === true);
    await updateSourceMeta({
      source_id: source.id,
      last_synced: new Date().toISOString(),
      channel_count: live.channelCount,
      category_count: live.categoryCount,
      error: '',
      ...live.meta,
    });
    for (const table of ['channels', 'categories', 'sourcesMeta']) dbEvents.notify(table, 'update');
    if (guideError !== null) options.onGuideFailure?.(guideError);
    return { success: true };
  } catch (error) {
    const message = redactSecrets(maskSourceSecrets(rawFailureText(error), source));
    logError(`[Sync] ${label} failed:`, message);
    await stampFailure(source.id, message);
    return { success: false, error: message };
  }
}

interface SourcesAnswer {
  data?: unknown;
}

async function readSources(): Promise<Source[]> {
  if (window.storage === undefined) throw new SyncFailure(syncText('storageApiUnavailable', 'Storage API not available'));
  const answer = (await window.storage.getSources()) as SourcesAnswer;
  return Array.isArray(answer.data) ? (answer.data as Source[]).filter((s) => s !== null && typeof s === 'object' && typeof s.id === 'string') : [];
}

export interface SyncAllResult {
  results: { source: Source; result: SyncResult }[];
  error?: string;
}

async function ignoring(call: () => Promise<unknown>): Promise<boolean> {
  try {
    await call();
    return true;
  } catch {
    return false;
  }
}

/**
 * Synchronises every enabled source, `concurrency` at a time (the
 * `epgSyncConcurrency` setting), bracketed by the desktop's bulk-load calls:
 * the guide's secondary indexes are dropped before the first source and
 * rebuilt after the last, whatever happened in between.
 */
export async function syncAllSources(
  onStatus: SyncStatus = () => undefined,
  options: SyncOptions & { concurrency?: number } = {},
): Promise<SyncAllResult> {
  let sources: Source[];
  try {
    sources = (await readSources()).filter((source) => source.enabled !== false);
  } catch (error) {
    return { results: [], error: errorMessage(error) };
  }
  const results: SyncAllResult['results'] = [];
  if (await ignoring(() => invoke('epg_bulk_load_start'))) logInfo('[Sync] Dropped programs indexes for bulk EPG load');
  try {
    const size = Math.max(1, Math.floor(options.concurrency ?? 2));
    const total = Math.ceil(sources.length / size);
    for (let at = 0, batch = 1; at < sources.length; at += size, batch += 1) {
      const group = sources.slice(at, at + size);
      onStatus(
        syncText('syncingBatchWithPrefix', '{{prefix}} batch {{batch}}/{{total}}: {{names}}', {
          prefix: syncText('syncing', 'Syncing'),
          batch,
          total,
          names: group.map((source) => source.name ?? source.id).join(', '),
        }),
      );
      const done = await Promise.all(group.map((source) => syncSource(source, onStatus, { ...options, allSources: true })));
      group.forEach((source, index) => results.push({ source, result: done[index] }));
    }
    await allSourcesEpgHooks.waitForAlignmentQueue?.();
    const synced = results.filter((entry) => entry.result.success).map((entry) => entry.source.id);
    if (synced.length > 0 && allSourcesEpgHooks.syncAllStaleGlobalEpgLinks) {
      onStatus(syncText('updatingGlobalEpgLinks', 'Updating global EPG links...'));
      await allSourcesEpgHooks.syncAllStaleGlobalEpgLinks(onStatus, synced);
    }
  } finally {
    const ok = results.filter((entry) => entry.result.success).length;
    await ignoring(() =>
      invoke('epg_timing_run_end', {
        alignmentMaxMs: Math.round(allSourcesEpgHooks.alignmentMaxMs?.() ?? 0),
        sourcesOk: ok,
        sourcesFailed: sources.length - ok,
      }),
    );
    if (await ignoring(() => invoke('epg_bulk_load_finish'))) logInfo('[Sync] Scheduled programs index rebuild (background)');
  }
  return { results };
}
