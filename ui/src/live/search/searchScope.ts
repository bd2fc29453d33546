// Which channels a Live TV search covers: the enabled sources, the custom
// playlists and the user's additions, narrowed by the advanced search's
// sources and categories. The channel search and the programme search both
// start from this set. Every id list reaches SQL as one JSON array read
// through json_each (no bound-variable limit, no wildcard in an id).
import { db } from '../../data/database';

export const PLAYLIST_PREFIX = 'playlist:';
export const LINK_PREFIX = 'link:';
export const CUSTOM_CATEGORY_PREFIX = 'custom:';
export const MIN_QUERY_LENGTH = 2;

const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
export const IN_JSON = (expression: string) => `${expression} IN (SELECT value FROM json_each(?))`;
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

export const json = (values: Iterable<unknown>) => JSON.stringify([...values]);

export interface LinkRow {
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

export interface ChannelSet {
  /** Conditions on `channels c` (besides the name), with their values in order. */
  conditions: string[];
  params: string[];
}

/** The channel conditions both searches share: enabled source, searched sources or explicit channels, categories. */
export async function channelSet(request: SearchRequest): Promise<ChannelSet | null> {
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

/** One statement ready to be asked, with its values in order. */
export interface ChannelSearchStatement {
  sql: string;
  params: (string | number)[];
}
