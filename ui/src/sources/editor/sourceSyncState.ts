// The syncs the sources screen started, one entry per source: which phase
// runs, its last status text, and the counts it ended with. Kept outside the
// screen so that a sync survives leaving the tab and the list stays usable
// while it runs.
import { create } from 'zustand';
import { addToast } from '../../shell/toastStore';
import type { Source } from '../source';
import { syncSource } from '../syncEngine';
import { syncText } from '../syncText';
import { showVodSyncResultToasts, syncVodForSource } from '../vodSync';

export type SyncPhase = 'channels' | 'vod';

export interface SourceSyncEntry {
  phase: SyncPhase | null;
  status: string;
  /** Movies and series of the last VOD sync of this screen. */
  vodCounts?: { movies: number; series: number };
  error?: string;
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
  patch(source.id, { phase: 'channels', status: syncText('initializingSync', 'Initializing sync...'), error: undefined });
  const result = await syncSource(source, (status) => patch(source.id, { status }));
  patch(source.id, { phase: null, status: '', error: result.success ? undefined : result.error });
  if (!result.success) addToast(texts.failed(source.name ?? source.id, result.error ?? ''), 'error');
  return result.success;
}

/** Syncs one source's movies and series; a failure is the error toast that lists the source. */
export async function startVodSync(source: Source): Promise<boolean> {
  if (isSyncing(source.id)) return false;
  const { patch } = useSourceSyncState.getState();
  patch(source.id, { phase: 'vod', status: syncText('syncingVod', 'Syncing VOD...'), error: undefined });
  const result = await syncVodForSource(source);
  patch(source.id, {
    phase: null,
    status: '',
    error: result.success ? undefined : result.error,
    vodCounts: result.success ? { movies: result.movies, series: result.series } : undefined,
  });
  showVodSyncResultToasts([{ name: source.name ?? source.id, result }]);
  return result.success;
}
