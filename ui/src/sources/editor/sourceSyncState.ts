// The syncs the sources screen started, one entry per source: which phase
// runs, its last status text and channel count, and what it ended with (the
// VOD counts, the failure and which phase failed, a guide failure). Kept
// outside the screen so that a sync survives leaving the tab and the list
// stays usable while it runs.
import { create } from 'zustand';
import { addToast } from '../../common/toastStore';
import type { Source } from '../../common/settings/source';
import type { SyncCount } from '../syncEngine';
import { syncSourceShared } from '../sharedSync';
import { applyGlobalEpgToSource, loadSourceChannels } from '../../epg';
import { syncText } from '../../i18n/syncText';
import { showVodSyncResultToasts, syncVodForSource } from '../vodSync';

export type SyncPhase = 'channels' | 'vod';

export interface SourceSyncEntry {
  phase: SyncPhase | null;
  status: string;
  /** The channels read so far by the running channel sync. */
  progress?: SyncCount;
  /** Movies and series of the last VOD sync of this screen. */
  vodCounts?: { movies: number; series: number };
  error?: string;
  /** The phase whose failure `error` is, which "Retry" runs again. */
  failedPhase?: SyncPhase;
  /** Why the guide of the last channel sync failed (its channels were stored). */
  guideError?: string;
}

interface SourceSyncState {
  entries: Record<string, SourceSyncEntry>;
  patch(sourceId: string, change: Partial<SourceSyncEntry>): void;
}

export const useSourceSyncState = create<SourceSyncState>((set) => ({
  entries: {},
  patch: (sourceId, change) =>
    set((state) => ({
      entries: { ...state.entries, [sourceId]: { ...(state.entries[sourceId] ?? { phase: null, status: '' }), ...change } },
    })),
}));

export function isSyncing(sourceId: string): boolean {
  return (useSourceSyncState.getState().entries[sourceId]?.phase ?? null) !== null;
}

export interface SyncTexts {
  /** "Sync failed: {name} - {error}" in the user's language. */
  failed(name: string, error: string): string;
}

/** Syncs one source's channels and guide; a second start while one runs does nothing. */
export async function startChannelSync(source: Source, texts: SyncTexts): Promise<boolean> {
  if (isSyncing(source.id)) return false;
  const { patch } = useSourceSyncState.getState();
  patch(source.id, {
    phase: 'channels',
    status: syncText('initializingSync', 'Initializing sync...'),
    progress: undefined,
    error: undefined,
    failedPhase: undefined,
    guideError: undefined,
  });
  let guideError: string | undefined;
  const result = await syncSourceShared(source, (status) => patch(source.id, { status }), {
    onProgress: (progress) => patch(source.id, { progress }),
    onGuideFailure: (error) => (guideError = error),
  });
  if (result.success && source.vod_only !== true) {
    // The source's global EPG links fill what its own feeds left without a guide.
    const status = (text: string) => patch(source.id, { status: text });
    status(syncText('updatingGlobalEpg', 'Updating global EPG...'));
    await applyGlobalEpgToSource(source, await loadSourceChannels(source.id).catch(() => []), status);
  }
  patch(source.id, {
    phase: null,
    status: '',
    progress: undefined,
    error: result.success ? undefined : result.error,
    failedPhase: result.success ? undefined : 'channels',
    guideError,
  });
  if (!result.success) addToast(texts.failed(source.name ?? source.id, result.error ?? ''), 'error');
  return result.success;
}

/** Syncs one source's movies and series; a failure is the error toast that lists the source. */
export async function startVodSync(source: Source): Promise<boolean> {
  if (isSyncing(source.id)) return false;
  const { patch } = useSourceSyncState.getState();
  patch(source.id, { phase: 'vod', status: syncText('syncingVod', 'Syncing VOD...'), error: undefined, failedPhase: undefined });
  const result = await syncVodForSource(source);
  patch(source.id, {
    phase: null,
    status: '',
    error: result.success ? undefined : result.error,
    failedPhase: result.success ? undefined : 'vod',
    vodCounts: result.success ? { movies: result.movies, series: result.series } : undefined,
  });
  showVodSyncResultToasts([{ name: source.name ?? source.id, result }]);
  return result.success;
}

/** Whether the source has movies and series: Xtream accounts and portals, unless set to live TV only. */
export function hasVod(source: Source): boolean {
  return (source.type === 'xtream' || source.type === 'stalker') && source.live_tv_only !== true;
}

/**
 * The whole sync of a source as a save starts it: its channels (unless it
 * is VOD-only), then its movies and series where it has them, once its
 * channels stored.
 */
export async function startSourceSync(source: Source, texts: SyncTexts): Promise<boolean> {
  if (isSyncing(source.id)) return false;
  if (source.vod_only !== true && !(await startChannelSync(source, texts))) return false;
  return hasVod(source) ? startVodSync(source) : true;
}

/** Runs again the phase that failed: a failed VOD sync alone, a failed channel sync with what follows it. */
export function retrySourceSync(source: Source, texts: SyncTexts): Promise<boolean> {
  const failed = useSourceSyncState.getState().entries[source.id]?.failedPhase;
  return failed === 'vod' ? startVodSync(source) : startSourceSync(source, texts);
}
