// Global guide links name the playlists they serve; a playlist deleted behind
// the settings screen's back (an import, another window, a restore) must not
// stay named, nor keep the counts of its last run.
import { useSettingsStore } from '../common/settings/useSettingsStore';

interface GlobalEpgLink {
  sourceIds?: unknown;
  lastSyncResult?: unknown;
  [field: string]: unknown;
}

export interface PrunedLinks<L> {
  /** The list with the ids removed; the very same list when nothing changed. */
  links: L[];
  /** The removed ids, each once, first seen first. */
  removedIds: string[];
  /** Links that lost at least one id. */
  changed: number;
  /** Links left serving no playlist. */
  emptied: number;
}

const RESULT_MAPS = ['perSource', 'perSourceChannels', 'perSourceSyncedAt'] as const;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function prunedResult(result: Record<string, unknown>, keep: (id: string) => boolean): Record<string, unknown> | undefined {
  const next: Record<string, unknown> = { ...result };
  let perSourceLost = false;
  for (const name of RESULT_MAPS) {
    const map = result[name];
    if (!isObject(map)) continue;
    const kept = Object.fromEntries(Object.entries(map).filter(([id]) => keep(id)));
    if (name === 'perSource' && Object.keys(kept).length < Object.keys(map).length) perSourceLost = true;
    next[name] = kept;
  }
  // A record whose every source went says nothing about the link any more.
  if (perSourceLost && Object.keys(next.perSource as object).length === 0) return undefined;
  return next;
}

/** Each link keeping only the playlist ids for which `keep` holds. Anything but a list gives an empty one. */
export function pruneLinkSourceIds<L extends GlobalEpgLink>(links: unknown, keep: (id: string) => boolean): PrunedLinks<L> {
  if (!Array.isArray(links)) return { links: [], removedIds: [], changed: 0, emptied: 0 };
  const removedIds: string[] = [];
  let changed = 0;
  let emptied = 0;
  const pruned = (links as L[]).map((link) => {
    if (!isObject(link) || !Array.isArray(link.sourceIds)) return link;
    const ids = link.sourceIds as unknown[];
    const kept = ids.filter((id) => typeof id === 'string' && keep(id));
    for (const id of ids) {
      if (typeof id === 'string' && id !== '' && !keep(id) && !removedIds.includes(id)) removedIds.push(id);
    }
    if (kept.length === ids.length) return link;
    changed += 1;
    if (kept.length === 0) emptied += 1;
    const next: GlobalEpgLink = { ...link, sourceIds: kept };
    if (isObject(link.lastSyncResult)) {
      const result = prunedResult(link.lastSyncResult, keep);
      if (result === undefined) delete next.lastSyncResult;
      else next.lastSyncResult = result;
    }
    return next as L;
  });
  return { links: changed === 0 ? (links as L[]) : pruned, removedIds, changed, emptied };
}

/** Each link keeping only the ids of playlists that exist. */
export function keepLinkSourceIds<L extends GlobalEpgLink>(links: unknown, liveIds: ReadonlySet<string>): PrunedLinks<L> {
  return pruneLinkSourceIds<L>(links, (id) => liveIds.has(id));
}

/** Each link losing the ids of the playlists just deleted. */
export function dropLinkSourceIds<L extends GlobalEpgLink>(links: unknown, deletedIds: ReadonlySet<string>): PrunedLinks<L> {
  return pruneLinkSourceIds<L>(links, (id) => !deletedIds.has(id));
}

/**
 * Removes from the stored global guide links every playlist id that is not in
 * `existingSourceIds`; answers how many links changed (and writes only then).
 */
export function pruneGlobalEpgLinks(existingSourceIds: ReadonlySet<string>): number {
  const store = useSettingsStore.getState();
  const { links, changed } = keepLinkSourceIds(store.globalEpgLinks, existingSourceIds);
  if (changed > 0) store.setGlobalEpgLinks(links);
  return changed;
}
