// What playback reads of the channel library: the channel record, a failover
// group's primary, the recent-channels list, and the list a channel steps
// through with next and previous.
import { db } from '../data/database';
import type { Source } from '../common/settings/source';

/** A live channel as the library stores it (the fields playback reads). */
export interface Channel {
  stream_id: string;
  name: string;
  source_id: string;
  direct_url: string;
  alias?: string | null;
  stream_icon?: string | null;
  epg_channel_id?: string | null;
  category_ids?: string[] | string | null;
  channel_num?: number | null;
  xtream_stream_id?: string | null;
  catchup_source?: string | null;
  catchup_type?: string | null;
  catchup_days?: number | null;
  enabled?: unknown;
}

export async function getChannel(streamId: string): Promise<Channel | null> {
  return ((await db.channels.get(streamId)) as Channel | undefined) ?? null;
}

/**
 * The first library channel with exactly this name, one of the preferred
 * source first (a name is not unique across playlists); null when none.
 */
export async function channelNamed(name: string, preferredSource: string | null = null): Promise<Channel | null> {
  const rows =
    preferredSource === null
      ? await db.query<Channel>('SELECT * FROM channels WHERE name = $1 LIMIT 1', [name])
      : await db.query<Channel>('SELECT * FROM channels WHERE name = $1 ORDER BY source_id = $2 DESC LIMIT 1', [name, preferredSource]);
  return rows[0] ?? null;
}

/** Ids of the sources the user has not switched off. */
export async function enabledSourceIds(): Promise<Set<string>> {
  const sources = ((await window.storage?.getSources())?.data ?? []) as Source[];
  return new Set(sources.filter((source) => source.enabled !== false).map((source) => source.id));
}

/** The priority-0 channel of the channel's failover group, when it exists and its source is enabled. */
export async function getFailoverPrimary(streamId: string): Promise<Channel | null> {
  const rows = await db.query<Channel>(
    `SELECT c.* FROM failover_group_members m
       JOIN failover_group_members p ON p.group_id = m.group_id AND p.priority = 0
       JOIN channels c ON c.stream_id = p.stream_id
     WHERE m.stream_id = $1 ORDER BY p.id LIMIT 1`,
    [streamId],
  );
  const primary = rows[0];
  if (primary === undefined) return null;
  return (await enabledSourceIds()).has(primary.source_id) ? primary : null;
}

export const RECENT_CHANNELS_KEY = 'zelmo_recent_channels';
const RECENT_CHANNELS_KEPT = 10;
export const RECENT_CHANNELS_EVENT = 'zelmo:recent-channels-changed';

/** Puts the channel first in the recent-channels list (10 kept) and tells the list's readers. */
export function addToRecentChannels(channel: Pick<Channel, 'stream_id' | 'name'>): void {
  try {
    const stored: unknown = JSON.parse(window.localStorage.getItem(RECENT_CHANNELS_KEY) ?? '[]');
    const earlier = Array.isArray(stored) ? stored.filter((entry) => entry?.streamId !== channel.stream_id) : [];
    const next = [{ streamId: channel.stream_id, timestamp: Date.now(), channelName: channel.name }, ...earlier];
    window.localStorage.setItem(RECENT_CHANNELS_KEY, JSON.stringify(next.slice(0, RECENT_CHANNELS_KEPT)));
    window.dispatchEvent(new CustomEvent(RECENT_CHANNELS_EVENT));
  } catch {
    // The list is a convenience; playback goes on without it.
  }
}

const NOT_DISABLED = "(enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";
const LIST_ORDER = 'ORDER BY COALESCE(channel_num, 0), COALESCE(NULLIF(alias, \'\'), name) COLLATE NOCASE';

function categoriesOf(channel: Channel): string[] {
  const value = channel.category_ids;
  if (Array.isArray(value)) return value.map(String);
  if (typeof value !== 'string' || value === '') return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return [];
  }
}

/**
 * The list a channel steps through: the shown list when it holds the channel,
 * else the channel's first category (which the caller then selects), else
 * all channels of its source that are not disabled.
 */
export async function stepList(
  channel: Channel,
  shown: readonly Channel[] | null,
): Promise<{ channels: Channel[]; categoryId: string | null }> {
  if (shown !== null && shown.some((c) => c.stream_id === channel.stream_id)) return { channels: [...shown], categoryId: null };
  const first = categoriesOf(channel)[0];
  if (first !== undefined) {
    const inCategory = await db.query<Channel>(
      `SELECT * FROM channels WHERE source_id = $1 AND EXISTS (SELECT 1 FROM json_each(category_ids) WHERE value = $2)
         AND ${NOT_DISABLED} ${LIST_ORDER}`,
      [channel.source_id, first],
    );
    if (inCategory.some((c) => c.stream_id === channel.stream_id)) return { channels: inCategory, categoryId: first };
  }
  const all = await db.query<Channel>(`SELECT * FROM channels WHERE source_id = $1 AND ${NOT_DISABLED} ${LIST_ORDER}`, [
    channel.source_id,
  ]);
  return { channels: all, categoryId: null };
}

/** The channel before or after the given one, wrapping at both ends; null when it is not in the list. */
export function neighbourChannel(list: readonly Channel[], streamId: string, direction: 1 | -1): Channel | null {
  const at = list.findIndex((c) => c.stream_id === streamId);
  if (at < 0 || list.length === 0) return null;
  return list[(at + direction + list.length) % list.length];
}
