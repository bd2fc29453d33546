// The Live TV search: channels by name (optionally by source name) and
// programmes by title or subtitle, over the enabled sources, the custom
// playlists and the user's additions, narrowed by the advanced search's
// sources and categories. Every id list reaches SQL as one JSON array read
// through json_each (no bound-variable limit, no wildcard in an id), and the
// user's words only as bound, escaped LIKE patterns.
import { db } from '../../data/database';
import { PROGRAMS_SEARCH_TRIGGERS } from '../../data/layout';
import { decodeDescription } from '../../guide/programText';
import type { ProgramRow } from '../../epg/programQueries';
import { isEnabled, parseCategoryIds, type ChannelRow } from '../channelOrder';
import { mergeLogoOverrides } from '../logoOverrides';
import { listCustomPlaylists } from '../playlists';
import { buildLikeClause, containsPattern, likeCondition, searchTermVariants, searchTerms } from './searchTerms';

export const PLAYLIST_PREFIX = 'playlist:';
export const LINK_PREFIX = 'link:';
export const CUSTOM_CATEGORY_PREFIX = 'custom:';
export const MIN_QUERY_LENGTH = 2;

const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
const IN_JSON = (expression: string) => `${expression} IN (SELECT value FROM json_each(?))`;
const IN_CATEGORIES = `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS cat
  WHERE CAST(cat.value AS TEXT) IN (SELECT value FROM json_each(?)))`;

export interface SearchScope {
  isCategoryFiltered: boolean;
  nativeCategoryIds: string[];
  explicitStreamIds: string[];
  extraRealSourceIds: string[];
}

export type SearchOrder = 'default' | 'alphabetical';

export interface SearchSource {
  id: string;
  name?: string;
}

const json = (values: Iterable<unknown>) => JSON.stringify([...values]);

interface LinkRow {
  id: number;
  playlist_id: string;
  source_id: string;
  category_id: string;
  custom_name: string | null;
}

const isNativeLink = (link: LinkRow) => link.source_id !== 'custom' && !String(link.category_id).startsWith(CUSTOM_CATEGORY_PREFIX);

/** What the advanced search's filters stand for: categories, extra sources and single channels. */
export async function resolveSearchScope(
  categoryFilter: readonly string[] = [],
  sourceFilter: readonly string[] = [],
): Promise<SearchScope> {
  const playlistIds = sourceFilter.filter((id) => id.startsWith(PLAYLIST_PREFIX)).map((id) => id.slice(PLAYLIST_PREFIX.length));
  const linkIds = categoryFilter.filter((id) => id.startsWith(LINK_PREFIX)).map((id) => Number(id.slice(LINK_PREFIX.length)));
  const customIds = categoryFilter.filter((id) => id.startsWith(CUSTOM_CATEGORY_PREFIX));
  const filteredNative = categoryFilter.filter((id) => !id.startsWith(LINK_PREFIX) && !id.startsWith(CUSTOM_CATEGORY_PREFIX));
  const native = new Set(filteredNative);
  const extraSources = new Set<string>();
  const parents = new Set<string>([...customIds, ...filteredNative]);

  if (linkIds.length > 0 || playlistIds.length > 0) {
    const links = await db.query<LinkRow>(
      `SELECT id, playlist_id, source_id, category_id, custom_name FROM playlist_category_links
        WHERE ${IN_JSON('id')} OR ${IN_JSON('playlist_id')}`,
      [json(linkIds.filter(Number.isInteger)), json(playlistIds)],
    );
    for (const link of links) {
      if (isNativeLink(link)) {
        native.add(String(link.category_id));
        extraSources.add(String(link.source_id));
      }
      if (linkIds.includes(link.id)) parents.add(`${LINK_PREFIX}${link.id}`).add(String(link.category_id));
    }
  }
  let explicit: string[] = [];
  if (parents.size > 0 || playlistIds.length > 0) {
    const rows = await db.query<{ stream_id: string }>(
      `SELECT DISTINCT stream_id FROM playlist_individual_channels
        WHERE ${IN_JSON('parent_category_id')} OR ${IN_JSON('playlist_id')}`,
      [json(parents), json(playlistIds)],
    );
    explicit = rows.map((r) => r.stream_id);
  }
  return {
    isCategoryFiltered: categoryFilter.length > 0 || playlistIds.length > 0,
    nativeCategoryIds: [...native],
    explicitStreamIds: explicit,
    extraRealSourceIds: [...extraSources],
  };
}

export interface SearchRequest {
  query: string;
  limit?: number;
  order?: SearchOrder;
  sourceFilter?: readonly string[];
  categoryFilter?: readonly string[];
  /** The enabled sources with their names. */
  sources: readonly SearchSource[];
}

interface ChannelSet {
  /** Conditions on `channels c` (besides the name), with their values in order. */
  conditions: string[];
  params: string[];
}

/** The channel conditions both searches share: enabled source, searched sources or explicit channels, categories. */
async function channelSet(request: SearchRequest): Promise<ChannelSet | null> {
  const enabled = new Set(request.sources.map((s) => s.id));
  if (request.query.trim().length < MIN_QUERY_LENGTH || enabled.size === 0) return null;
  const sourceFilter = request.sourceFilter ?? [];
  const categoryFilter = request.categoryFilter ?? [];
  const named = sourceFilter.filter((id) => !id.startsWith(PLAYLIST_PREFIX));
  const scope = await resolveSearchScope(categoryFilter, sourceFilter);
  const searched = new Set(named.length > 0 ? named.filter((id) => enabled.has(id)) : enabled);
  for (const id of scope.extraRealSourceIds) if (enabled.has(id)) searched.add(id);

  let categoryIds: string[];
  let explicit: string[];
  if (sourceFilter.length > 0 || categoryFilter.length > 0) {
    categoryIds = scope.nativeCategoryIds;
    explicit = scope.explicitStreamIds;
  } else {
    const [categories, placed] = await Promise.all([
      db.query<{ category_id: string }>(
        `SELECT category_id FROM categories WHERE ${IN_JSON('source_id')} AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))
         UNION SELECT category_id FROM playlist_category_links WHERE source_id <> 'custom' AND category_id NOT LIKE 'custom:%'`,
        [json(searched)],
      ),
      db.query<{ stream_id: string }>('SELECT DISTINCT stream_id FROM playlist_individual_channels'),
    ]);
    categoryIds = categories.map((r) => r.category_id);
    explicit = [...new Set([...scope.explicitStreamIds, ...placed.map((r) => r.stream_id)])];
  }

  const conditions = [IN_JSON('c.source_id')];
  const params = [json(enabled)];
  const hasSearched = searched.size > 0;
  const hasExplicit = explicit.length > 0;
  if (!hasSearched && !hasExplicit) return null;
  if (hasSearched && hasExplicit) {
    conditions.push(`(${IN_JSON('c.source_id')} OR ${IN_JSON('c.stream_id')})`);
    params.push(json(searched), json(explicit));
  } else if (hasSearched) {
    conditions.push(IN_JSON('c.source_id'));
    params.push(json(searched));
  } else {
    conditions.push(IN_JSON('c.stream_id'));
    params.push(json(explicit));
  }
  if (hasSearched) {
    if (categoryIds.length > 0 && hasExplicit) {
      conditions.push(`(${IN_CATEGORIES} OR ${IN_JSON('c.stream_id')})`);
      params.push(json(categoryIds), json(explicit));
    } else if (categoryIds.length > 0) {
      conditions.push(IN_CATEGORIES);
      params.push(json(categoryIds));
    } else if (hasExplicit) {
      conditions.push(IN_JSON('c.stream_id'));
      params.push(json(explicit));
    }
  }
  conditions.push(NOT_DISABLED);
  return { conditions, params };
}

export interface ChannelSearchRequest extends SearchRequest {
  includeSourceNames?: boolean;
  preferEpgLogos?: boolean;
}

export interface ChannelSearchStatement {
  sql: string;
  params: (string | number)[];
}

/** The statement of a channel search, or null when the search finds nothing without asking. */
export async function buildChannelSearch(request: ChannelSearchRequest): Promise<ChannelSearchStatement | null> {
  const set = await channelSet(request);
  if (set === null) return null;
  const query = request.query.trim();
  const name = buildLikeClause('c.name', query);
  const params: (string | number)[] = [...name.params];
  let nameCondition = name.clause;
  if (request.includeSourceNames) {
    const lower = query.toLowerCase();
    const matched = request.sources.filter((s) => (s.name ?? '').toLowerCase().includes(lower)).map((s) => s.id);
    if (matched.length > 0) {
      nameCondition = `(${nameCondition} OR ${IN_JSON('c.source_id')})`;
      params.push(json(matched));
    }
  }
  params.push(...set.params, request.limit ?? 50);
  const order = request.order === 'alphabetical' ? ' ORDER BY c.name COLLATE NOCASE ASC' : '';
  return {
    sql: `SELECT c.* FROM channels c WHERE ${[nameCondition, ...set.conditions].join(' AND ')}${order} LIMIT ?`,
    params,
  };
}

export interface SearchedChannel extends ChannelRow {
  source_name?: string;
  source_category_display?: string;
}

export async function searchChannels(request: ChannelSearchRequest): Promise<SearchedChannel[]> {
  const statement = await buildChannelSearch(request);
  if (statement === null) return [];
  let rows = (db.channels.normalize(await db.query(statement.sql, statement.params)) as SearchedChannel[]).filter(isEnabled);
  if (request.includeSourceNames) rows = await annotateSources(rows, request.sources);
  return mergeLogoOverrides(rows, request.preferEpgLogos ?? false);
}

/**
 * Where each found channel lives, as "source → category": its first enabled
 * category, else the playlist or source it was placed in, else a playlist
 * link of one of its categories. A failure leaves the rows as they were.
 */
async function annotateSources(rows: SearchedChannel[], sources: readonly SearchSource[]): Promise<SearchedChannel[]> {
  if (rows.length === 0) return rows;
  try {
    const sourceNames = new Map(sources.map((s) => [s.id, s.name ?? s.id]));
    const ids = json(rows.map((r) => r.stream_id));
    const categoryIds = json(new Set(rows.flatMap((r) => parseCategoryIds(r.category_ids))));
    const [categories, links, placements, playlists] = await Promise.all([
      db.query<{ category_id: string; source_id: string; name: string | null; enabled: unknown }>(
        `SELECT category_id, source_id, COALESCE(NULLIF(alias, ''), category_name) AS name, enabled FROM categories
          WHERE ${IN_JSON('category_id')} OR category_id IN (SELECT category_id FROM playlist_category_links)
             OR category_id IN (SELECT parent_category_id FROM playlist_individual_channels WHERE ${IN_JSON('stream_id')})`,
        [categoryIds, ids],
      ),
      db.query<LinkRow>('SELECT id, playlist_id, source_id, category_id, custom_name FROM playlist_category_links ORDER BY id'),
      db.query<{ stream_id: string; playlist_id: string; parent_category_id: string | null }>(
        `SELECT stream_id, playlist_id, parent_category_id FROM playlist_individual_channels WHERE ${IN_JSON('stream_id')} ORDER BY id`,
        [ids],
      ),
      listCustomPlaylists(),
    ]);
    const categoryById = new Map(categories.map((c) => [c.category_id, c]));
    const names = new Map<string, string>(categories.map((c) => [c.category_id, c.name ?? c.category_id]));
    for (const link of links) {
      const linked = link.custom_name || names.get(link.category_id) || link.category_id;
      names.set(`${LINK_PREFIX}${link.id}`, linked);
      if (link.custom_name) names.set(link.category_id, link.custom_name);
    }
    const playlistNames = new Map(playlists.map((p) => [p.id, p.name]));
    const ownerName = (owner: string) => playlistNames.get(owner) ?? sourceNames.get(owner) ?? owner;
    const firstPlacement = new Map<string, (typeof placements)[number]>();
    for (const p of placements) if (!firstPlacement.has(p.stream_id)) firstPlacement.set(p.stream_id, p);
    const linkByCategory = new Map<string, LinkRow>();
    for (const link of links) if (!linkByCategory.has(link.category_id)) linkByCategory.set(link.category_id, link);
    const withSource = (sourceName: string | undefined, category: string) => (sourceName ? `${sourceName} → ${category}` : category);

    return rows.map((row) => {
      const sourceName = sourceNames.get(String(row.source_id));
      const categoryIdsOfRow = parseCategoryIds(row.category_ids);
      let display: string | undefined;
      const enabledCategory = categoryIdsOfRow.find((id) => {
        const category = categoryById.get(id);
        return category !== undefined && isEnabled(category) && sourceNames.has(category.source_id);
      });
      const placement = firstPlacement.get(row.stream_id);
      const link = categoryIdsOfRow.map((id) => linkByCategory.get(id)).find((l) => l !== undefined);
      if (enabledCategory !== undefined) {
        display = withSource(sourceName, names.get(enabledCategory) ?? enabledCategory);
      } else if (placement !== undefined) {
        const owner = ownerName(placement.playlist_id);
        const parent = placement.parent_category_id;
        display = parent ? `${owner} → ${names.get(parent) ?? parent}` : owner;
      } else if (link !== undefined) {
        display = `${ownerName(link.playlist_id)} → ${names.get(`${LINK_PREFIX}${link.id}`)}`;
      } else if (categoryIdsOfRow.length > 0) {
        display = withSource(sourceName, names.get(categoryIdsOfRow[0]) ?? categoryIdsOfRow[0]);
      }
      const annotated: SearchedChannel = { ...row };
      if (sourceName !== undefined) annotated.source_name = sourceName;
      if (display !== undefined) annotated.source_category_display = display;
      return annotated;
    });
  } catch (error) {
    console.warn(`[live] search results not annotated: ${String(error)}`);
    return rows;
  }
}

export interface FoundProgram extends ProgramRow {
  channel_name?: string;
}

// Title and subtitle as one operand, a line break between them: a word holds
// no white space, so it occurs in the joined text exactly when it occurs in
// either, and each spelling costs one LIKE per programme instead of two.
const PROGRAM_TEXT = "(COALESCE(p.title, '') || char(10) || COALESCE(p.subtitle, ''))";

/**
 * The variants of a word that LIKE tells apart: LIKE ignores the case of
 * ASCII letters (not of others), so "sport", "Sport" and "SPORT" are one
 * pattern, while "Спорт" and "спорт" stay two.
 */
export function likeDistinctVariants(term: string): string[] {
  return distinctAfter(searchTermVariants(term), /[A-Z]/g);
}

/** The variants left once the letters `folded` matches are read in lower case, first spelling kept. */
function distinctAfter(variants: readonly string[], folded: RegExp): string[] {
  const seen = new Set<string>();
  return variants.filter((variant) => {
    const key = variant.replace(folded, (ch) => ch.toLowerCase());
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// The index folds the case of Cyrillic letters as well as of ASCII ones (its
// tokenizer is case-insensitive), so spellings that differ only there look up
// the same entries: each extra one would only make the index read them again.
// Other scripts keep their spellings, as their folding may differ.
const INDEX_FOLDED = /[A-ZА-ЯЁ]/g;

// The programme search index's trigger names: the index is in step with the
// table exactly while all of them are there (see PROGRAMS_SEARCH_TABLE).
const SEARCH_TRIGGERS = json(Object.keys(PROGRAMS_SEARCH_TRIGGERS));

async function programSearchIndexInStep(): Promise<boolean> {
  const rows = await db.query<{ n: number }>(
    `SELECT count(*) AS n FROM sqlite_master WHERE type = 'trigger' AND name IN (SELECT value FROM json_each(?))`,
    [SEARCH_TRIGGERS],
  );
  return Number(rows[0]?.n ?? 0) === Object.keys(PROGRAMS_SEARCH_TRIGGERS).length;
}

// The most a programme's shown end lies after its stored one, in minutes: its
// source's and its channel's shifts add up and are cut to whole minutes as
// PROGRAMS_EFFECTIVE_VIEW cuts them, and a shift back only moves it earlier.
// Each shift is read as a number, as the view's sum reads it: the largest of
// mixed text and numbers would otherwise be the text.
const LARGEST_SHIFT_MINUTES = `CAST((MAX(0, IFNULL((SELECT MAX(CAST(epg_timeshift_hours AS REAL)) FROM sourcesMeta), 0))
  + MAX(0, IFNULL((SELECT MAX(CAST(timeshift_hours AS REAL)) FROM epg_channel_overrides), 0))) * 60 AS INTEGER)`;
// The earliest stored end a programme can have and still show an end after the
// bound time. The view writes a shifted time without milliseconds, which reads
// as later than the same second with them: so the bound is the second, kept.
// As a subquery it is worked out once, not again for every programme.
const STORED_END_FROM = `(SELECT strftime('%Y-%m-%dT%H:%M:%S.000Z', ?, '-' || ${LARGEST_SHIFT_MINUTES} || ' minutes'))`;

// The trigram index holds every run of three characters, so a spelling of
// fewer cannot be looked up in it.
const TRIGRAM = 3;

/**
 * The full-text query that finds every programme the words' LIKE patterns can
 * find (the index folds the case of every script, so it finds at least those),
 * or null when no word can be looked up: then every spelling of every word is
 * under three characters. A word with a short spelling is left to the patterns.
 */
export function programIndexQuery(query: string): string | null {
  const phrases: string[] = [];
  for (const term of searchTerms(query)) {
    const variants = likeDistinctVariants(term);
    if (variants.length === 0 || variants.some((variant) => [...variant].length < TRIGRAM)) continue;
    phrases.push(`(${distinctAfter(variants, INDEX_FOLDED).map((variant) => `"${variant.replace(/"/g, '""')}"`).join(' OR ')})`);
  }
  return phrases.length > 0 ? phrases.join(' AND ') : null;
}

/** A programme search ready to be asked: its channels, its patterns and how its results are ordered. */
interface ProgramSearch {
  set: ChannelSet;
  alphabetical: boolean;
  limit: number;
  now: string;
  /** Every word in one of its spellings, on `p`'s title and subtitle. */
  terms: string;
  termParams: string[];
  /** The full-text query, when the index is in step and a word can be looked up in it. */
  indexQuery: string | null;
}

async function programSearch(request: SearchRequest, now: Date): Promise<ProgramSearch | null> {
  const set = await channelSet(request);
  if (set === null) return null;
  const termConditions: string[] = [];
  const termParams: string[] = [];
  for (const term of searchTerms(request.query)) {
    const variants = likeDistinctVariants(term);
    termConditions.push(`(${variants.map(() => likeCondition(PROGRAM_TEXT)).join(' OR ')})`);
    termParams.push(...variants.map(containsPattern));
  }
  const indexQuery = programIndexQuery(request.query);
  return {
    set,
    alphabetical: request.order === 'alphabetical',
    limit: request.limit ?? 50,
    now: now.toISOString(),
    terms: termConditions.join(' AND '),
    termParams,
    indexQuery: indexQuery !== null && (await programSearchIndexInStep()) ? indexQuery : null,
  };
}

const selectOf = (search: ProgramSearch) =>
  search.alphabetical
    ? 'SELECT p.*, (SELECT n.name FROM channels n WHERE n.stream_id = p.stream_id) AS channel_name'
    : 'SELECT p.*';
// Channel and start leave ties between equal channel names starting
// together; the channel's and the programme's ids order those, so every way
// of reading the search gives one order.
const orderOf = (search: ProgramSearch) =>
  search.alphabetical ? ' ORDER BY channel_name COLLATE NOCASE ASC, p.start ASC, p.stream_id ASC, p.id ASC' : '';

/** A condition on `channels c` with its values; an empty one holds for every channel. */
interface Condition {
  sql: string;
  params: (string | number)[];
}

/**
 * The results among the candidates: the programmes `candidates` names (their
 * id and channel) and every edited or added programme, whose shown text and
 * times are the edit's. The patterns decide on the shown text, so the results
 * are those of the patterns alone; only the channels of candidates are
 * checked against the channel set (and `channels`, when it says more).
 */
function candidateStatement(
  search: ProgramSearch, candidates: ChannelSearchStatement, channels: Condition | null, limit: number,
  edits: Condition = { sql: '', params: [] },
): ChannelSearchStatement {
  const conditions = channels === null || channels.sql === '' ? search.set.conditions : [...search.set.conditions, channels.sql];
  return {
    sql: `WITH hit AS MATERIALIZED (
        ${candidates.sql}
        UNION ALL
        SELECT o.id, COALESCE(q.stream_id, o.stream_id) FROM epg_program_overrides o LEFT JOIN programs q ON q.id = o.id${edits.sql === '' ? '' : `
         WHERE ${edits.sql}`}),
      chosen AS MATERIALIZED (
        SELECT c.stream_id FROM channels c WHERE c.stream_id IN (SELECT stream_id FROM hit) AND ${conditions.join(' AND ')})
      ${selectOf(search)} FROM programs_effective p
      WHERE p.id IN (SELECT id FROM hit) AND p."end" > ? AND ${search.terms}
        AND p.stream_id IN (SELECT stream_id FROM chosen)${orderOf(search)} LIMIT ?`,
    params: [
      ...candidates.params, ...edits.params, ...search.set.params, ...(channels?.params ?? []), search.now, ...search.termParams, limit,
    ],
  };
}

// A programme's shown end lies at most the largest forward shift after its
// stored one, so those over before that are no candidates.
const indexCandidates = (search: ProgramSearch, indexQuery: string): ChannelSearchStatement => ({
  sql: `SELECT id, stream_id FROM programs
         WHERE rowid IN (SELECT rowid FROM programs_search WHERE programs_search MATCH ?) AND "end" >= ${STORED_END_FROM}`,
  params: [indexQuery, search.now],
});

// A programme nobody edited shows its stored text, so the patterns on it decide
// already; the edited ones are candidates anyway.
const channelCandidates = (search: ProgramSearch, streamIds: string): ChannelSearchStatement => ({
  sql: `SELECT p.id, p.stream_id FROM programs p
         WHERE p.stream_id IN (SELECT value FROM json_each(?)) AND p."end" >= ${STORED_END_FROM} AND ${search.terms}`,
  params: [streamIds, search.now, ...search.termParams],
});

function statementOf(search: ProgramSearch): ChannelSearchStatement {
  if (search.indexQuery !== null) return candidateStatement(search, indexCandidates(search, search.indexQuery), null, search.limit * 2);
  // The channel set as an IN condition, not a join: SQLite then pushes the
  // conditions into the view's parts and scans the programmes once, instead
  // of materialising the whole view and indexing it for the join.
  const channels = `SELECT c.stream_id FROM channels c WHERE ${search.set.conditions.join(' AND ')}`;
  return {
    sql: `${selectOf(search)} FROM programs_effective p
      WHERE p."end" > ? AND ${search.terms} AND p.stream_id IN (${channels})${orderOf(search)} LIMIT ?`,
    params: [search.now, ...search.termParams, ...search.set.params, search.limit * 2],
  };
}

/** The statement of a programme search in one piece, or null when it finds nothing without asking. */
export async function buildProgramSearch(request: SearchRequest, now: Date = new Date()): Promise<ChannelSearchStatement | null> {
  const search = await programSearch(request, now);
  return search === null ? null : statementOf(search);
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
  const search = await programSearch(request, now);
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
