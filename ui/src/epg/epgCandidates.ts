// The lists the channel matcher draws from: the feed channels of the library
// and of the global links' whole-feed caches ("epg" mode), or the playlist
// channels grouped by their EPG id ("m3u" mode), whole, searched by the
// user's words, or ranked against a channel's name.
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { buildLikeClause } from '../data/searchTerms';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { nameSimilarity, rankCandidates, type CandidateMode, type EpgCandidate } from './channelMatching';
import { GLOBAL_EPG_PREFIX } from './feedPins';
import { openGlobalEpgCache } from './globalEpgCache';

const SEARCH_LIBRARY_ROWS = 300;
const SEARCH_CACHE_ROWS = 100;

const text = (value: unknown) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));

interface CandidateRow {
  id: unknown;
  display_name: unknown;
  icon_url: unknown;
  source_id?: unknown;
  stream_id?: unknown;
}

function toCandidate(row: CandidateRow, sourceId?: string): EpgCandidate {
  const candidate: EpgCandidate = {
    id: text(row.id),
    display_name: text(row.display_name),
    icon_url: text(row.icon_url) || null,
    source_id: sourceId ?? text(row.source_id),
  };
  if (row.stream_id !== undefined && row.stream_id !== null) candidate.stream_id = text(row.stream_id);
  return candidate;
}

interface CachedLink {
  id: string;
}

/** The global links that keep their whole feed, only those attached to the source when one is given. */
function cachedLinks(sourceId?: string | null): CachedLink[] {
  const links = useSettingsStore.getState().globalEpgLinks as unknown;
  if (!Array.isArray(links)) return [];
  return links
    .filter((link): link is { id: string; saveEntireEpg?: unknown; sourceIds?: unknown } => typeof link?.id === 'string' && link.id !== '')
    .filter((link) => link.saveEntireEpg === true)
    .filter((link) => !sourceId || (Array.isArray(link.sourceIds) && link.sourceIds.includes(sourceId)))
    .map((link) => ({ id: link.id }));
}

/** The rows of every cache that answers; a cache that cannot be read is left out. */
async function cacheCandidates(sourceId: string | null | undefined, sql: string, params: readonly SqlValue[]): Promise<EpgCandidate[]> {
  const found: EpgCandidate[] = [];
  for (const link of cachedLinks(sourceId)) {
    try {
      const cache = await openGlobalEpgCache(link.id);
      const rows = await cache.select<CandidateRow>(sql, params);
      found.push(...rows.map((row) => toCandidate(row, `${GLOBAL_EPG_PREFIX}${link.id}`)));
    } catch {
      // A cache not yet written, or written by an older program.
    }
  }
  return found;
}

// One candidate per group of playlist channels with the same EPG id (or, without
// one, the same name) in one source; the bare columns come from the channel
// with the smallest stream id (SQLite's rule for MIN with bare columns).
const PLAYLIST_GROUPS = (where: string) => `SELECT MIN(stream_id) AS stream_id, group_key AS id, name AS display_name,
  stream_icon AS icon_url, source_id
FROM (SELECT stream_id, source_id, name, stream_icon, COALESCE(NULLIF(TRIM(epg_channel_id), ''), name) AS group_key
      FROM channels WHERE ${where})
WHERE group_key IS NOT NULL AND group_key != ''
GROUP BY group_key, source_id
ORDER BY display_name COLLATE NOCASE`;

function sourceCondition(column: string, sourceId: string | null | undefined, params: SqlValue[]): string {
  if (!sourceId) return '1';
  params.push(sourceId);
  return `${column} = ?`;
}

/** The candidates of the mode ("m3u" unless asked), of one source when one is given. */
export async function listEpgCandidates(sourceId?: string | null, mode: CandidateMode = 'm3u'): Promise<EpgCandidate[]> {
  const params: SqlValue[] = [];
  if (mode === 'm3u') {
    const rows = await db.query<CandidateRow>(PLAYLIST_GROUPS(sourceCondition('source_id', sourceId, params)), params);
    return rows.map((row) => toCandidate(row));
  }
  const rows = await db.query<CandidateRow>(
    `SELECT id, display_name, icon_url, source_id FROM epg_channels WHERE ${sourceCondition('source_id', sourceId, params)}`,
    params,
  );
  const library = rows.map((row) => toCandidate(row));
  return [...library, ...(await cacheCandidates(sourceId, 'SELECT id, display_name, icon_url FROM epg_channels', []))];
}

/** The words of the query on the columns, of the source when one is given, with the row limit as the last value. */
function searchCondition(columns: readonly string[], query: string, sourceId: string | null | undefined) {
  const like = buildLikeClause(columns, query);
  const params: SqlValue[] = [...like.params];
  const where = `(${like.clause}) AND ${sourceCondition('source_id', sourceId, params)}`;
  params.push(SEARCH_LIBRARY_ROWS);
  return { like, where, params };
}

/**
 * The candidates whose name or id holds every word of the query (in any of
 * its spellings; "%" and "_" are plain characters), best-scoring first, at
 * most `limit`. At most 300 library rows and 100 rows per cache are scored.
 */
export async function searchEpgChannels(
  query: string,
  sourceId?: string | null,
  limit = 50,
  mode: CandidateMode = 'm3u',
): Promise<(EpgCandidate & { score: number })[]> {
  if (query.trim() === '') return [];
  let found: EpgCandidate[];
  if (mode === 'm3u') {
    const { where, params } = searchCondition(['name', 'epg_channel_id'], query, sourceId);
    found = (await db.query<CandidateRow>(`${PLAYLIST_GROUPS(where)} LIMIT ?`, params)).map((row) => toCandidate(row));
  } else {
    const { like, where, params } = searchCondition(['display_name', 'id'], query, sourceId);
    const rows = await db.query<CandidateRow>(
      `SELECT id, display_name, icon_url, source_id FROM epg_channels WHERE ${where} ORDER BY display_name COLLATE NOCASE LIMIT ?`,
      params,
    );
    found = [
      ...rows.map((row) => toCandidate(row)),
      ...(await cacheCandidates(
        sourceId,
        `SELECT id, display_name, icon_url FROM epg_channels WHERE ${like.clause} ORDER BY display_name COLLATE NOCASE LIMIT ?`,
        [...like.params, SEARCH_CACHE_ROWS],
      )),
    ];
  }
  return found
    .map((candidate) => ({ ...candidate, score: nameSimilarity(query, candidate.display_name) }))
    .sort((a, b) => b.score - a.score || a.display_name.localeCompare(b.display_name))
    .slice(0, limit);
}

/** The best-scoring candidates of the mode for a channel's name, at most `limit`. */
export async function suggestEpgChannels(
  name: string,
  sourceId?: string | null,
  limit = 10,
  mode: CandidateMode = 'm3u',
): Promise<(EpgCandidate & { score: number })[]> {
  return rankCandidates(name, await listEpgCandidates(sourceId, mode), limit);
}
