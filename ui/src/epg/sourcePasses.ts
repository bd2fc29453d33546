// The guide passes of one playlist source, run by the source sync after it
// has stored the source's channels: the source's own feed (the provider's
// XMLTV, the portal guide, the playlist's XMLTV link or a manual URL), then
// its additional EPG URLs as a waterfall, then the alignment of overridden
// channels. Every pass keeps the existing guide on failure and answers 0.
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { updateSourceMeta } from '../data/nativeBulkOps';
import { errorMessage } from '../common/redact';
import { persistWorkingEpgUrl } from './sourceEpg';
import type { Source } from '../common/settings/source';
import { syncText } from '../i18n/syncText';
import { alignOverriddenChannelPrograms } from './alignment';
import { loadAliasNames, loadEpgIdOverrides, loadFilledStreamIds, loadMappingsForFeed, loadServableFeedPins, mappingsForFeed, type EpgChannel } from './feedPins';
import { nativeEpg, type ChannelMapping, type EpgParseResult, type EpgProgressCallback } from './nativeEpg';
import { formatProgress } from './progress';
import { epgLog, logUrl } from './syncLog';
import { buildEpgUrlCandidates, halveDoubled } from './urlCandidates';

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
const shiftOf = (source: Source) => (typeof source.epg_timeshift_hours === 'number' && Number.isFinite(source.epg_timeshift_hours) ? source.epg_timeshift_hours : 0);
const labelOf = (source: Source) => source.name || source.id;

/** The source's channels as stored, with what matching reads of them. */
export async function loadSourceChannels(sourceId: string): Promise<EpgChannel[]> {
  return db.query<EpgChannel>('SELECT stream_id, name, alias, epg_channel_id FROM channels WHERE source_id = ?', [sourceId]);
}

/** The own-feed pass of an Xtream Codes account; answers the programmes stored. */
export async function syncXtreamEpg(
  source: Source,
  channels: readonly EpgChannel[],
  epgUrl?: string | null,
  onFailure?: (message: string) => void,
): Promise<number> {
  const username = text(source.username);
  const password = typeof source.password === 'string' ? source.password : '';
  if (username === '' || password === '') return 0;
  try {
    const base = text(source.url).replace(/\/+$/, '');
    const url = text(epgUrl) || `${base}/xmltv.php?username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}`;
    const candidates = buildEpgUrlCandidates(url, text(source.url), username, password);
    epgLog(`Starting EPG sync for ${labelOf(source)}`);
    epgLog(`Streaming XMLTV from candidates: ${logUrl(candidates[0] ?? '')} (total ${candidates.length} candidate(s))`);
    const { mappings, served, withEpgId, excluded } = await loadMappingsForFeed(channels, source.id);
    epgLog(
      `${withEpgId}/${served.length} channels have a tvg-id; ${mappings.length}/${served.length} usable for matching (name fallback included); ${excluded} excluded by feed locks`,
    );
    const result = await nativeEpg.streamParseEpg(
      source.id,
      labelOf(source),
      url,
      mappings,
      undefined,
      source.advanced_epg_matching === true,
      shiftOf(source),
      true,
      source.user_agent,
      candidates,
    );
    if (result.working_url) await persistWorkingEpgUrl(source, result.working_url);
    epgLog(`EPG sync complete: ${result.inserted_programs} programs stored (${result.duration_ms}ms)`);
    if (result.inserted_programs > 0) dbEvents.notify('programs', 'add');
    return result.inserted_programs;
  } catch (error) {
    epgLog(`EPG streaming parser FAILED: ${errorMessage(error)}`);
    epgLog('Keeping existing EPG data');
    onFailure?.(errorMessage(error));
    return 0;
  }
}

function loggedProgress(onProgress?: (text: string) => void): EpgProgressCallback | undefined {
  if (onProgress === undefined) return undefined;
  return (progress) => {
    const line = formatProgress(progress);
    epgLog(line);
    onProgress(line);
  };
}

/** An absolute path names an XMLTV file on this computer (plain or gzip), read in place of a download. */
export const isLocalEpgPath = (address: string) => address.startsWith('/');

/** One feed into the source's guide: the local file's parse for a path, else the download of the address. */
function parseFeedOrFile(
  source: Source,
  address: string,
  mappings: readonly ChannelMapping[],
  onProgress: EpgProgressCallback | undefined,
  clearExisting: boolean,
): Promise<EpgParseResult> {
  const matching = source.advanced_epg_matching === true;
  if (isLocalEpgPath(address)) {
    return nativeEpg.parseEpgFile(source.id, address, mappings, onProgress, matching, shiftOf(source), clearExisting);
  }
  return nativeEpg.streamParseEpg(source.id, labelOf(source), address, mappings, onProgress, matching, shiftOf(source), clearExisting, source.user_agent);
}

/** The own-feed pass from an XMLTV address (a playlist's XMLTV link or a manual URL); answers the programmes stored. */
export async function syncM3uEpg(
  source: Source,
  epgUrl: string,
  channels: readonly EpgChannel[],
  onProgress?: (text: string) => void,
  onFailure?: (message: string) => void,
): Promise<number> {
  try {
    epgLog('Starting M3U EPG sync with streaming parser');
    const { mappings, excluded } = await loadMappingsForFeed(channels, source.id);
    if (excluded > 0) epgLog(`${excluded} channels pinned to another feed, excluded from this EPG pass`);
    epgLog(`${mappings.length}/${channels.length} channels have EPG mapping (tvg-id or name); ${excluded} excluded by feed locks`);
    if (mappings.length === 0) {
      epgLog('No channels for EPG matching, skipping EPG sync');
      return 0;
    }
    const result = await parseFeedOrFile(source, epgUrl, mappings, loggedProgress(onProgress), true);
    if (result.working_url) await persistWorkingEpgUrl(source, result.working_url);
    epgLog(`Matched ${result.matched_programs}/${result.total_programs} programs (${result.unmatched_channels} unmatched EPG channels)`);
    if (result.inserted_programs <= 0) {
      epgLog('WARNING: No programs inserted! Keeping existing EPG data');
      return 0;
    }
    dbEvents.notify('programs', 'clear');
    dbEvents.notify('programs', 'add');
    epgLog(`M3U EPG sync complete: ${result.inserted_programs} programs stored in ${result.duration_ms}ms`);
    return result.inserted_programs;
  } catch (error) {
    epgLog(`M3U EPG sync FAILED: ${errorMessage(error)}`);
    onFailure?.(errorMessage(error));
    return 0;
  }
}

// Saves the working form in place of the address in the source as stored
// (the source handed to the passes may carry the global user agent, which
// is not the source's own).
async function persistWorkingAdditionalUrl(source: Source, url: string, working: string, number: number): Promise<void> {
  try {
    const answer = await window.storage?.getSources();
    const stored = (Array.isArray(answer?.data) ? (answer.data as Source[]) : []).find((s) => s?.id === source.id) ?? source;
    const list = Array.isArray(stored.additional_epg_urls) ? [...stored.additional_epg_urls] : [];
    const at = list.findIndex((entry) => text(entry) === url);
    if (at < 0) return;
    list[at] = working;
    await window.storage?.saveSource({ ...stored, additional_epg_urls: list });
    epgLog(`Persisted working additional EPG URL (${number}): ${logUrl(working)}`);
  } catch {
    // The next sync finds the working form again.
  }
}

/**
 * The source's additional EPG URLs, in order, each only for the channels
 * that still have no programme ending in the future; stops once every
 * channel is filled. Answers the programmes stored in all.
 */
export async function syncAdditionalEpgUrls(
  source: Source,
  channels: readonly EpgChannel[],
  onStatus?: (text: string) => void,
  onFailure?: (message: string) => void,
): Promise<number> {
  const urls = Array.isArray(source.additional_epg_urls) ? [...source.additional_epg_urls] : [];
  if (urls.length === 0 || channels.length === 0) return 0;
  epgLog(`Starting waterfall additional EPG sync for source: ${labelOf(source)}`);
  const { pins } = await loadServableFeedPins();
  const taking = channels.filter((channel) => {
    const pin = pins.get(channel.stream_id);
    return pin === undefined || pin === source.id;
  });
  let filled = await loadFilledStreamIds(source.id);
  let needing = taking.filter((channel) => !filled.has(channel.stream_id));
  epgLog(`${needing.length}/${taking.length} channels need EPG from additional sources`);
  if (needing.length === 0) {
    epgLog('No channel needs EPG, skipping additional EPGs');
    return 0;
  }
  const [overrides, aliases] = await Promise.all([loadEpgIdOverrides(), loadAliasNames()]);
  let total = 0;
  for (let index = 0; index < urls.length && needing.length > 0; index++) {
    const url = text(urls[index]);
    if (url === '') continue;
    const number = index + 1;
    epgLog(`Additional EPG ${number}/${urls.length}: ${logUrl(url, 80)}...`);
    onStatus?.(`${syncText('updatingEpgAdditional', 'Updating additional EPG sources...')} (${number}/${urls.length})`);
    const { mappings } = mappingsForFeed(needing, source.id, { overrides, aliases, pins });
    if (mappings.length === 0) {
      epgLog(`No channels with EPG IDs remaining for additional EPG ${number}`);
      continue;
    }
    try {
      const result = await parseFeedOrFile(source, url, mappings, loggedProgress(onStatus), false);
      epgLog(`Additional EPG ${number}: inserted ${result.inserted_programs} programs`);
      if (result.working_url && result.working_url !== url) {
        urls[index] = result.working_url;
        await persistWorkingAdditionalUrl(source, url, result.working_url, number);
      }
      if (result.inserted_programs > 0) {
        total += result.inserted_programs;
        filled = await loadFilledStreamIds(source.id);
        needing = taking.filter((channel) => !filled.has(channel.stream_id));
        epgLog(`${needing.length} channels still need EPG after additional ${number}`);
        dbEvents.notify('programs', 'add');
      }
    } catch (error) {
      epgLog(`Additional EPG ${number} failed: ${errorMessage(error)}`);
      onFailure?.(errorMessage(error));
    }
  }
  epgLog(`Waterfall additional EPG complete: ${total} programs inserted total`);
  return total;
}

// --- The alignment queue: during a sync of all sources at most two alignments run at once.

export const MAX_CONCURRENT_ALIGNMENTS = 2;

const alignmentQueue: string[] = [];
let runningAlignments = 0;
let idleWaiters: (() => void)[] = [];
let alignSource: (sourceId: string) => Promise<void> = alignOverriddenChannelPrograms;

/** Replaces what one queued alignment runs; answers the previous one. For tests of the queue. */
export function setQueuedAlignment(run: (sourceId: string) => Promise<void>): (sourceId: string) => Promise<void> {
  const previous = alignSource;
  alignSource = run;
  return previous;
}

/** Alignments queued or running. */
export function pendingAlignments(): number {
  return alignmentQueue.length + runningAlignments;
}

function pump(): void {
  while (runningAlignments < MAX_CONCURRENT_ALIGNMENTS && alignmentQueue.length > 0) {
    const sourceId = alignmentQueue.shift() as string;
    runningAlignments += 1;
    void Promise.resolve()
      .then(() => alignSource(sourceId))
      .catch(() => undefined)
      .finally(() => {
        runningAlignments -= 1;
        pump();
      });
  }
  if (pendingAlignments() === 0 && idleWaiters.length > 0) {
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const release of waiters) release();
  }
}

/** Queues the alignment of a source's overridden channels. */
export function enqueueAlignment(sourceId: string): void {
  alignmentQueue.push(sourceId);
  pump();
}

/** Resolves when no alignment is queued or running (at once when idle). */
export function waitForAlignmentQueue(): Promise<void> {
  if (pendingAlignments() === 0) return Promise.resolve();
  return new Promise((resolve) => idleWaiters.push(resolve));
}

// --- Which passes a source gets.

export type OwnFeedPass =
  | { kind: 'xtream'; url: string | null }
  | { kind: 'stalker' }
  | { kind: 'xmltv'; url: string }
  | { kind: 'manual'; url: string };

export interface EpgPassPlan {
  ownFeed: OwnFeedPass | null;
  additional: boolean;
}

/** Whether the source's own feed is loaded on every sync: on unless VOD-only, by default only for Xtream accounts. */
export function isAutomaticEpg(source: Source): boolean {
  if (source.vod_only === true) return false;
  if (typeof source.auto_load_epg === 'boolean') return source.auto_load_epg;
  return source.type === 'xtream';
}

/** The guide passes of a source, given the XMLTV address its live sync found. */
export function planEpgPasses(source: Source, foundEpgUrl: string | null): EpgPassPlan {
  const automatic = isAutomaticEpg(source);
  let ownFeed: OwnFeedPass | null = null;
  if (automatic && source.type === 'xtream' && text(source.username) !== '' && typeof source.password === 'string' && source.password !== '') {
    ownFeed = { kind: 'xtream', url: foundEpgUrl };
  } else if (automatic && source.type === 'stalker' && text(source.mac) !== '') {
    ownFeed = { kind: 'stalker' };
  } else if (automatic && text(foundEpgUrl) !== '') {
    ownFeed = { kind: 'xmltv', url: text(foundEpgUrl) };
  } else if (!automatic && source.vod_only !== true && halveDoubled(text(source.epg_url)) !== '') {
    ownFeed = { kind: 'manual', url: halveDoubled(text(source.epg_url)) };
  }
  const additional =
    source.vod_only !== true && Array.isArray(source.additional_epg_urls) && source.additional_epg_urls.some((url) => text(url) !== '');
  return { ownFeed, additional };
}

/**
 * The portal guide pass of a Stalker source; set by the portal EPG side.
 * Without it a portal source's own feed is skipped (its additional URLs
 * still run).
 */
export const portalEpgPass: { run?: (source: Source, channels: readonly EpgChannel[], status: (text: string) => void) => Promise<number> } = {};

/** Runs the source's own-feed pass; answers the programmes stored. */
export async function syncOwnFeed(
  source: Source,
  pass: OwnFeedPass,
  channels: readonly EpgChannel[],
  status: (text: string) => void,
  failed?: (message: string) => void,
): Promise<number> {
  switch (pass.kind) {
    case 'xtream':
      status(syncText('updatingEpgShort', 'Updating EPG...'));
      return syncXtreamEpg(source, channels, pass.url, failed);
    case 'stalker':
      if (portalEpgPass.run === undefined) return 0;
      status(syncText('updatingEpgShort', 'Updating EPG...'));
      return portalEpgPass.run(source, channels, status);
    case 'xmltv':
      status(syncText('updatingEpgShort', 'Updating EPG...'));
      return syncM3uEpg(source, pass.url, channels, undefined, failed);
    case 'manual':
      status(syncText('updatingEpgManualUrl', 'Updating EPG (manual URL)...'));
      return syncM3uEpg(source, pass.url, channels, undefined, failed);
  }
}

/** Records the source's guide time shift where the guide view applies it (`programs_effective`). */
export async function recordSourceTimeShift(source: Source): Promise<void> {
  await updateSourceMeta({ source_id: source.id, epg_timeshift_hours: shiftOf(source) });
}

/** Aligns the source's overridden channels: queued during a sync of all sources, at once otherwise. */
export async function alignAfterSync(sourceId: string, allSources: boolean): Promise<void> {
  if (allSources) enqueueAlignment(sourceId);
  else await alignOverriddenChannelPrograms(sourceId);
}

/** Waits for the alignments a sync of all sources queued, saying how many there are. */
export async function finishQueuedAlignments(): Promise<void> {
  const pending = pendingAlignments();
  if (pending === 0) return;
  epgLog(`[Sync] Waiting for ${pending} staggered bulk EPG alignment(s) to finish...`);
  await waitForAlignmentQueue();
}
