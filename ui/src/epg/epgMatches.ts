// What a chosen match does to a channel's guide: the channel gets the
// programmes of the EPG id's origin at once (another playlist channel that
// carries the id, or a global link's whole-feed cache), a match can be undone
// while the user has not changed it since, and a channel's guide can be reset
// to its own. Every delete-then-insert runs as one transaction, retried as a
// whole while the desktop holds the database, so a lock between the two never
// leaves the channel without a guide.
import type { SqlConnection } from '../bridge/sql';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { chunks } from '../data/sqlText';
import { retryOnLock } from '../data/writeQueue';
import { GLOBAL_EPG_PREFIX } from './feedPins';
import { readOverrideRecords, restoreOverrideRecord, writeOverrideRow, type OverrideFields } from './overrides';
import { openGlobalEpgCache } from './globalEpgCache';

export type EpgOrigin = { kind: 'cache'; linkId: string } | { kind: 'channel'; streamId: string };

export type UndoOutcome = 'missing' | 'modified' | 'unmatched';

export interface UndoRequest {
  streamId: string;
  /** The EPG id the match set. */
  epgChannelId: string;
  prior?: Partial<OverrideFields> | null;
}

const UNDO_DELETE_BATCH = 200;

const filled = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

/** One write job: a transaction on the library, tried again as a whole while the database is locked. */
const inRetriedTransaction = <T>(fn: (connection: SqlConnection) => Promise<T>) => retryOnLock(() => db.transaction(fn));

const announceProgramsReplaced = () => {
  dbEvents.notify('programs', 'clear');
  dbEvents.notify('programs', 'add');
};

async function countPrograms(connection: SqlConnection, streamId: string): Promise<number> {
  const [row] = await connection.select<{ n: number }>('SELECT COUNT(*) AS n FROM programs WHERE stream_id = $1', [streamId]);
  return Number(row?.n) || 0;
}

/** The programme count of a channel as the library holds it now. */
export async function countChannelPrograms(streamId: string): Promise<number> {
  return countPrograms(await db.connection(), streamId);
}

async function originChannel(connection: SqlConnection, epgId: string, sourceId: string | null, exclude: string | null): Promise<string | null> {
  const params: string[] = [epgId];
  let where = "COALESCE(NULLIF(o.epg_channel_id, ''), c.epg_channel_id) = $1";
  if (sourceId !== null) where += ` AND c.source_id = $${params.push(sourceId)}`;
  if (exclude !== null) where += ` AND c.stream_id != $${params.push(exclude)}`;
  // Channels whose EPG id is their own come before overridden ones, then the smallest stream id.
  const [row] = await connection.select<{ stream_id: string }>(
    `SELECT c.stream_id AS stream_id FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id
WHERE ${where}
ORDER BY CASE WHEN o.epg_channel_id IS NULL OR o.epg_channel_id = '' THEN 0 ELSE 1 END, c.stream_id
LIMIT 1`,
    params,
  );
  return row?.stream_id ?? null;
}

/**
 * Where the programmes of an EPG id come from: the whole-feed cache of a
 * global link, or the first playlist channel that carries the id (of the
 * source when one is given, never the excluded channel).
 */
export async function resolveEpgOrigin(epgId: string, sourceRef?: string | null, excludeStreamId?: string | null): Promise<EpgOrigin | null> {
  const id = epgId.trim();
  if (id === '') return null;
  const reference = filled(sourceRef);
  if (reference?.startsWith(GLOBAL_EPG_PREFIX)) return { kind: 'cache', linkId: reference.slice(GLOBAL_EPG_PREFIX.length) };
  const exclude = typeof excludeStreamId === 'string' && excludeStreamId !== '' ? excludeStreamId : null;
  const streamId = await originChannel(await db.connection(), id, reference, exclude);
  return streamId === null ? null : { kind: 'channel', streamId };
}

// The copy's id is the target, "_" and the start text as stored in the origin.
const COPY_PROGRAMS_SQL = `INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id)
SELECT $1 || '_' || p.start, $1, p.title, p.subtitle, p.description, p.start, p."end",
  COALESCE((SELECT source_id FROM channels WHERE stream_id = $1), 'unknown')
FROM programs p WHERE p.stream_id = $2`;

/** Replaces the target's programmes with a copy of the origin's, on a connection inside a transaction. */
async function copyProgramsOn(connection: SqlConnection, target: string, origin: string): Promise<{ count: number; copied: boolean }> {
  const fromOrigin = await countPrograms(connection, origin);
  if (fromOrigin === 0) return { count: await countPrograms(connection, target), copied: false };
  await connection.execute('DELETE FROM programs WHERE stream_id = $1', [target]);
  await connection.execute(COPY_PROGRAMS_SQL, [target, origin]);
  return { count: fromOrigin, copied: true };
}

/**
 * Gives the target a copy of the origin channel's programmes, replacing its
 * own; an origin without programmes changes nothing. Answers the target's
 * programme count afterwards.
 */
export async function copyProgramsFromChannel(target: string, origin: string): Promise<number> {
  return (await inRetriedTransaction((connection) => copyProgramsOn(connection, target, origin))).count;
}

interface CacheProgram {
  start?: unknown;
  end?: unknown;
  title?: unknown;
  subtitle?: unknown;
  description?: unknown;
}

const text = (value: unknown) => (value === null || value === undefined ? null : String(value));

// The cache's rows travel as one JSON array, so a long guide never passes the
// statement's variable limit.
const CACHE_COPY_SQL = `INSERT OR REPLACE INTO programs (id, stream_id, title, subtitle, description, start, "end", source_id)
SELECT $1 || '_' || json_extract(r.value, '$.start'), $1, json_extract(r.value, '$.title'), json_extract(r.value, '$.subtitle'),
  json_extract(r.value, '$.description'), json_extract(r.value, '$.start'), json_extract(r.value, '$.end'),
  COALESCE((SELECT source_id FROM channels WHERE stream_id = $1), 'unknown')
FROM json_each($2) AS r`;

async function readCachePrograms(linkId: string, epgId: string): Promise<CacheProgram[]> {
  try {
    const cache = await openGlobalEpgCache(linkId);
    return await cache.select<CacheProgram>('SELECT * FROM programs WHERE stream_id = $1', [epgId]);
  } catch {
    return [];
  }
}

/**
 * Fills a channel that was just matched to an EPG id with that id's
 * programmes, so the guide shows them at once; answers the channel's
 * programme count afterwards. Without an origin, or with a cache that has
 * no rows for the id, the channel's programmes stay as they were.
 */
export async function applyEpgMappingPrograms(streamId: string, epgId: string, sourceRef?: string | null): Promise<number> {
  const origin = await resolveEpgOrigin(epgId, sourceRef, streamId);
  if (origin === null) return countChannelPrograms(streamId);
  if (origin.kind === 'channel') {
    const result = await inRetriedTransaction((connection) => copyProgramsOn(connection, streamId, origin.streamId));
    if (result.copied) announceProgramsReplaced();
    return result.count;
  }
  const rows = await readCachePrograms(origin.linkId, epgId.trim());
  if (rows.length === 0) return countChannelPrograms(streamId);
  const programs = JSON.stringify(
    rows.map((row) => ({ start: text(row.start), end: text(row.end), title: text(row.title), subtitle: text(row.subtitle), description: text(row.description) })),
  );
  await inRetriedTransaction(async (connection) => {
    await connection.execute('DELETE FROM programs WHERE stream_id = $1', [streamId]);
    await connection.execute(CACHE_COPY_SQL, [streamId, programs]);
  });
  announceProgramsReplaced();
  return rows.length;
}

interface UndoPlan {
  outcomes: Map<string, UndoOutcome>;
  restored: number;
}

/** Decides and writes the undo of each match on a connection inside a transaction. */
async function undoOn(connection: SqlConnection, requests: readonly UndoRequest[]): Promise<UndoPlan> {
  const current = await readOverrideRecords(requests.map((request) => request.streamId), connection);
  const outcomes = new Map<string, UndoOutcome>();
  const unmatched: string[] = [];
  let restored = 0;
  for (const request of requests) {
    const stored = filled(current.get(request.streamId)?.epg_channel_id);
    if (stored === null) outcomes.set(request.streamId, 'missing');
    else if (stored !== request.epgChannelId.trim()) outcomes.set(request.streamId, 'modified');
    else {
      const record = restoreOverrideRecord(request.streamId, request.prior);
      await writeOverrideRow(connection, request.streamId, record);
      if (record !== null) restored += 1;
      outcomes.set(request.streamId, 'unmatched');
      unmatched.push(request.streamId);
    }
  }
  for (const batch of chunks(unmatched, UNDO_DELETE_BATCH)) {
    await connection.execute('DELETE FROM programs WHERE stream_id IN (SELECT value FROM json_each($1))', [JSON.stringify(batch)]);
  }
  return { outcomes, restored };
}

function announceUndo(plan: UndoPlan): void {
  if (![...plan.outcomes.values()].includes('unmatched')) return;
  dbEvents.notify('epg_channel_overrides', plan.restored > 0 ? 'update' : 'delete');
  dbEvents.notify('channels', 'update');
  announceProgramsReplaced();
}

/**
 * Undoes a match while the channel still has the EPG id the match set: the
 * prior fields come back (or the row goes) and the channel's programmes are
 * deleted until the next sync fills them. "modified" when the user picked
 * another EPG id since (nothing changes), "missing" when there is none.
 */
export async function undoEpgMapping(streamId: string, epgChannelId: string, prior?: Partial<OverrideFields> | null): Promise<UndoOutcome> {
  const plan = await inRetriedTransaction((connection) => undoOn(connection, [{ streamId, epgChannelId, prior }]));
  announceUndo(plan);
  return plan.outcomes.get(streamId) ?? 'missing';
}

/** Undoes a list of matches as one write; "modified" channels are listed apart and left as they are. */
export async function undoEpgMappings(requests: readonly UndoRequest[]): Promise<{ undoneStreamIds: string[]; modifiedStreamIds: string[] }> {
  if (requests.length === 0) return { undoneStreamIds: [], modifiedStreamIds: [] };
  const plan = await inRetriedTransaction((connection) => undoOn(connection, requests));
  announceUndo(plan);
  const undoneStreamIds: string[] = [];
  const modifiedStreamIds: string[] = [];
  for (const [streamId, outcome] of plan.outcomes) (outcome === 'modified' ? modifiedStreamIds : undoneStreamIds).push(streamId);
  return { undoneStreamIds, modifiedStreamIds };
}

interface ResetState {
  own_epg_id: string | null;
  source_id: string | null;
  override_epg_id: string | null;
  pin: string | null;
  has_override: number;
}

/**
 * Gives a channel back its own guide: its override and programme edits go;
 * when a sibling of its source carries its own EPG id, it gets that sibling's
 * programmes; when its programmes came from the override, they are deleted
 * until the next sync.
 */
export async function resetChannelEpg(streamId: string): Promise<void> {
  await inRetriedTransaction(async (connection) => {
    const [state] = await connection.select<ResetState>(
      `SELECT (SELECT epg_channel_id FROM channels WHERE stream_id = $1) AS own_epg_id,
  (SELECT source_id FROM channels WHERE stream_id = $1) AS source_id,
  o.epg_channel_id AS override_epg_id, o.epg_source_id AS pin, o.stream_id IS NOT NULL AS has_override
FROM (SELECT 1) LEFT JOIN epg_channel_overrides o ON o.stream_id = $1`,
      [streamId],
    );
    const own = filled(state?.own_epg_id);
    const source = filled(state?.source_id);
    const overrideId = filled(state?.override_epg_id);
    const pin = filled(state?.pin);
    await connection.execute('DELETE FROM epg_channel_overrides WHERE stream_id = $1', [streamId]);
    await connection.execute('DELETE FROM epg_program_overrides WHERE stream_id = $1', [streamId]);
    const sibling = own !== null && source !== null ? await originChannel(connection, own, source, streamId) : null;
    if (sibling !== null) {
      await copyProgramsOn(connection, streamId, sibling);
      return;
    }
    const fromOverride = own === null || (pin !== null && pin !== source) || (overrideId !== null && overrideId !== own);
    if (Number(state?.has_override) === 1 && fromOverride) {
      await connection.execute('DELETE FROM programs WHERE stream_id = $1', [streamId]);
    }
  });
  dbEvents.notify('epg_channel_overrides', 'delete');
  dbEvents.notify('epg_program_overrides', 'delete');
  announceProgramsReplaced();
}
