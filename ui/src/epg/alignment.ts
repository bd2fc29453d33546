// Alignment of overridden channels: after a source's guide is stored, a
// channel whose EPG id the user set to another channel's id or name gets a
// copy of that channel's programmes, unless the user pinned it to a feed that
// fills it itself. Three set-based statements, run as one transaction so the
// guide is never seen emptied and not yet refilled; the transaction is
// retried as a whole while the desktop holds the database.
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { selectWithLockRetry } from '../data/table';
import { retryOnLock } from '../data/writeQueue';
import { logInfo } from '../common/logger';
import { GLOBAL_EPG_PREFIX, loadServableFeedPins } from './feedPins';
import { epgLog } from './syncLog';

/** The oldest programme end the alignment copies: an hour ago. */
export const ALIGN_GUIDE_CUTOFF_SQL = "datetime('now', '-1 hour')";

let longestAlignmentMs = 0;

/** The longest alignment since the last sync of all sources. */
export function alignmentMaxMs(): number {
  return longestAlignmentMs;
}

/** Answers the longest alignment of the run and starts the next run at 0. */
export function takeAlignmentMaxMs(): number {
  const value = longestAlignmentMs;
  longestAlignmentMs = 0;
  return value;
}

/**
 * The pin condition of a target override `eco` and its source channel `sc`:
 * no pin, a pin naming a feed that no longer exists (ignored), or a pin
 * naming the source channel's own playlist. `?1` is the source id; the feeds
 * bind from `?2` on.
 */
export function buildAlignmentPinFilter(unservableFeeds: readonly string[]): { sql: string; params: string[] } {
  const parts = ['eco.epg_source_id IS NULL', "TRIM(eco.epg_source_id) = ''"];
  if (unservableFeeds.length > 0) {
    parts.push(`TRIM(eco.epg_source_id) IN (${unservableFeeds.map((_, i) => `?${i + 2}`).join(', ')})`);
  }
  parts.push(`(SUBSTR(eco.epg_source_id, 1, ${GLOBAL_EPG_PREFIX.length}) != '${GLOBAL_EPG_PREFIX}' AND eco.epg_source_id = sc.source_id)`);
  return { sql: `(${parts.join(' OR ')})`, params: [...unservableFeeds] };
}

type Match = 'id' | 'name' | 'either';

const MATCH: Record<Match, string> = {
  id: 'sc.epg_channel_id = eco.epg_channel_id',
  name: 'sc.name = eco.epg_channel_id',
  either: '(sc.epg_channel_id = eco.epg_channel_id OR sc.name = eco.epg_channel_id)',
};

const LIVE_END = (alias: string) => `datetime(${alias}."end") >= ${ALIGN_GUIDE_CUTOFF_SQL}`;

// A target override eco of its channel tc, with a source channel sc (another
// channel without an override of its own) matched by `match`; the pair
// counts for source ?1 when either channel belongs to it.
function pairsOf(match: Match, extraJoin: string, pinFilter: string): string {
  return `FROM epg_channel_overrides eco
JOIN channels tc ON tc.stream_id = eco.stream_id
JOIN channels sc ON sc.stream_id != eco.stream_id AND ${MATCH[match]}${extraJoin}
WHERE eco.epg_channel_id IS NOT NULL AND eco.epg_channel_id != ''
  AND NOT EXISTS (SELECT 1 FROM epg_channel_overrides own WHERE own.stream_id = sc.stream_id)
  AND (tc.source_id = ?1 OR sc.source_id = ?1)
  AND ${pinFilter}`;
}

function copySql(match: 'id' | 'name', pinFilter: string): string {
  return `INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id)
SELECT eco.stream_id || '_' || (CAST(strftime('%s', sp.start) AS INTEGER) * 1000), eco.stream_id,
  sp.title, sp.subtitle, sp.description, sp.start, sp."end", tc.source_id
${pairsOf(match, `\nJOIN programs sp ON sp.stream_id = sc.stream_id AND ${LIVE_END('sp')}`, pinFilter)}`;
}

/** The three statements of one alignment, in the order they run; the by-name copies win over the by-id ones. */
export function buildAlignmentStatements(pinFilter: string): { deleteProgramsSql: string; insertByIdSql: string; insertByNameSql: string } {
  return {
    deleteProgramsSql: `DELETE FROM programs WHERE stream_id IN (SELECT eco.stream_id
${pairsOf('either', '', pinFilter)}
  AND EXISTS (SELECT 1 FROM programs sp WHERE sp.stream_id = sc.stream_id AND ${LIVE_END('sp')}))`,
    insertByIdSql: copySql('id', pinFilter),
    insertByNameSql: copySql('name', pinFilter),
  };
}

const ANY_ALIGNABLE_SQL = `SELECT 1 AS found ${pairsOf('either', '', '1')} LIMIT 1`;

export interface FeedLockedRow {
  stream_id: string;
  channel_name: string | null;
  channel_source: string | null;
  match_key: string | null;
  pin: string;
  rows_now: number;
  end_now: string | null;
}

/**
 * Channels pinned to a feed other than their own playlist, with their
 * programme count and latest end: scope "source" keeps the source's own
 * channels and those pinned to it, scope "link" those pinned to `feed`.
 */
export async function snapshotFeedLockedChannels(feed: string, scope: 'source' | 'link'): Promise<FeedLockedRow[]> {
  try {
    const any = await db.query("SELECT 1 AS found FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) != '' LIMIT 1");
    if (any.length === 0) return [];
    const where = scope === 'source' ? '(c.source_id = ?1 OR o.epg_source_id = ?1)' : 'o.epg_source_id = ?1';
    return await db.query<FeedLockedRow>(
      `SELECT o.stream_id AS stream_id, c.name AS channel_name, c.source_id AS channel_source,
  o.epg_channel_id AS match_key, o.epg_source_id AS pin,
  (SELECT COUNT(*) FROM programs p WHERE p.stream_id = o.stream_id) AS rows_now,
  (SELECT MAX(p."end") FROM programs p WHERE p.stream_id = o.stream_id) AS end_now
FROM epg_channel_overrides o JOIN channels c ON c.stream_id = o.stream_id
WHERE o.epg_source_id IS NOT NULL AND TRIM(o.epg_source_id) != '' AND o.epg_source_id != IFNULL(c.source_id, '')
  AND ${where}`,
      [feed],
    );
  } catch {
    return [];
  }
}

export const snapshotFeedLockedForSource = (sourceId: string) => snapshotFeedLockedChannels(sourceId, 'source');
export const snapshotFeedLockedForLink = (linkId: string) => snapshotFeedLockedChannels(`${GLOBAL_EPG_PREFIX}${linkId}`, 'link');

const MAX_REPORTED_CHANNELS = 20;
const short = (id: string | null | undefined) => (id === null || id === undefined ? '?' : id.length > 8 ? `${id.slice(0, 8)}…` : id);
const shown = (value: number | null | undefined) => (value === null || value === undefined ? '?' : String(value));
const endText = (end: string | null | undefined) => (end === null || end === undefined || end === '' ? 'nowhere' : end);
const pinText = (pin: string) => (pin.startsWith(GLOBAL_EPG_PREFIX) ? `global link ${short(pin.slice(GLOBAL_EPG_PREFIX.length))}` : short(pin));

function reportChannels<T>(rows: readonly T[], line: (row: T) => string, more: (count: number) => string): void {
  for (const row of rows.slice(0, MAX_REPORTED_CHANNELS)) epgLog(line(row));
  if (rows.length > MAX_REPORTED_CHANNELS) epgLog(more(rows.length - MAX_REPORTED_CHANNELS));
}

/** The before/after report of a source's alignment in the sync log. */
export function logFeedLockedSource(
  sourceId: string,
  before: readonly FeedLockedRow[],
  after: readonly FeedLockedRow[],
  counts: { deleted?: number; byId?: number; byName?: number },
  unservableFeeds: readonly string[] = [],
): void {
  if (before.length === 0 && after.length === 0) return;
  const earlier = new Map(before.map((row) => [row.stream_id, row]));
  epgLog(
    `[Sync] Feed-locked channels for source ${short(sourceId)}: ${after.length} target(s); deleted ${shown(counts.deleted)} row(s), inserted ${shown(counts.byId)} by tvg-id + ${shown(counts.byName)} by name`,
  );
  reportChannels(
    after,
    (row) => {
      const was = earlier.get(row.stream_id);
      const ignored = unservableFeeds.includes(row.pin.trim()) ? ' [pin unservable — ignored]' : '';
      return `[Sync]   ${row.channel_name || row.stream_id} (${short(row.channel_source)}) pinned to ${pinText(row.pin)}${ignored}: rows ${shown(was?.rows_now)} → ${row.rows_now}, guide ends ${was === undefined ? '?' : endText(was.end_now)} → ${endText(row.end_now)} (match key ${row.match_key || 'name'})`;
    },
    (count) => `[Sync]   …and ${count} more feed-locked channel(s)`,
  );
}

/** The before/after report of a global link's sync in the sync log. */
export function logFeedLockedLink(linkName: string, before: readonly FeedLockedRow[], after: readonly FeedLockedRow[], inserted?: number): void {
  if (before.length === 0 && after.length === 0) return;
  const earlier = new Map(before.map((row) => [row.stream_id, row]));
  epgLog(`[Sync] Link ${linkName}: ${after.length} channel(s) feed-locked to it; inserted ${shown(inserted)} program(s) for its attached sources`);
  reportChannels(
    after,
    (row) => {
      const was = earlier.get(row.stream_id);
      return `[Sync]   ${row.channel_name || row.stream_id} (${short(row.channel_source)}): rows ${shown(was?.rows_now)} → ${row.rows_now}, guide ends ${was === undefined ? '?' : endText(was.end_now)} → ${endText(row.end_now)}`;
    },
    (count) => `[Sync]   …and ${count} more channel(s) locked to this link`,
  );
}

/**
 * Copies programmes to the channels overridden to another channel's EPG id
 * or name, for one source. Never fails: the next sync aligns again.
 */
export async function alignOverriddenChannelPrograms(sourceId: string): Promise<void> {
  try {
    const connection = await db.connection();
    const alignable = await selectWithLockRetry(connection, ANY_ALIGNABLE_SQL, [sourceId]);
    if (alignable.length === 0) {
      logInfo(`[Sync] Skipping bulk EPG alignment for source: ${sourceId} (no overrides)`);
      return;
    }
    const { unservableFeeds } = await loadServableFeedPins();
    const filter = buildAlignmentPinFilter(unservableFeeds);
    const started = performance.now();
    logInfo(`[Sync] Starting bulk EPG alignment for source: ${sourceId}...`);
    const before = await snapshotFeedLockedForSource(sourceId);
    const statements = buildAlignmentStatements(filter.sql);
    const params: SqlValue[] = [sourceId, ...filter.params];
    const counts = await retryOnLock(() =>
      db.transaction(async (c) => ({
        deleted: (await c.execute(statements.deleteProgramsSql, params)).rowsAffected,
        byId: (await c.execute(statements.insertByIdSql, params)).rowsAffected,
        byName: (await c.execute(statements.insertByNameSql, params)).rowsAffected,
      })),
    );
    const after = await snapshotFeedLockedForSource(sourceId);
    logFeedLockedSource(sourceId, before, after, counts, unservableFeeds);
    const elapsed = performance.now() - started;
    longestAlignmentMs = Math.max(longestAlignmentMs, elapsed);
    logInfo(`[Sync] Bulk EPG alignment complete in ${elapsed.toFixed(2)}ms`);
    dbEvents.notify('programs', 'clear');
    dbEvents.notify('programs', 'add');
  } catch {
    // The guide stays as the feeds left it; the next sync aligns again.
  }
}
