// One channel sync per source at a time. The auto-sync and the guide's
// "Refresh Source" may ask for the same source together; the second asker
// joins the sync that runs, hears its status texts from then on and gets its
// result, so the provider is never asked twice and the two writes never race.
import { applyGlobalEpgToSource, loadSourceChannels } from '../epg';
import type { Source } from '../common/settings/source';
import { syncText } from '../i18n/syncText';
import { syncSource, type SyncOptions, type SyncResult, type SyncStatus } from './syncEngine';

interface RunningSync {
  result: Promise<SyncResult>;
  listeners: Set<SyncStatus>;
  lastStatus: string | null;
}

const running = new Map<string, RunningSync>();

/** `syncSource`, or the one already running for this source, joined. */
export function syncSourceShared(source: Source, onStatus: SyncStatus = () => undefined, options: SyncOptions = {}): Promise<SyncResult> {
  const current = running.get(source.id);
  if (current !== undefined) return join(current, onStatus);
  const entry: RunningSync = { result: Promise.resolve({ success: false }), listeners: new Set([onStatus]), lastStatus: null };
  const fanOut: SyncStatus = (text) => {
    entry.lastStatus = text;
    for (const listener of entry.listeners) listener(text);
  };
  entry.result = syncSource(source, fanOut, options).finally(() => running.delete(source.id));
  running.set(source.id, entry);
  return entry.result;
}

async function join(entry: RunningSync, onStatus: SyncStatus): Promise<SyncResult> {
  if (entry.lastStatus !== null) onStatus(entry.lastStatus);
  entry.listeners.add(onStatus);
  try {
    return await entry.result;
  } finally {
    entry.listeners.delete(onStatus);
  }
}

/** Whether a channel sync of the source runs now. */
export const isSourceSyncRunning = (sourceId: string): boolean => running.has(sourceId);

async function readSource(sourceId: string): Promise<Source | null> {
  const answer = (await window.storage?.getSources()) as { data?: unknown } | undefined;
  const list = Array.isArray(answer?.data) ? (answer.data as Source[]) : [];
  return list.find((source) => source !== null && typeof source === 'object' && source.id === sourceId) ?? null;
}

/**
 * The guide's "Refresh Source": the source's channels and guide again, then
 * its global EPG links for its channels. The links' step may fail without the
 * refresh failing: the channels are stored by then.
 */
export async function refreshSource(sourceId: string, onStatus: SyncStatus): Promise<SyncResult> {
  onStatus(syncText('starting', 'Starting...'));
  const source = await readSource(sourceId);
  if (source === null) return { success: false, error: 'source not found' };
  const result = await syncSourceShared(source, onStatus);
  if (result.success && source.vod_only !== true) {
    onStatus(syncText('updatingGlobalEpg', 'Updating global EPG...'));
    try {
      await applyGlobalEpgToSource(source, await loadSourceChannels(source.id).catch(() => []), onStatus);
    } catch {
      // The links fill gaps only; what the sync stored stands.
    }
  }
  return result;
}
