// The reads behind the Live TV channel list: the ordered channels of every
// list key (all channels, recent, favourites, playlist links and additions,
// custom groups, provider categories). Id lists reach SQL as one JSON array
// read through json_each, so no list length meets the bound-variable limit.
import { db } from '../data/database';
import { getFavoriteSourceOrder } from '../data/operations';
import { RECENT_CHANNELS_KEY } from './channelLibrary';
import { mergeLogoOverrides } from './logoOverrides';
import {
  applyCategoryFilterWords,
  applyFilterWords,
  byDisplayName,
  byFavoriteOrder,
  isEnabled,
  orderBySavedIds,
  parseCategoryIds,
  sortChannels,
  type ChannelRow,
  type ChannelSortMode,
} from './channelOrder';

export const RECENT_KEY = '__recent__';
export const FAVORITES_KEY = '__favorites__';
export const WATCHLIST_KEY = '__watchlist__';
export const FAVORITES_OF_SOURCE_PREFIX = '__favsrc_';
export const PLAYLIST_LINK_PREFIX = '__plcat_';
export const INDIVIDUAL_PREFIX = '__plindiv_';
export const ALL_OF_PLAYLIST_PREFIX = '__allsrc_pl_';
export const ALL_OF_SOURCE_PREFIX = '__allsrc_';

const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
const FAVORITE = '(c.is_favorite = 1 OR c.is_favorite = true)';
// Membership is an exact match on an element of the stored array; ids are
// compared as text, so a provider writing numbers still matches.
const IN_CATEGORY = `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS m
  WHERE CAST(m.value AS TEXT) = $category)`;
const OF_SOURCES = '($sources IS NULL OR c.source_id IN (SELECT value FROM json_each($sources)))';

export interface ChannelListOptions {
  /** Ids of the enabled sources, or null while unknown. */
  enabledSources: ReadonlySet<string> | null;
  alwaysSortFavoritesAlphabetically?: boolean;
  /** The setting epgPreferEpgLogos: an EPG entry's icon stands in when no override names one. */
  preferEpgLogos?: boolean;
}

type Params = Record<string, string | null>;

// The connection binds by position; names keep the statements readable and are numbered here.
function numbered(sql: string, params: Params): { sql: string; values: (string | null)[] } {
  const names: string[] = [];
  const text = sql.replace(/\$([a-z]+)/g, (_, name: string) => {
    if (!(name in params)) throw new Error(`no value for ${name}`);
    let index = names.indexOf(name);
    if (index < 0) index = names.push(name) - 1;
    return `$${index + 1}`;
  });
  return { sql: text, values: names.map((n) => params[n]) };
}

async function channelsWhere(condition: string, params: Params = {}, order = 'c.rowid'): Promise<ChannelRow[]> {
  const { sql, values } = numbered(`SELECT c.* FROM channels c WHERE ${condition} ORDER BY ${order}`, params);
  return db.channels.normalize(await db.query(sql, values)) as ChannelRow[];
}

const sourcesParam = (sources: ReadonlySet<string> | null) => (sources === null ? null : JSON.stringify([...sources]));

/** The channels of the given ids in the given order; ids without a row are dropped. */
export async function channelsByIds(ids: readonly string[]): Promise<ChannelRow[]> {
  if (ids.length === 0) return [];
  const { sql, values } = numbered(
    `SELECT c.* FROM json_each($ids) AS i JOIN channels c ON c.stream_id = i.value ORDER BY i.key`,
    { ids: JSON.stringify(ids) },
  );
  return db.channels.normalize(await db.query(sql, values)) as ChannelRow[];
}

/** The enabled channels of one category, in the order they were stored. */
export function channelsOfCategory(categoryId: string, sourceId: string | null, sources: ReadonlySet<string> | null = null) {
  return channelsWhere(`${IN_CATEGORY} AND ${NOT_DISABLED} AND ($source IS NULL OR c.source_id = $source) AND ${OF_SOURCES}`, {
    category: categoryId,
    source: sourceId,
    sources: sourcesParam(sources),
  });
}

async function individualIds(ownerId: string, parent?: string): Promise<string[]> {
  const rows = parent === undefined
    ? await db.query<{ stream_id: string }>(
        'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 ORDER BY display_order, id', [ownerId])
    : await db.query<{ stream_id: string }>(
        'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2 ORDER BY display_order, id',
        [ownerId, parent]);
  return rows.map((r) => r.stream_id);
}

/** Additions (in their order) first, then the channels not among them. */
function additionsFirst(additions: readonly ChannelRow[], rest: readonly ChannelRow[]): ChannelRow[] {
  const added = new Set(additions.map((c) => c.stream_id));
  return [...additions, ...rest.filter((c) => !added.has(c.stream_id))];
}

export async function categoryWords(): Promise<Map<string, string[]>> {
  const rows = await db.query<{ category_id: string; filter_words: unknown }>(
    "SELECT category_id, filter_words FROM categories WHERE filter_words IS NOT NULL AND filter_words NOT IN ('', '[]')");
  return new Map(rows.map((r) => [r.category_id, parseCategoryIds(r.filter_words)]));
}

function readRecentIds(): string[] {
  try {
    const stored: unknown = JSON.parse(window.localStorage.getItem(RECENT_CHANNELS_KEY) ?? '[]');
    if (!Array.isArray(stored)) return [];
    return stored.map((entry) => (entry as { streamId?: unknown })?.streamId).filter((id): id is string => typeof id === 'string');
  } catch {
    return [];
  }
}

interface Built {
  channels: ChannelRow[];
  explicit: boolean;
}

async function build(key: string, options: ChannelListOptions): Promise<Built> {
  const sources = options.enabledSources;
  const inSources = (c: ChannelRow) => sources === null || sources.has(String(c.source_id));
  if (key === '') {
    if (sources !== null && sources.size === 0) return { channels: [], explicit: false };
    return { channels: await channelsWhere(OF_SOURCES, { sources: sourcesParam(sources) }), explicit: false };
  }
  if (key === WATCHLIST_KEY) return { channels: [], explicit: true };
  if (key === RECENT_KEY) {
    const recent = (await channelsByIds(readRecentIds())).filter(inSources);
    return { channels: applyCategoryFilterWords(recent, await categoryWords()), explicit: true };
  }
  if (key === FAVORITES_KEY) {
    if (sources !== null && sources.size === 0) return { channels: [], explicit: true };
    const favourites = applyCategoryFilterWords(
      await channelsWhere(`${FAVORITE} AND ${OF_SOURCES}`, { sources: sourcesParam(sources) }),
      await categoryWords(),
    );
    return { channels: favourites.sort(options.alwaysSortFavoritesAlphabetically ? byDisplayName : byFavoriteOrder), explicit: true };
  }
  if (key.startsWith(FAVORITES_OF_SOURCE_PREFIX)) {
    const sourceId = key.slice(FAVORITES_OF_SOURCE_PREFIX.length);
    const favourites = applyCategoryFilterWords(
      await channelsWhere(`${FAVORITE} AND c.source_id = $source`, { source: sourceId }),
      await categoryWords(),
    );
    if (options.alwaysSortFavoritesAlphabetically) return { channels: favourites.sort(byDisplayName), explicit: true };
    const saved = await getFavoriteSourceOrder(sourceId);
    return { channels: saved.length > 0 ? orderBySavedIds(favourites, saved) : favourites.sort(byFavoriteOrder), explicit: true };
  }
  if (key.startsWith(PLAYLIST_LINK_PREFIX)) {
    const linkText = key.slice(PLAYLIST_LINK_PREFIX.length);
    if (!/^\d+$/.test(linkText)) return { channels: [], explicit: false };
    const [link] = await db.query<{ id: number; playlist_id: string; source_id: string; category_id: string }>(
      'SELECT id, playlist_id, source_id, category_id FROM playlist_category_links WHERE id = $1', [Number(linkText)]);
    if (link === undefined) return { channels: [], explicit: false };
    const members = await channelsOfCategory(link.category_id, link.source_id);
    let added = await individualIds(link.playlist_id, `link:${link.id}`);
    if (added.length === 0) added = await individualIds(link.source_id, link.category_id);
    if (added.length === 0) return { channels: members, explicit: false };
    return { channels: additionsFirst(await channelsByIds(added), members), explicit: true };
  }
  if (key.startsWith(INDIVIDUAL_PREFIX)) {
    return { channels: await channelsByIds(await individualIds(key.slice(INDIVIDUAL_PREFIX.length))), explicit: true };
  }
  if (key.startsWith(ALL_OF_PLAYLIST_PREFIX)) {
    const playlistId = key.slice(ALL_OF_PLAYLIST_PREFIX.length);
    const links = await db.query<{ source_id: string; category_id: string }>(
      'SELECT source_id, category_id FROM playlist_category_links WHERE playlist_id = $1 ORDER BY id', [playlistId]);
    const seen = new Set<string>();
    const out: ChannelRow[] = [];
    const take = (channels: readonly ChannelRow[]) => {
      for (const c of channels) if (!seen.has(c.stream_id)) { seen.add(c.stream_id); out.push(c); }
    };
    for (const link of links) take(await channelsOfCategory(link.category_id, link.source_id));
    take(await channelsByIds(await individualIds(playlistId)));
    return { channels: out, explicit: false };
  }
  if (key.startsWith(ALL_OF_SOURCE_PREFIX)) {
    const sourceId = key.slice(ALL_OF_SOURCE_PREFIX.length);
    return { channels: await channelsWhere(`c.source_id = $source AND ${NOT_DISABLED}`, { source: sourceId }), explicit: false };
  }
  const [group] = await db.query<{ group_id: string }>('SELECT group_id FROM custom_groups WHERE group_id = $1', [key]);
  if (group !== undefined) {
    const members = await db.query<{ stream_id: string }>(
      'SELECT stream_id FROM custom_group_channels WHERE group_id = $1 ORDER BY display_order, id', [key]);
    return { channels: (await channelsByIds(members.map((m) => m.stream_id))).filter(inSources), explicit: true };
  }
  const [category] = await db.query<{ source_id: string }>('SELECT source_id FROM categories WHERE category_id = $1', [key]);
  if (category === undefined) return { channels: [], explicit: false };
  const members = await channelsOfCategory(key, null, sources);
  const added = await individualIds(category.source_id, key);
  if (added.length === 0) return { channels: members, explicit: false };
  return { channels: additionsFirst(await channelsByIds(added), members), explicit: true };
}

/** The channels listed under a category key, in the order the list shows them. */
export async function loadChannelList(key: string | null | undefined, mode: ChannelSortMode, options: ChannelListOptions): Promise<ChannelRow[]> {
  const listKey = key ?? '';
  const built = await build(listKey, options);
  let channels = built.channels.filter(isEnabled);
  if (listKey !== '' && !listKey.startsWith('__')) {
    const [row] = await db.query<{ filter_words: unknown }>('SELECT filter_words FROM categories WHERE category_id = $1', [listKey]);
    const words = parseCategoryIds(row?.filter_words).map((w) => w.trim()).filter((w) => w !== '');
    if (words.length > 0) channels = channels.map((c) => applyFilterWords(c, words));
  }
  channels = await mergeLogoOverrides(channels, options.preferEpgLogos ?? false);
  return built.explicit ? channels : sortChannels(channels, mode);
}

/**
 * The channels of a category for the logo editor: a linked category ("link:"
 * and a link id) as its playlist shows it; a plain one with its source's
 * enabled channels, or every channel filed under it when no source is named;
 * the individually added channels first in both.
 */
export async function categoryChannelsForLogos(categoryId: string, sourceId: string | null): Promise<ChannelRow[]> {
  if (categoryId.startsWith('link:')) {
    const built = await build(`${PLAYLIST_LINK_PREFIX}${categoryId.slice('link:'.length)}`, { enabledSources: null });
    return built.channels;
  }
  const members = sourceId === null
    ? await channelsWhere(IN_CATEGORY, { category: categoryId })
    : await channelsOfCategory(categoryId, sourceId);
  const added = await individualIds(sourceId ?? '', categoryId);
  return additionsFirst(await channelsByIds(added), members);
}
