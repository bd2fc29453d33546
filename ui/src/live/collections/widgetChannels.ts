// The channels the shell's widgets list: the favourites as the widget orders
// them, and a pinned custom group's channels.
import { db } from '../../data/database';
import { enabledSourceIds } from '../channelLibrary';
import { categoryWords } from '../channelLists';
import { applyCategoryFilterWords, byDisplayName, type ChannelRow } from '../channelOrder';
import { loadCustomGroupMembers } from './customGroups';

const present = (value: unknown) => value !== null && value !== undefined;

/**
 * Every favourite of the library, whatever its source's state, with the
 * category filter words applied: by display name, or (unless alphabetical
 * is asked for) those with a favourite position first in that order.
 */
export async function loadFavoriteWidgetChannels(alphabetical: boolean): Promise<ChannelRow[]> {
  const rows = await db.query('SELECT c.* FROM channels c WHERE c.is_favorite = 1 OR c.is_favorite = true');
  const channels = applyCategoryFilterWords(db.channels.normalize(rows) as ChannelRow[], await categoryWords());
  return channels.sort((a, b) => {
    if (!alphabetical) {
      if (present(a.fav_order) && present(b.fav_order) && a.fav_order !== b.fav_order) return Number(a.fav_order) - Number(b.fav_order);
      if (present(a.fav_order) !== present(b.fav_order)) return present(a.fav_order) ? -1 : 1;
    }
    return byDisplayName(a, b);
  });
}

/** The group's channels in its order: those gone from the library dropped, only those of enabled sources kept. */
export async function loadCustomGroupWidgetChannels(groupId: string): Promise<ChannelRow[]> {
  const [members, enabled] = await Promise.all([loadCustomGroupMembers(groupId), enabledSourceIds()]);
  const channels = await Promise.all(members.map((member) => db.channels.get(member.streamId) as Promise<ChannelRow | undefined>));
  return channels.filter((channel): channel is ChannelRow => channel !== undefined && enabled.has(String(channel.source_id)));
}
