// What the guide side asks of the sources: keeping the EPG address that
// worked, and dropping deleted sources from the global EPG links.
import { dbEvents } from '../data/events';
import { updateSourceMeta } from '../data/nativeBulkOps';
import { persistSettings, useSettingsStore } from '../common/settings/useSettingsStore';
import { logInfo } from '../common/logger';
import type { Source } from '../common/settings/source';

/**
 * Records the EPG address that worked for a source: in `sourcesMeta`, and as
 * the source's own `epg_url` when it differs, so the next sync tries it
 * first. Every failure is ignored.
 */
export async function persistWorkingEpgUrl(source: Source, url: string | null | undefined): Promise<void> {
  if (typeof url !== 'string' || url === '' || typeof source?.id !== 'string' || source.id === '') return;
  try {
    await updateSourceMeta({ source_id: source.id, epg_url: url });
    dbEvents.notify('sourcesMeta', 'update');
    if (source.epg_url !== url) {
      await window.storage?.saveSource({ ...source, epg_url: url });
      logInfo(`Persisted working EPG URL as default for source "${source.name ?? source.id}": ${url}`);
    }
  } catch {
    // The address is found again by the next sync.
  }
}

interface GlobalEpgLink {
  sourceIds?: unknown;
  [field: string]: unknown;
}

/** Removes the ids of sources that no longer exist from every global EPG link; answers how many links changed. */
export async function pruneGlobalEpgLinkSources(): Promise<number> {
  try {
    const answer = await window.storage?.getSources();
    if (!Array.isArray(answer?.data)) return 0;
    const existing = new Set(answer.data.map((source) => source?.id));
    let changed = 0;
    const links = (useSettingsStore.getState().globalEpgLinks as GlobalEpgLink[]).map((link) => {
      if (!Array.isArray(link.sourceIds)) return link;
      const kept = link.sourceIds.filter((id) => existing.has(id as string));
      if (kept.length === link.sourceIds.length) return link;
      changed += 1;
      return { ...link, sourceIds: kept };
    });
    if (changed > 0) {
      useSettingsStore.setState({ globalEpgLinks: links });
      await persistSettings({ globalEpgLinks: links });
    }
    return changed;
  } catch {
    return 0;
  }
}
