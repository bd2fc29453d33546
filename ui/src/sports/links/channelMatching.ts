// Finding the channels that carry a team. A whole league is matched with one
// query of at most 1,000 rows and scored in memory; one team's suggestions
// come from at most 500 rows. Team and user text reaches SQL only as bound,
// escaped LIKE patterns.
import type { SqlValue } from '../../bridge/sql';
import { db } from '../../data/database';
import { buildLikeClause, containsPattern, likeCondition, searchTermVariants, searchTerms } from '../../data/searchTerms';
import { placeholders } from '../../data/sqlText';
import { enabledSourceIds } from '../../live';
import type { SportsTeam } from '../data/types';
import { DEFAULT_AUTOLINK_CONFIG, type AutoLinkConfig } from './autoLinkConfig';
import { isAutoAssignable, scoreChannelForTeam, teamSearchText, teamTerms, type ChannelCandidate, type ScoredChannel } from './scoring';

export const LEAGUE_QUERY_LIMIT = 1000;
export const TEAM_QUERY_LIMIT = 500;
export const CANDIDATES_PER_TEAM = 8;

export interface TeamSuggestion {
  leagueId: string;
  team: SportsTeam;
  candidates: ChannelCandidate[];
  best: ChannelCandidate | null;
  autoAssign: boolean;
}

type MatchConfig = Partial<Pick<AutoLinkConfig, 'matchMode' | 'sourceIds' | 'categoryIds'>>;

/** The playlist sources the user has not switched off; none when they cannot be read. */
export async function getEnabledSourceIds(): Promise<string[]> {
  try {
    return [...(await enabledSourceIds())];
  } catch {
    return [];
  }
}

function narrowSources(enabled: readonly string[], config: MatchConfig): string[] {
  const wanted = config.sourceIds ?? [];
  return wanted.length === 0 ? [...enabled] : enabled.filter((id) => wanted.includes(id));
}

/** A channel's category ids, however the row carries them. */
export function channelCategoryIds(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(String);
  if (typeof value === 'number') return [String(value)];
  if (typeof value !== 'string' || value.trim() === '') return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed.map(String) : [String(parsed)];
  } catch {
    return value.split(',').map((id) => id.trim()).filter((id) => id !== '');
  }
}

export function passesCategoryFilter(channel: ScoredChannel, categoryIds: readonly string[]): boolean {
  return categoryIds.length === 0 || channelCategoryIds(channel.category_ids).some((id) => categoryIds.includes(id));
}

const ENABLED_CHANNEL = '(c.enabled IS NULL OR c.enabled != 0)';

/** The source, enabled and category conditions every channel query starts with. */
function channelScope(sources: readonly string[], categoryIds: readonly string[]): { sql: string; params: SqlValue[] } {
  const params: SqlValue[] = [...sources];
  let sql = `c.source_id IN (${placeholders(sources.length, 1)}) AND ${ENABLED_CHANNEL}`;
  if (categoryIds.length > 0) {
    sql += ` AND EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) e
      WHERE CAST(e.value AS TEXT) IN (${placeholders(categoryIds.length, params.length + 1)}))`;
    params.push(...categoryIds);
  }
  return { sql, params };
}

// The `?` placeholders of the LIKE clauses number after the `$n` ones of the
// scope: SQLite gives a bare `?` the number after the largest seen.
async function queryChannels(
  sources: readonly string[],
  categoryIds: readonly string[],
  match: { clause: string; params: SqlValue[] },
  limit: number,
): Promise<ScoredChannel[]> {
  const scope = channelScope(sources, categoryIds);
  return db.query<ScoredChannel>(`SELECT c.* FROM channels c WHERE ${scope.sql} AND (${match.clause}) LIMIT ${limit}`, [
    ...scope.params,
    ...match.params,
  ]);
}

/** Every word of the text in the name, or every word in the alias. */
function nameOrAliasClause(text: string): { clause: string; params: SqlValue[] } {
  const byName = buildLikeClause('c.name', text);
  const byAlias = buildLikeClause('c.alias', text);
  return { clause: `(${byName.clause}) OR (${byAlias.clause})`, params: [...byName.params, ...byAlias.params] };
}

export async function findTeamChannels(team: SportsTeam, config: MatchConfig = {}): Promise<ChannelCandidate[]> {
  const sources = narrowSources(await getEnabledSourceIds(), config);
  if (sources.length === 0) return [];
  const words = searchTerms(teamSearchText(team, config.matchMode)).filter((w) => w.length >= 2);
  if (words.length === 0) return [];
  const categoryIds = config.categoryIds ?? [];
  const rows = await queryChannels(sources, categoryIds, nameOrAliasClause(words.join(' ')), TEAM_QUERY_LIMIT);
  const terms = teamTerms(team);
  return rows
    .filter((row) => passesCategoryFilter(row, categoryIds))
    .map((row) => scoreChannelForTeam(row, team, config, terms))
    .filter((candidate): candidate is ChannelCandidate => candidate !== null)
    .sort((a, b) => b.score - a.score);
}

/** Channels whose name or alias holds every word of the text, or, for a number, the channel of that id. */
export async function searchChannelsByText(text: string, limit = 50): Promise<ScoredChannel[]> {
  const trimmed = text.trim();
  if (trimmed === '') return [];
  const sources = await getEnabledSourceIds();
  if (sources.length === 0) return [];
  const match = nameOrAliasClause(trimmed);
  if (/^\d+$/.test(trimmed)) {
    match.clause = `${match.clause} OR c.stream_id = ?`;
    match.params.push(trimmed);
  }
  return queryChannels(sources, [], match, Math.max(0, Math.floor(limit)));
}

// SQLite's LIKE folds ASCII case itself, so spellings that differ only in
// ASCII case find the same rows: one pattern stands for them all.
function distinctPatterns(word: string): string[] {
  const seen = new Map<string, string>();
  for (const variant of searchTermVariants(word)) {
    const key = variant.replace(/[A-Z]/g, (ch) => ch.toLowerCase());
    if (!seen.has(key)) seen.set(key, variant);
  }
  return [...seen.values()];
}

const HAS_CYRILLIC = /[\u0400-\u04FF]/;

/**
 * Any of the patterns in the name or the alias. A Cyrillic spelling can only
 * be found in a text that holds a Cyrillic letter, so those patterns are
 * tried only on such texts: most libraries are Latin, and a league's LIKEs
 * are the cost of reading every channel row.
 */
function anyPatternClause(patterns: readonly string[]): { clause: string; params: SqlValue[] } {
  const params: SqlValue[] = [];
  const anyOf = (column: string, list: readonly string[]) =>
    list.map((pattern) => {
      params.push(containsPattern(pattern));
      return likeCondition(column);
    });
  const latin = patterns.filter((p) => !HAS_CYRILLIC.test(p));
  const cyrillic = patterns.filter((p) => HAS_CYRILLIC.test(p));
  const parts: string[] = [];
  for (const column of ['c.name', 'c.alias']) {
    parts.push(...anyOf(column, latin));
    if (cyrillic.length > 0) parts.push(`(${column} GLOB '*[\u0400-\u04FF]*' AND (${anyOf(column, cyrillic).join(' OR ')}))`);
  }
  return { clause: parts.join(' OR '), params };
}

/** Each team's candidates, best first (at most 8), from one query over the league's search words. */
export async function findTeamCandidatesBatch(
  teams: readonly SportsTeam[],
  enabledSources: readonly string[],
  config: MatchConfig = {},
): Promise<Map<string, ChannelCandidate[]>> {
  const result = new Map<string, ChannelCandidate[]>(teams.map((team) => [team.id, []]));
  const sources = narrowSources(enabledSources, config);
  if (sources.length === 0) return result;
  const words = new Set<string>();
  for (const team of teams) {
    for (const word of searchTerms(teamSearchText(team, config.matchMode))) if (word.length >= 2) words.add(word);
  }
  const patterns = [...words].flatMap(distinctPatterns);
  if (patterns.length === 0) return result;
  const categoryIds = config.categoryIds ?? [];
  const rows = (await queryChannels(sources, categoryIds, anyPatternClause(patterns), LEAGUE_QUERY_LIMIT)).filter(
    (row) => passesCategoryFilter(row, categoryIds),
  );
  for (const team of teams) {
    const terms = teamTerms(team);
    const candidates: ChannelCandidate[] = [];
    for (const row of rows) {
      const candidate = scoreChannelForTeam(row, team, config, terms);
      if (candidate !== null) candidates.push(candidate);
    }
    result.set(team.id, candidates.sort((a, b) => b.score - a.score).slice(0, CANDIDATES_PER_TEAM));
  }
  return result;
}

export interface LeagueSuggestions {
  leagueId: string;
  suggestions: TeamSuggestion[];
  autoLinked: TeamSuggestion[];
  reviewable: TeamSuggestion[];
}

export async function suggestTeamLinks(
  leagueId: string,
  teams: readonly SportsTeam[],
  config: MatchConfig = DEFAULT_AUTOLINK_CONFIG,
): Promise<LeagueSuggestions> {
  const sources = await getEnabledSourceIds();
  const batch = sources.length === 0 ? new Map<string, ChannelCandidate[]>() : await findTeamCandidatesBatch(teams, sources, config);
  const suggestions = teams.map((team): TeamSuggestion => {
    const candidates = batch.get(team.id) ?? [];
    return { leagueId, team, candidates, best: candidates[0] ?? null, autoAssign: isAutoAssignable(candidates) };
  });
  if (sources.length === 0) return { leagueId, suggestions, autoLinked: [], reviewable: suggestions };
  return {
    leagueId,
    suggestions,
    autoLinked: suggestions.filter((s) => s.autoAssign),
    reviewable: suggestions.filter((s) => !s.autoAssign && s.best !== null),
  };
}
