// Opening a portal category reads it from the portal when nothing of it is
// stored, its last read is older than the user's cache time, or an older
// sync left it suspiciously short. The grid shows the progress, and reloads
// when the read is done.
import { useEffect, useState } from 'react';
import { addToast } from '../common/toastStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { localizeNativeError } from '../i18n';
import i18next from 'i18next';
import { syncStalkerCategory } from '../sources';
import {
  countCategoryRows,
  planCategorySync,
  portalSourceOfCategory,
  readSyncRecord,
  writeSyncRecord,
  type PortalKind,
} from './categorySync';

export interface CategorySyncState {
  syncing: boolean;
  progress: number;
  message: string;
  completed: boolean;
  hasCache: boolean;
  /** Portal reads finished (or failed) so far: the grid reads its list again when it grows, not after a skipped read. */
  reads: number;
}

const IDLE = { syncing: false, progress: 0, message: '', completed: false, hasCache: true };
const DEFAULT_CACHE_MINUTES = 5;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error ?? '');
}

/** The toast of a failed read: the category's name, then the reason (translated when it is a known desktop text). */
export function categorySyncErrorMessage(categoryName: string | undefined, error: unknown): string {
  const reason = localizeNativeError(errorText(error));
  return categoryName ? `${categoryName}: ${reason}` : reason;
}

export function useStalkerCategorySync(
  kind: PortalKind,
  categoryId: string | null,
  categoryName?: string,
): CategorySyncState {
  const [state, setState] = useState<CategorySyncState>({ ...IDLE, reads: 0 });
  const cacheMinutes = useSettingsStore((s) => s.stalkerCategoryCacheMinutes);
  useEffect(() => {
    // A read that ends after the user moved on updates nothing of the grid now shown.
    let current = true;
    const update = (next: Partial<CategorySyncState> | ((previous: CategorySyncState) => Partial<CategorySyncState>)) => {
      if (current) setState((previous) => ({ ...previous, ...(typeof next === 'function' ? next(previous) : next) }));
    };
    setState((previous) => ({ ...previous, ...IDLE }));
    void (async () => {
      if (categoryId === null) return;
      const source = await portalSourceOfCategory(categoryId);
      if (source === undefined) return;
      const rowCount = await countCategoryRows(kind, categoryId);
      const record = readSyncRecord(kind, categoryId);
      const now = Date.now();
      const minutes = typeof cacheMinutes === 'number' ? cacheMinutes : DEFAULT_CACHE_MINUTES;
      const plan = planCategorySync({ record, rowCount, cacheMinutes: minutes, now });
      update({ hasCache: rowCount > 0 });
      if (!plan.sync || window.isPlaybackResolving === true) return;
      if (plan.heal && record !== null) writeSyncRecord(kind, categoryId, { ts: record.ts, legacy: true, heal: now });
      update({ syncing: true, progress: 0, message: '' });
      try {
        await syncStalkerCategory(source.id, categoryId, kind, (percent, message) => update({ progress: percent, message }));
        writeSyncRecord(kind, categoryId, { ts: Date.now(), legacy: false });
        update((previous) => ({ syncing: false, progress: 100, reads: previous.reads + 1 }));
      } catch (error) {
        update((previous) => ({ syncing: false, message: i18next.t('vod:syncFailed'), reads: previous.reads + 1 }));
        addToast(categorySyncErrorMessage(categoryName, error), 'error');
      }
    })()
      .catch(() => undefined)
      .finally(() => update({ completed: true }));
    return () => {
      current = false;
    };
    // The name only labels a failure; a rename must not read the category again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, categoryId, cacheMinutes]);
  return state;
}
