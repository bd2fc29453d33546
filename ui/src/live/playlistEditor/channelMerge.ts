// The order of one category's channels under an owner: the owner's stored
// order (or, for a link the owner never arranged, the order stored for the
// linked category itself) first, then every channel not in it by the natural
// rule. The editor, the export and the managers read a category alike.
import { db } from '../../data/database';
import { channelsByIds } from '../channelLists';
import type { ChannelRow } from '../channelOrder';
import { compareNames, LINK_KEY_PREFIX, ownerIdOf } from '../managers/managerData';

/** The editor's key of a playlist's individual channels: this prefix and the playlist id. */
export const INDIVIDUAL_KEY_PREFIX = 'indiv:';

const present = (value: unknown) => value !== null && value !== undefined && value !== '';

/** Rows having the value first, ascending; 0 when neither or both-equal. */
function byPresent(a: unknown, b: unknown): number {
  if (present(a) && present(b)) return Number(a) - Number(b);
  return present(a) ? -1 : present(b) ? 1 : 0;
}

/** The natural order of channels nobody arranged: stored position, provider position, then name. */
export function naturalChannelOrder(a: ChannelRow, b: ChannelRow): number {
  return byPresent(a.display_order, b.display_order)
    || byPresent(a.provider_order, b.provider_order)
    || (present(a.name) && present(b.name) ? compareNames(String(a.name), String(b.name)) : present(a.name) ? -1 : present(b.name) ? 1 : 0);
}

/** `link:007` and `link:7` name the same link. */
export function normaliseParentKey(parentKey: string): string {
  if (!parentKey.startsWith(LINK_KEY_PREFIX)) return parentKey;
  const id = Number.parseInt(parentKey.slice(LINK_KEY_PREFIX.length), 10);
  return Number.isFinite(id) ? `${LINK_KEY_PREFIX}${id}` : parentKey;
}

/**
 * The given channels with the stored ids placed first in their stored order;
 * stored channels missing from the list are fetched and joined.
 */
export async function orderWithStored(
  channels: readonly ChannelRow[],
  storedIds: readonly string[],
  fetchMissing: (ids: string[]) => Promise<ChannelRow[]> = channelsByIds,
): Promise<ChannelRow[]> {
  if (storedIds.length === 0) return [...channels].sort(naturalChannelOrder);
  const byId = new Map(channels.map((c) => [c.stream_id, c]));
  const missing = storedIds.filter((id) => !byId.has(id));
  if (missing.length > 0) for (const channel of await fetchMissing(missing)) byId.set(channel.stream_id, channel);
  const first: ChannelRow[] = [];
  const taken = new Set<string>();
  for (const id of storedIds) {
    const channel = byId.get(id);
    if (channel === undefined || taken.has(id)) continue;
    taken.add(id);
    first.push(channel);
  }
  return [...first, ...channels.filter((c) => !taken.has(c.stream_id)).sort(naturalChannelOrder)];
}

/** The owner's stored channel ids under one parent key, in stored order. */
export async function storedIdsUnder(ownerId: string, parentKey: string): Promise<string[]> {
  const rows = await db.query<{ stream_id: string }>(
    'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2 ORDER BY display_order, id',
    [ownerId, parentKey]);
  return rows.map((r) => r.stream_id);
}

/** The stored order of a category under an owner, falling back for a link to its linked category's own. */
export async function storedOrderOf(ownerKey: string, parentKey: string): Promise<string[]> {
  const ownerId = ownerIdOf(ownerKey);
  const parent = normaliseParentKey(parentKey);
  const own = await storedIdsUnder(ownerId, parent);
  if (own.length > 0 || !parent.startsWith(LINK_KEY_PREFIX)) return own;
  const [link] = await db.query<{ source_id: string; category_id: string }>(
    'SELECT source_id, category_id FROM playlist_category_links WHERE id = $1', [Number(parent.slice(LINK_KEY_PREFIX.length))]);
  return link === undefined ? [] : storedIdsUnder(link.source_id, link.category_id);
}

/** A category's channels in stored-then-natural order for the owner (an owner id or a `playlist:` id). */
export async function mergeCategoryChannels(ownerKey: string, parentKey: string, channels: readonly ChannelRow[]): Promise<ChannelRow[]> {
  return orderWithStored(channels, await storedOrderOf(ownerKey, parentKey));
}
