// The reads of the Live TV page outside the category lists: the names the
// guide shows for sources, categories, groups and links, the size of the
// library (the all-channels list is not drawn past 10,000), the grouping of
// found programmes by channel, and the watchlist with its channels.
import { db } from '../data/database';
import { effectiveProgramsSql } from '../data/layout';
import { type ProgramRow, toTimeMs } from '../epg';
import type { WatchlistItem } from '../watchlist';
import { type ChannelRow, parseCategoryIds } from '../live';

const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
const OF_SOURCES = 'c.source_id IN (SELECT value FROM json_each($1))';

/** The names the guide's headers and rows show for ids, read in one go. */
export interface GuideLabels {
  sourceNames: Map<string, string>;
  categoryNames: Map<string, string>;
  categorySources: Map<string, string>;
  groupNames: Map<string, string>;
  /** Link id to its custom name, else its category's name. */
  linkNames: Map<string, string>;
  /** Link id to the playlist or source that holds it. */
  linkOwners: Map<string, string>;
}

/** A table that cannot be read gives no names: the guide then shows the ids. */
export async function loadGuideLabels(): Promise<GuideLabels> {
  const sources = ((await window.storage?.getSources())?.data ?? []) as { id: string; name?: string }[];
  const read = async <T,>(sql: string): Promise<T[]> => {
    try {
      return await db.query<T>(sql);
    } catch {
      return [];
    }
  };
  const categories = await read<{ category_id: string; category_name: string | null; alias: string | null; source_id: string | null }>(
    'SELECT category_id, category_name, alias, source_id FROM categories');
  const groups = await read<{ group_id: string; name: string }>('SELECT group_id, name FROM custom_groups');
  const links = await read<{ id: number; playlist_id: string; category_id: string; custom_name: string | null }>(
    'SELECT id, playlist_id, category_id, custom_name FROM playlist_category_links');
  const categoryNames = new Map(categories.map((c) => [c.category_id, c.alias || c.category_name || c.category_id]));
  return {
    sourceNames: new Map(sources.map((s) => [s.id, s.name || s.id])),
    categoryNames,
    linkNames: new Map(links.map((l) => [String(l.id), l.custom_name || categoryNames.get(l.category_id) || l.category_id])),
    linkOwners: new Map(links.map((l) => [String(l.id), l.playlist_id])),
    categorySources: new Map(categories.filter((c) => c.source_id).map((c) => [c.category_id, c.source_id as string])),
    groupNames: new Map(groups.map((g) => [g.group_id, g.name])),
  };
}
export const NO_GUIDE_LABELS: GuideLabels = { sourceNames: new Map(), categoryNames: new Map(), categorySources: new Map(), groupNames: new Map(), linkNames: new Map(), linkOwners: new Map() };

/**
 * What "Manage Channels" edits for a guide key: a library category with its
 * source, or a linked category (`link:` and its id) with its owner; nothing for
 * the other lists.
 */
export function manageChannelsTarget(key: string | null, labels: GuideLabels, linkPrefix: string): { categoryId: string; name: string; sourceId: string } | null {
  if (key === null || key === '') return null;
  if (key.startsWith(linkPrefix)) {
    const id = key.slice(linkPrefix.length);
    const owner = labels.linkOwners.get(id);
    return owner === undefined ? null : { categoryId: `link:${id}`, name: labels.linkNames.get(id) ?? id, sourceId: owner };
  }
  const source = labels.categorySources.get(key);
  return source === undefined ? null : { categoryId: key, name: labels.categoryNames.get(key) ?? key, sourceId: source };
}

export async function countLibraryChannels(sources: ReadonlySet<string>): Promise<number> {
  const rows = await db.query<{ n: number }>(`SELECT COUNT(*) AS n FROM channels c WHERE ${OF_SOURCES} AND ${NOT_DISABLED}`, [JSON.stringify([...sources])]);
  return Number(rows[0]?.n) || 0;
}

export interface SearchSources {
  sources: ReadonlySet<string>;
  names: ReadonlyMap<string, string>;
  categoryNames: ReadonlyMap<string, string>;
}

function withSource<T extends ChannelRow>(channel: T, from: SearchSources): T {
  const sourceName = from.names.get(channel.source_id ?? '') ?? channel.source_id ?? '';
  const first = parseCategoryIds(channel.category_ids)[0];
  const category = first === undefined ? undefined : from.categoryNames.get(first);
  return { ...channel, source_name: sourceName, source_category_display: `${sourceName} → ${category ?? '—'}` };
}

export interface ProgramResult extends ProgramRow {
  channel_name?: string | null;
}

export interface ChannelWithPrograms {
  channel: ChannelRow;
  programs: ProgramResult[];
}

/**
 * Programme results grouped by channel (each channel read once): channels
 * with a programme on air go to `live`, the others to `upcoming`.
 */
export async function groupProgramResults(results: readonly ProgramResult[], from: SearchSources, withSources: boolean, alphabetical: boolean, now = Date.now()) {
  const byStream = new Map<string, ProgramResult[]>();
  for (const program of results) {
    if (toTimeMs(program.end) <= now) continue;
    const list = byStream.get(program.stream_id) ?? [];
    list.push(program);
    byStream.set(program.stream_id, list);
  }
  const ids = [...byStream.keys()];
  const channels = ids.length === 0 ? [] : (db.channels.normalize(await db.query(
    'SELECT c.* FROM json_each($1) AS i JOIN channels c ON c.stream_id = i.value ORDER BY i.key', [JSON.stringify(ids)])) as ChannelRow[]);
  const live: ChannelWithPrograms[] = [];
  const upcoming: ChannelWithPrograms[] = [];
  for (const channel of channels) {
    const programs = byStream.get(channel.stream_id) ?? [];
    const entry = { channel: withSources ? withSource(channel, from) : channel, programs };
    if (programs.some((p) => toTimeMs(p.start) <= now && now < toTimeMs(p.end))) live.push(entry);
    else upcoming.push(entry);
  }
  if (alphabetical) {
    const key = (e: ChannelWithPrograms) => (e.channel.alias || e.channel.name || '').toString();
    const compare = (a: ChannelWithPrograms, b: ChannelWithPrograms) => key(a).localeCompare(key(b), undefined, { sensitivity: 'base' });
    live.sort(compare);
    upcoming.sort(compare);
  }
  return { live, upcoming };
}

export interface WatchlistEntry {
  item: WatchlistItem;
  channel: ChannelRow;
  program: ProgramRow;
}

// The id list applied in each part of the guide's view, so that SQLite 3.40 reads
// the programmes by their key instead of every row.
const WATCHED_PROGRAMS_SQL = effectiveProgramsSql((table) => `${table}.id IN (SELECT value FROM json_each($1))`);

/** Watched programmes not yet ended whose channel still exists: on air now, then upcoming, each by start. */
export async function loadWatchlist(now = Date.now()): Promise<{ live: WatchlistEntry[]; upcoming: WatchlistEntry[] }> {
  const items = await db.query<WatchlistItem>('SELECT * FROM watchlist ORDER BY start_time');
  const open = items.filter((i) => Number(i.end_time) > now);
  const ids = [...new Set(open.map((i) => i.channel_id))];
  const channels = ids.length === 0 ? [] : (db.channels.normalize(await db.query(
    'SELECT c.* FROM json_each($1) AS i JOIN channels c ON c.stream_id = i.value', [JSON.stringify(ids)])) as ChannelRow[]);
  const byId = new Map(channels.map((c) => [c.stream_id, c]));
  const programIds = open.map((i) => i.program_id).filter((id): id is string => typeof id === 'string' && id !== '');
  const programs = programIds.length === 0 ? [] : await db.query<ProgramRow>(
    WATCHED_PROGRAMS_SQL, [JSON.stringify(programIds)]);
  const programById = new Map(programs.map((p) => [p.id, p]));
  const live: WatchlistEntry[] = [];
  const upcoming: WatchlistEntry[] = [];
  for (const item of open) {
    const channel = byId.get(item.channel_id);
    if (channel === undefined) continue;
    const program = (item.program_id ? programById.get(item.program_id) : undefined) ?? {
      id: String(item.program_id ?? item.id),
      stream_id: item.channel_id,
      title: item.program_title ?? null,
      subtitle: null,
      description: item.description ?? null,
      start: new Date(Number(item.start_time)).toISOString(),
      end: new Date(Number(item.end_time)).toISOString(),
      raw_start: null,
      source_id: item.source_id ?? null,
      is_custom: 0,
    };
    (Number(item.start_time) <= now ? live : upcoming).push({ item, channel, program });
  }
  return { live, upcoming };
}
