// What the matched-channels viewer of a global EPG link reads: the library
// channels the link filled, the whole feed's channels from the link's cache
// database, and the programmes of one entry. Every read fails soft.
import { db } from '../data/database';
import { decodeDescription } from './programText';
import { openGlobalEpgCache } from './globalEpgCache';

export interface ViewerEntry {
  /** The library stream id, or the feed channel id of a cache entry. */
  id: string;
  name: string;
  logo: string | null;
  /** The EPG id of a cache entry. */
  epgId: string | null;
  sourceId: string | null;
  fromCache: boolean;
}

export interface ViewerProgram {
  id: string;
  title: string | null;
  subtitle: string | null;
  description: string | null;
  start: string;
  end: string;
}

export const VIEWER_PAGE = 100;

const text = (value: unknown) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));
const byName = (a: ViewerEntry, b: ViewerEntry) => a.name.localeCompare(b.name);

/** The library channels of the ids, by name. */
export async function loadMatchedChannels(streamIds: readonly string[]): Promise<ViewerEntry[]> {
  if (streamIds.length === 0) return [];
  try {
    const rows = await db.channels.where('stream_id').anyOf(streamIds).toArray();
    return rows
      .map((row) => ({
        id: text(row.stream_id),
        name: text(row.name),
        logo: text(row.stream_icon) || null,
        epgId: null,
        sourceId: text(row.source_id) || null,
        fromCache: false,
      }))
      .sort(byName);
  } catch {
    return [];
  }
}

/** Every channel of the link's whole-feed cache, by display name. */
export async function loadCacheChannels(linkId: string): Promise<ViewerEntry[]> {
  try {
    const cache = await openGlobalEpgCache(linkId);
    const rows = await cache.select<{ id: unknown; display_name: unknown; icon_url: unknown }>('SELECT id, display_name, icon_url FROM epg_channels');
    return rows
      .map((row) => ({
        id: text(row.id),
        name: text(row.display_name) || text(row.id),
        logo: text(row.icon_url) || null,
        epgId: text(row.id),
        sourceId: null,
        fromCache: true,
      }))
      .sort(byName);
  } catch {
    return [];
  }
}

/** The entry's programmes by start, descriptions decoded: from the cache for a cache entry, else from the library. */
export async function loadEntryPrograms(entry: ViewerEntry, linkId: string): Promise<ViewerProgram[]> {
  try {
    const sql = 'SELECT id, title, subtitle, description, start, "end" FROM programs WHERE stream_id = ? ORDER BY start';
    const rows = entry.fromCache
      ? await (await openGlobalEpgCache(linkId)).select<ViewerProgram>(sql, [entry.id])
      : await db.query<ViewerProgram>(sql, [entry.id]);
    return Promise.all(rows.map(async (row) => ({ ...row, description: await decodeDescription(row.description) })));
  } catch {
    return [];
  }
}

/** The entries whose name or EPG id holds the search, in any case. */
export function filterEntries(entries: readonly ViewerEntry[], search: string): ViewerEntry[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...entries];
  return entries.filter((entry) => entry.name.toLowerCase().includes(needle) || (entry.epgId ?? '').toLowerCase().includes(needle));
}

/** A programme's time of day, 24-hour or 12-hour. */
export function clockText(iso: string, clock: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', hour12: clock !== '24h' });
}
