// The SQL of the Live TV programme search: every word in one of its
// spellings on a programme's title or subtitle, over the search's channel set
// and the programmes not yet over as shown (shifts and edits applied). When
// the full-text index is in step, it names the candidates; the patterns on the
// shown text decide. The user's words reach SQL only as bound, escaped LIKE
// patterns and a quoted full-text query.
import { db } from '../../data/database';
import { PROGRAMS_SEARCH_TRIGGERS } from '../../data/layout';
import { containsPattern, likeCondition, searchTermVariants, searchTerms } from '../../data/searchTerms';
import { channelSet, json, type ChannelSearchStatement, type ChannelSet, type SearchRequest } from './searchScope';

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

export async function programSearchIndexInStep(): Promise<boolean> {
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
export const STORED_END_FROM = `(SELECT strftime('%Y-%m-%dT%H:%M:%S.000Z', ?, '-' || ${LARGEST_SHIFT_MINUTES} || ' minutes'))`;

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
export interface ProgramSearch {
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

export async function prepareProgramSearch(request: SearchRequest, now: Date): Promise<ProgramSearch | null> {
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
export interface Condition {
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
export function candidateStatement(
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
export const indexCandidates = (search: ProgramSearch, indexQuery: string): ChannelSearchStatement => ({
  sql: `SELECT id, stream_id FROM programs
         WHERE rowid IN (SELECT rowid FROM programs_search WHERE programs_search MATCH ?) AND "end" >= ${STORED_END_FROM}`,
  params: [indexQuery, search.now],
});

// A programme nobody edited shows its stored text, so the patterns on it decide
// already; the edited ones are candidates anyway.
export const channelCandidates = (search: ProgramSearch, streamIds: string): ChannelSearchStatement => ({
  sql: `SELECT p.id, p.stream_id FROM programs p
         WHERE p.stream_id IN (SELECT value FROM json_each(?)) AND p."end" >= ${STORED_END_FROM} AND ${search.terms}`,
  params: [streamIds, search.now, ...search.termParams],
});

export function statementOf(search: ProgramSearch): ChannelSearchStatement {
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
  const search = await prepareProgramSearch(request, now);
  return search === null ? null : statementOf(search);
}
