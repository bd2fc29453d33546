// The Live TV programme search as it is asked: a search the index finds few
// times is one statement; one it finds many times is read in batches, walking
// the channels in name order (alphabetical) or the index's rowids (no order),
// until the limit is reached, so only as many programmes are read as the
// results need.
import { db } from '../../data/database';
import { decodeDescription, type ProgramRow } from '../../epg';
import {
  candidateStatement, channelCandidates, indexCandidates, prepareProgramSearch, statementOf, STORED_END_FROM,
  type Condition, type ProgramSearch,
} from './programStatements';
import { IN_JSON, json, type ChannelSearchStatement, type SearchRequest } from './searchScope';

export interface FoundProgram extends ProgramRow {
  channel_name?: string;
}

// How many candidates the first look at the index counts up to: this many are
// read in a few milliseconds, scattered as they are; past it, walking the
// channels in name order until the limit is usually cheaper.
const FIRST_LOOK = 4_000;

interface FirstLook {
  /** Candidates among the first FIRST_LOOK + 1 the index names (in rowid order), and the rowid of the last of them. */
  candidates: number;
  lastRowid: number;
  /** The programmes' smallest and largest rowid, and the number of channels. */
  firstRow: number;
  lastRow: number;
  channels: number;
}

const firstLook = async (indexQuery: string) =>
  (await db.query<FirstLook>(
    `SELECT count(*) AS candidates, IFNULL(max(rowid), 0) AS lastRowid,
       (SELECT IFNULL(min(rowid), 0) FROM programs) AS firstRow, (SELECT IFNULL(max(rowid), 0) FROM programs) AS lastRow,
       (SELECT count(*) FROM channels) AS channels
     FROM (SELECT rowid FROM programs_search WHERE programs_search MATCH ? LIMIT ?)`,
    [indexQuery, FIRST_LOOK + 1],
  ))[0];

/** How far the walk in channel-name order goes, in channels. */
export interface WalkLimits {
  /** Channels the first batch takes; each later one is sized by what the walk has found so far. */
  firstBatch: number;
  /** Channels past which the index is asked for the rest instead. */
  budget: number;
  /** Every batch takes this many channels (for tests of the batches' edges). */
  fixedBatch?: number;
  /** In no particular order: every batch takes this many of the index's rowids (for tests of the batches' edges). */
  fixedRowids?: number;
}

// Costs in programme rows read one after the other by their channel (about
// 0.8 us each on the bench's machine): a step of the walk to the next channel
// costs about 4, a candidate the index names about 12 (the index's entry, its
// scattered row and its row through the view).
const CHANNEL_STEP_COST = 4;
const INDEX_CANDIDATE_COST = 12;
// Batches aim a quarter past the results still missing; at least this many channels each.
const BATCH_MARGIN = 1.25;
const SMALLEST_BATCH = 100;

/**
 * How far to walk, from the first look: the index's candidates are taken as
 * spread evenly over the programmes' rowids (a guide written again leaves the
 * rowids of the old one unused below its own), half of them results, and the
 * channels as holding the programmes evenly. The walk may cost as much as
 * asking the index for all its candidates would.
 */
function walkLimits(look: FirstLook, limit: number): WalkLimits {
  const channels = Math.max(1, look.channels);
  const rows = Math.max(1, look.lastRow - look.firstRow + 1);
  const looked = Math.max(1, look.lastRowid - look.firstRow + 1);
  const candidates = Math.max(look.candidates, (look.candidates * rows) / looked);
  const rowsPerChannel = rows / channels;
  const resultsPerChannel = candidates / 2 / channels;
  return {
    firstBatch: Math.max(SMALLEST_BATCH, Math.ceil((limit * BATCH_MARGIN) / resultsPerChannel)),
    budget: Math.floor((candidates * INDEX_CANDIDATE_COST) / (CHANNEL_STEP_COST + rowsPerChannel)),
  };
}

/** The channels of the next batch, from what the walk found in the channels it has walked. */
function nextBatch(limits: WalkLimits, walked: number, found: number, missing: number): number {
  if (limits.fixedBatch !== undefined) return limits.fixedBatch;
  const perChannel = Math.max(found, 1) / walked;
  return Math.max(SMALLEST_BATCH, Math.ceil((missing * BATCH_MARGIN) / perChannel));
}

/** Where the walk stands: past every channel whose name sorts up to `name` (null names sort first). */
type Boundary = { name: string | null } | null;

const pastBoundary = (after: Boundary): Condition =>
  after === null ? { sql: '', params: [] }
    : after.name === null ? { sql: 'c.name IS NOT NULL', params: [] }
      : { sql: 'c.name > ? COLLATE NOCASE', params: [after.name] };

/**
 * The next `size` channels of the set in name order past the boundary, and
 * every other channel of the set whose name equals the last one's: a batch
 * holds whole groups of equal names, so the results of later batches all
 * come after its own.
 */
function channelBatch(search: ProgramSearch, after: Boundary, size: number): ChannelSearchStatement {
  const past = pastBoundary(after);
  const inSet = [...search.set.conditions, ...(past.sql === '' ? [] : [past.sql])].join(' AND ');
  const setParams = [...search.set.params, ...past.params];
  return {
    sql: `WITH walk AS MATERIALIZED (
        SELECT c.stream_id, c.name FROM channels c WHERE ${inSet} ORDER BY c.name COLLATE NOCASE LIMIT ?),
      last AS MATERIALIZED (SELECT name FROM walk ORDER BY name COLLATE NOCASE DESC LIMIT 1)
      SELECT stream_id, 1 AS walked, (SELECT name FROM last) AS last FROM walk
      UNION ALL
      SELECT c.stream_id, 0, NULL FROM channels c
       WHERE c.name = (SELECT name FROM last) COLLATE NOCASE AND NOT EXISTS (SELECT 1 FROM walk w WHERE w.stream_id = c.stream_id)
         AND ${inSet}
      UNION ALL
      SELECT c.stream_id, 0, NULL FROM channels c
       WHERE c.name IS NULL AND EXISTS (SELECT 1 FROM last WHERE name IS NULL)
         AND NOT EXISTS (SELECT 1 FROM walk w WHERE w.stream_id = c.stream_id) AND ${inSet}`,
    params: [...setParams, size, ...setParams, ...setParams],
  };
}

/**
 * A search ordered by channel name whose words the index finds many times:
 * the channels of the set are walked in name order, a batch at a time, and
 * the programmes of each batch decided as a whole, until the limit is
 * reached. Only the programmes of the channels walked are read, instead of
 * every candidate the index names. Should the results be fewer than the
 * first look promised, so that walking on would cost more than the index,
 * the index is asked for the rest, past the channels walked.
 */
async function walkByChannelName(search: ProgramSearch, indexQuery: string, limits: WalkLimits): Promise<FoundProgram[]> {
  const found: FoundProgram[] = [];
  let after: Boundary = null;
  let walked = 0;
  let size = limits.fixedBatch ?? limits.firstBatch;
  while (found.length < search.limit) {
    const missing = search.limit - found.length;
    if (walked + size > limits.budget) {
      const rest = candidateStatement(search, indexCandidates(search, indexQuery), pastBoundary(after), missing);
      found.push(...(await db.query<FoundProgram>(rest.sql, rest.params)));
      break;
    }
    const channels = channelBatch(search, after, size);
    const batch = await db.query<{ stream_id: string; walked: number; last: string | null }>(channels.sql, channels.params);
    const walkedHere = batch.filter((row) => row.walked === 1);
    if (walkedHere.length === 0) break;
    // The edited programmes of other channels are candidates too: the batch's channels only are chosen.
    const ids = json(batch.map((row) => row.stream_id));
    const statement = candidateStatement(search, channelCandidates(search, ids), { sql: IN_JSON('c.stream_id'), params: [ids] }, missing);
    found.push(...(await db.query<FoundProgram>(statement.sql, statement.params)));
    walked += walkedHere.length;
    if (walkedHere.length < size) break;
    after = { name: walkedHere[0].last };
    size = nextBatch(limits, walked, found.length, search.limit - found.length);
  }
  return found;
}

/** One stretch of the index's rowids, as the walk in rowid order reads it. */
interface RowidBatch {
  /** The rowids the index names past the last stretch, at most the batch's size, as a JSON array. */
  rowids: string;
  count: number;
  last: number;
}

const rowidBatch = async (indexQuery: string, after: number | null, size: number) =>
  (await db.query<RowidBatch>(
    `SELECT json_group_array(rowid) AS rowids, count(*) AS count, IFNULL(max(rowid), 0) AS last
     FROM (SELECT rowid FROM programs_search WHERE programs_search MATCH ?${after === null ? '' : ' AND rowid > ?'} ORDER BY rowid LIMIT ?)`,
    [indexQuery, ...(after === null ? [] : [after]), size],
  ))[0];

/**
 * The edited and added programmes that are candidates in a stretch of rowids
 * past `after` and up to `through` (null: no bound): an edit counts in the
 * stretch of its programme's rowid, and an added programme, which has none, in
 * the first; the stretches follow each other, so each is a candidate once.
 */
function editsIn(after: number | null, through: number | null): Condition {
  if (after === null) return through === null ? { sql: '', params: [] } : { sql: '(q.rowid IS NULL OR q.rowid <= ?)', params: [through] };
  return through === null ? { sql: 'q.rowid > ?', params: [after] } : { sql: 'q.rowid > ? AND q.rowid <= ?', params: [after, through] };
}

// Batches of the index's rowids aim a quarter past the results still missing, at least this many rowids each.
const SMALLEST_ROWID_BATCH = 500;
// A batch reads at most this many times the rowids read before it: when the
// first batches find few or no results, the guess from them is loose, and
// the walk should not overshoot by the whole index on it.
const ROWID_BATCH_GROWTH = 8;

/** The rowids of the next batch, from what the batches so far read and found. */
function nextRowidBatch(read: number, found: number, missing: number): number {
  const wanted = Math.ceil((missing * BATCH_MARGIN * read) / Math.max(found, 1));
  return Math.max(SMALLEST_ROWID_BATCH, Math.min(wanted, read * ROWID_BATCH_GROWTH));
}

/**
 * A search in no particular order: the index's candidates are read in
 * ascending rowid, a batch at a time, each batch decided as a whole (stored
 * end, channel set, the patterns on the shown text), until the limit is
 * reached. Only as many scattered programme rows are read as the results
 * need, instead of every candidate the index names. The first batch takes
 * the candidates as half results; later ones are sized by what the batches
 * so far gave.
 */
async function walkByRowid(search: ProgramSearch, indexQuery: string, fixedBatch?: number): Promise<FoundProgram[]> {
  const found: FoundProgram[] = [];
  let after: number | null = null;
  let read = 0;
  let size = fixedBatch ?? Math.max(SMALLEST_ROWID_BATCH, Math.ceil(search.limit * 2 * BATCH_MARGIN));
  while (found.length < search.limit) {
    const missing = search.limit - found.length;
    const batch = await rowidBatch(indexQuery, after, size);
    // A short batch is the index's last: its stretch runs on past every rowid, so no later edit is left out.
    const complete = batch.count < size;
    const candidates: ChannelSearchStatement = {
      sql: `SELECT id, stream_id FROM programs WHERE rowid IN (SELECT value FROM json_each(?)) AND "end" >= ${STORED_END_FROM}`,
      params: [batch.rowids, search.now],
    };
    const statement = candidateStatement(search, candidates, null, missing, editsIn(after, complete ? null : batch.last));
    found.push(...(await db.query<FoundProgram>(statement.sql, statement.params)));
    if (complete) break;
    read += batch.count;
    after = batch.last;
    size = fixedBatch ?? nextRowidBatch(read, found.length, search.limit - found.length);
  }
  return found;
}

/** The programmes found, in the search's order, at most its limit. */
async function findPrograms(request: SearchRequest, now: Date, walk?: Partial<WalkLimits>): Promise<FoundProgram[]> {
  const search = await prepareProgramSearch(request, now);
  if (search === null) return [];
  if (search.alphabetical && search.indexQuery !== null) {
    const look = await firstLook(search.indexQuery);
    if (look !== undefined && look.candidates > FIRST_LOOK) {
      return walkByChannelName(search, search.indexQuery, { ...walkLimits(look, search.limit), ...walk });
    }
  } else if (search.indexQuery !== null) {
    return walkByRowid(search, search.indexQuery, walk?.fixedRowids);
  }
  const statement = statementOf(search);
  return (await db.query<FoundProgram>(statement.sql, statement.params)).slice(0, search.limit);
}

/**
 * Programmes not yet over whose title or subtitle holds every word, each with
 * its channel's name. `walk` sets bounds of the walk in channel-name order
 * other than the first look's (for tests of its edges).
 */
export async function searchPrograms(request: SearchRequest, now: Date = new Date(), walk?: Partial<WalkLimits>): Promise<FoundProgram[]> {
  const rows = await findPrograms(request, now, walk);
  // The results name their channel in either order; the alphabetical statement reads it already.
  const names = new Map<string, string>();
  if (request.order !== 'alphabetical' && rows.length > 0) {
    const found = await db.query<{ stream_id: string; name: string | null }>(
      'SELECT c.stream_id, c.name FROM json_each($1) AS i JOIN channels c ON c.stream_id = i.value',
      [JSON.stringify([...new Set(rows.map((r) => r.stream_id))])],
    );
    for (const row of found) if (row.name) names.set(row.stream_id, row.name);
  }
  return Promise.all(
    rows.map(async (row) => ({
      ...row,
      ...(row.channel_name === undefined && names.has(row.stream_id) ? { channel_name: names.get(row.stream_id) } : {}),
      description: await decodeDescription(row.description),
    })),
  );
}
