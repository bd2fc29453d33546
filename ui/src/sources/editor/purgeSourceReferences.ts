// What still names a source once it is deleted, outside the library rows:
// global guide links, the sidebar orders, its favourite order, its logo
// overrides, the audio delays of its channels, the pinned categories and
// folders, the portal short-guide stamps of its channels and its VOD favourites. Each step stands alone: a failure in one leaves the others to run.
import { db } from '../../data/database';
import { clearChannelSyncCache, pruneGlobalEpgLinks } from '../../epg';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { readStoredText, writeStoredText } from '../../common/storage';
import { emitAppEvent } from '../../common/pageEvents';

export interface PurgeReport {
  globalEpgLinks: number;
  orderPrefs: string[];
  favoriteOrderRemoved: boolean;
  logoOverrideRemoved: boolean;
  audioDelays: number;
  pinnedLists: string[];
  /** Short-guide stamps of the source's portal channels dropped. */
  stalkerCacheEntries: number;
  /** VOD favourites of the source dropped. */
  vodFavorites: number;
}

const ORDER_PREF_KEYS = ['sidebar_sources_order', 'vod_sidebar_sources_order'];
const PIN_KEYS = ['zelmo:pinnedCategories', 'zelmo:pinnedFolders'];

/** The structure without any array element equal to `id`, at any depth; null when nothing was removed. */
export function withoutId(value: unknown, id: string): { value: unknown; removed: boolean } {
  if (Array.isArray(value)) {
    let removed = false;
    const kept: unknown[] = [];
    for (const item of value) {
      if (item === id) {
        removed = true;
        continue;
      }
      const inner = withoutId(item, id);
      removed ||= inner.removed;
      kept.push(inner.value);
    }
    return { value: kept, removed };
  }
  if (value !== null && typeof value === 'object') {
    let removed = false;
    const copy: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      const inner = withoutId(item, id);
      removed ||= inner.removed;
      copy[key] = inner.value;
    }
    return { value: copy, removed };
  }
  return { value, removed: false };
}

// The VOD favourites, as the movies and series pages keep them in page storage.
const VOD_FAVORITES_KEY = 'vod-favorites';
const VOD_FAVORITES_CHANGED = 'zelmo:vod-favorites-changed';
const VOD_TABLES = { movie: ['vodMovies', 'stream_id'], series: ['vodSeries', 'series_id'] } as const;

/**
 * Drops the favourites of the source; an entry saved without its source is
 * matched through its library row while that still exists. The pages are
 * told, so they do not write the old list back.
 */
async function purgeVodFavorites(id: string): Promise<number> {
  const stored: unknown = JSON.parse(readStoredText(VOD_FAVORITES_KEY) ?? 'null');
  const list = (stored as { favorites?: unknown } | null)?.favorites;
  if (!Array.isArray(list)) return 0;
  type Entry = { id?: unknown; type?: unknown; sourceId?: unknown };
  const entries = list as Entry[];
  const ofSource = new Set<string>();
  for (const [type, [table, key]] of Object.entries(VOD_TABLES)) {
    const ids = entries.filter((e) => e?.type === type && e.sourceId === undefined).map((e) => String(e.id));
    if (ids.length === 0) continue;
    const rows = await db.query<{ id: unknown }>(
      `SELECT ${key} AS id FROM ${table} WHERE source_id = $1 AND ${key} IN (SELECT value FROM json_each($2))`,
      [id, JSON.stringify(ids)],
    );
    for (const row of rows) ofSource.add(`${type}:${String(row.id)}`);
  }
  const kept = entries.filter((e) => e?.sourceId !== id && !ofSource.has(`${String(e?.type)}:${String(e?.id)}`));
  if (kept.length === entries.length) return 0;
  writeStoredText(VOD_FAVORITES_KEY, JSON.stringify({ ...(stored as object), favorites: kept }));
  emitAppEvent(VOD_FAVORITES_CHANGED);
  return entries.length - kept.length;
}

async function step<T>(run: () => Promise<T> | T, fallback: T): Promise<T> {
  try {
    return await run();
  } catch {
    return fallback;
  }
}

export async function purgeSourceReferences(rawId: string): Promise<PurgeReport> {
  const id = rawId.trim();
  const report: PurgeReport = { globalEpgLinks: 0, orderPrefs: [], favoriteOrderRemoved: false, logoOverrideRemoved: false, audioDelays: 0, pinnedLists: [], stalkerCacheEntries: 0, vodFavorites: 0 };
  if (id === '') return report;

  report.globalEpgLinks = await step(async () => {
    const sources = (await window.storage?.getSources())?.data ?? [];
    const kept = new Set(sources.map((source) => source?.id).filter((other): other is string => typeof other === 'string' && other !== id));
    return pruneGlobalEpgLinks(kept);
  }, 0);

  for (const key of ORDER_PREF_KEYS) {
    await step(async () => {
      const row = (await db.prefs.get(key)) as { value?: unknown } | undefined;
      if (typeof row?.value !== 'string') return;
      const result = withoutId(JSON.parse(row.value), id);
      if (!result.removed) return;
      await db.prefs.put({ key, value: JSON.stringify(result.value) });
      report.orderPrefs.push(key);
    }, undefined);
  }

  report.favoriteOrderRemoved = await step(async () => {
    const key = `favorite_source_order:${id}`;
    if ((await db.prefs.get(key)) === undefined) return false;
    await db.prefs.delete(key);
    return true;
  }, false);

  report.logoOverrideRemoved = await step(() => {
    const store = useSettingsStore.getState();
    const display = id in (store.sourceLogoDisplayOverrides ?? {});
    const background = id in (store.sourceLogoBackgroundOverrides ?? {});
    if (display) store.setSourceLogoDisplayOverride(id, 'default');
    if (background) store.setSourceLogoBackgroundOverride(id, 'default');
    return display || background;
  }, false);

  // Delays are kept per channel under the source id, "_" and the stream id.
  report.audioDelays = await step(() => {
    const store = useSettingsStore.getState();
    const delays = store.channelAudioDelays ?? {};
    const kept = Object.fromEntries(Object.entries(delays).filter(([key]) => !key.startsWith(`${id}_`)));
    const removed = Object.keys(delays).length - Object.keys(kept).length;
    if (removed > 0) store.setChannelAudioDelays(kept);
    return removed;
  }, 0);

  for (const key of PIN_KEYS) {
    await step(() => {
      const list: unknown = JSON.parse(readStoredText(key) ?? '[]');
      if (!Array.isArray(list)) return;
      const kept = list.filter((entry) => !(typeof entry === 'string' && entry.startsWith(`${id}:`)));
      if (kept.length === list.length) return;
      writeStoredText(key, JSON.stringify(kept));
      report.pinnedLists.push(key);
    }, undefined);
  }

  report.stalkerCacheEntries = await step(() => clearChannelSyncCache(id), 0);
  report.vodFavorites = await step(() => purgeVodFavorites(id), 0);
  return report;
}
