// Emptying the guide: the library's programmes and feed channels, and the
// whole-feed caches of the global EPG links. The user's overrides, pins and
// programme edits stay.
import { Database } from '../bridge/sql';
import { db } from '../data/database';
import { persistSettings, useSettingsStore } from '../common/settings/useSettingsStore';
import { logWarn } from '../common/logger';
import { pruneGlobalEpgLinkSources } from './sourceEpg';

// The link id becomes part of a file name and arrives from the settings file
// or a feed reference, so only the ids the desktop itself accepts for a cache
// (letters, digits, "_" and "-", at most 64) ever name one.
const LINK_ID = /^[A-Za-z0-9_-]{1,64}$/;

/**
 * The SQL plugin's name of a global link's whole-feed cache database, or null
 * (with a log line) for an id that cannot name a cache: the caller skips it.
 */
export function globalEpgCachePath(linkId: unknown): string | null {
  if (typeof linkId === 'string' && LINK_ID.test(linkId)) return `sqlite:epg_cache_${linkId}.db`;
  logWarn(`[epg] skipped a global EPG link cache with the id ${JSON.stringify(String(linkId).slice(0, 80))}`);
  return null;
}

/** Empties a global link's cache database (the file stays); never fails. */
export async function cleanupGlobalEpgCache(linkId: string): Promise<void> {
  const path = globalEpgCachePath(linkId);
  if (path === null) return;
  try {
    const cache = await Database.load(path);
    for (const sql of ['DROP TABLE IF EXISTS epg_channels', 'DROP TABLE IF EXISTS programs', 'VACUUM']) {
      await cache.execute(sql).catch(() => undefined);
    }
  } catch {
    // Nothing to empty.
  }
}

interface GlobalEpgLink {
  id?: unknown;
  lastSynced?: unknown;
  lastSyncResult?: unknown;
  [field: string]: unknown;
}

/**
 * The guide reset of the data-refresh settings: clears programmes and feed
 * channels (failures reach the caller), then empties every global link's
 * cache and marks the links never synced, checkpoints and vacuums (each
 * step's failures ignored).
 */
export async function clearEpgCacheOnly(): Promise<void> {
  // Each clear announces its table ("programs" "clear" among them).
  await db.programs.clear();
  await db.epgChannels.clear();
  try {
    await pruneGlobalEpgLinkSources();
    const links = useSettingsStore.getState().globalEpgLinks as GlobalEpgLink[];
    for (const link of links) if (typeof link?.id === 'string') await cleanupGlobalEpgCache(link.id);
    if (links.length > 0) {
      const unsynced = links.map(({ lastSynced: _synced, lastSyncResult: _result, ...link }) => link);
      useSettingsStore.setState({ globalEpgLinks: unsynced });
      await persistSettings({ globalEpgLinks: unsynced });
    }
  } catch {
    // The links are refreshed by their next sync anyway.
  }
  await db.checkpoint('TRUNCATE').catch(() => undefined);
  await db.exclusive((connection) => connection.execute('VACUUM')).catch(() => undefined);
}
