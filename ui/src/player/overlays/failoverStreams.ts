// What the failover streams dropdown lists and writes: the current channel's
// group with its usable members in priority order, the channel a chosen
// member plays as, and a new order written in one transaction.
import { db } from '../../data/database';
import { failoverMembershipOf, getFailoverGroupMembers, reorderFailoverMembers, type FailoverMemberView } from '../../failover';
import { getChannel, type Channel } from '../../live';

export interface FailoverStreams {
  groupId: string;
  /** The group's own name; empty when it has none. */
  name: string;
  members: FailoverMemberView[];
}

/** The channel's failover group, or null when it is in none (or the lookup fails). */
export async function failoverStreamsOf(streamId: string): Promise<FailoverStreams | null> {
  try {
    const membership = await failoverMembershipOf(streamId);
    if (membership === undefined) return null;
    const [group, members] = await Promise.all([
      db.failoverGroups.get(membership.group_id) as Promise<{ name?: string | null } | undefined>,
      getFailoverGroupMembers(membership.group_id),
    ]);
    return { groupId: membership.group_id, name: String(group?.name ?? '').trim(), members };
  } catch {
    return null;
  }
}

/** The member's channel row, else a channel made from the member so that it still plays. */
export async function channelOfMember(member: FailoverMemberView): Promise<Channel> {
  const row = await getChannel(member.stream_id).catch(() => null);
  if (row !== null) return row;
  return {
    stream_id: member.stream_id,
    name: member.name,
    source_id: member.source_id,
    stream_icon: member.stream_icon,
    epg_channel_id: '',
    category_ids: [],
    direct_url: '',
    stream_type: 'live',
  } as Channel;
}

/** The members with their positions as priorities, as the list shows them at once. */
export function renumbered(members: readonly FailoverMemberView[]): FailoverMemberView[] {
  return members.map((member, priority) => (member.priority === priority ? member : { ...member, priority }));
}

/** Writes the order (all priorities in one transaction). */
export function writeFailoverOrder(groupId: string, members: readonly FailoverMemberView[]): Promise<void> {
  return reorderFailoverMembers(groupId, members.map((m) => m.stream_id));
}

/** Where the list stands: above the trigger when there is room, else below; never past the window's edges. */
export function listPlacement(
  trigger: { top: number; bottom: number; right: number },
  windowSize: { width: number; height: number },
  width = 360,
  gap = 10,
): { left: number; top?: number; bottom?: number } {
  const left = Math.max(8, Math.min(trigger.right - width, windowSize.width - width - 8));
  return trigger.top >= 340 ? { left, bottom: windowSize.height - trigger.top + gap } : { left, top: trigger.bottom + gap };
}
