// Global guide links name the playlists they serve; a playlist deleted behind
// the settings screen's back (an import, another window) must not stay named.
import { useSettingsStore } from '../common/settings/useSettingsStore';

interface GlobalEpgLink {
  sourceIds?: unknown;
  [field: string]: unknown;
}

/**
 * Removes from the stored global guide links every playlist id that is not in
 * `existingSourceIds`; answers how many links changed (and writes only then).
 */
export function pruneGlobalEpgLinks(existingSourceIds: ReadonlySet<string>): number {
  const store = useSettingsStore.getState();
  const links = Array.isArray(store.globalEpgLinks) ? (store.globalEpgLinks as GlobalEpgLink[]) : [];
  let changed = 0;
  const pruned = links.map((link) => {
    if (!Array.isArray(link?.sourceIds)) return link;
    const kept = link.sourceIds.filter((id) => typeof id === 'string' && existingSourceIds.has(id));
    if (kept.length === link.sourceIds.length) return link;
    changed += 1;
    return { ...link, sourceIds: kept };
  });
  if (changed > 0) store.setGlobalEpgLinks(pruned);
  return changed;
}
