// The Live TV channel search: channels by name (optionally by source name)
// over the search's channel set, each told where it lives. The user's words
// reach SQL only as bound, escaped LIKE patterns.
import { db } from '../../data/database';
import { isEnabled, parseCategoryIds, type ChannelRow } from '../channelOrder';
import { mergeLogoOverrides } from '../logoOverrides';
import { listCustomPlaylists } from '../playlists';
import { buildLikeClause } from '../../data/searchTerms';
import {
  channelSet, IN_JSON, json, LINK_PREFIX, type ChannelSearchStatement, type LinkRow, type SearchRequest, type SearchSource,
} from './searchScope';

export interface ChannelSearchRequest extends SearchRequest {
  includeSourceNames?: boolean;
  preferEpgLogos?: boolean;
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
