// Failover groups: user-made sets of equivalent live channels in a fixed
// order, priority 0 the primary. Every write that takes more than one
// statement runs as one transaction, so a failure part-way leaves the groups
// as they were; the change is announced once it is committed.
import type { SqlConnection } from '../bridge/sql';
import { db } from '../data/database';
import { failoverPriorityUpdates, updateFailoverMembersBatch } from '../data/operations';
import { chunks, placeholders } from '../data/sqlText';
import { type Channel, enabledSourceIds } from '../live';
import { assertNoneInOtherGroup, FailoverMembershipError, membershipsOf, type MemberRow } from './membership';

export interface FailoverGroup {
  group_id: string;
  name: string;
  created_at: number;
}

export interface FailoverGroupSummary extends FailoverGroup {
  /** Members that can show: whose channel is unknown, has no source, or has an enabled source. */
  memberCount: number;
  /** Every member row. */
  rawMemberCount: number;
}

export interface FailoverMemberView {
  stream_id: string;
  priority: number;
  name: string;
  stream_icon: string | null;
  source_id: string;
  category_ids: Channel['category_ids'];
}

const GROUPS = 'failover_groups';
const MEMBERS = 'failover_group_members';
const DELETE_IDS_PER_STATEMENT = 500;

const announce = (table: string, type: 'add' | 'update' | 'delete') => db.events.notify(table, type);

async function groupMembers(connection: SqlConnection, groupId: string): Promise<MemberRow[]> {
  return connection.select<MemberRow>(
    `SELECT id, group_id, stream_id, priority FROM ${MEMBERS} WHERE group_id = $1 ORDER BY priority, id`,
    [groupId],
  );
}

const groupMembersNow = async (groupId: string) => groupMembers(await db.connection(), groupId);

/** The next free priority of the group: one above the highest, 0 when empty. */
async function nextPriority(connection: SqlConnection, groupId: string): Promise<number> {
  const [row] = await connection.select<{ top: number | null }>(`SELECT MAX(priority) AS top FROM ${MEMBERS} WHERE group_id = $1`, [groupId]);
  return row?.top === null || row?.top === undefined ? 0 : Number(row.top) + 1;
}

async function insertMembers(connection: SqlConnection, rows: readonly { group_id: string; stream_id: string; priority: number }[]) {
  for (const part of chunks(rows, 300)) {
    await connection.execute(
      `INSERT INTO ${MEMBERS} (group_id, stream_id, priority) VALUES ${part.map((_, i) => `(${placeholders(3, i * 3 + 1)})`).join(', ')}`,
      part.flatMap((row) => [row.group_id, row.stream_id, row.priority]),
    );
  }
}

async function runUpdates(connection: SqlConnection, items: readonly { id: number; priority: number }[]) {
  for (const statement of failoverPriorityUpdates(items)) await connection.execute(statement.sql, statement.params);
}

/** Closes the gaps in the group's priorities (0, 1, 2 … in their order); answers whether anything changed. */
async function renumberGroup(connection: SqlConnection, groupId: string): Promise<boolean> {
  const changed = (await groupMembers(connection, groupId))
    .map((member, position) => ({ id: member.id, priority: position, before: member.priority }))
    .filter((item) => item.before !== item.priority);
  await runUpdates(connection, changed);
  return changed.length > 0;
}

async function removeMember(connection: SqlConnection, streamId: string): Promise<boolean> {
  const [member] = await membershipsOf(connection, [streamId]);
  if (member === undefined || member.id === null || member.id === undefined) return false;
  await connection.execute(`DELETE FROM ${MEMBERS} WHERE id = $1`, [member.id]);
  await renumberGroup(connection, member.group_id);
  return true;
}

async function addMember(connection: SqlConnection, groupId: string, streamId: string): Promise<boolean> {
  const [member] = await membershipsOf(connection, [streamId]);
  if (member !== undefined && member.group_id === groupId) return false;
  await assertNoneInOtherGroup(connection, [streamId], groupId);
  await insertMembers(connection, [{ group_id: groupId, stream_id: streamId, priority: await nextPriority(connection, groupId) }]);
  return true;
}

export async function createFailoverGroup(name: string): Promise<string> {
  const groupId = crypto.randomUUID();
  await db.failoverGroups.put({ group_id: groupId, name, created_at: Date.now() });
  return groupId;
}

export async function renameFailoverGroup(groupId: string, name: string): Promise<void> {
  await db.failoverGroups.update(groupId, { name });
}

/** Appends the channel to the group; refused when it is in another group, nothing when already in this one. */
export async function addFailoverMember(groupId: string, streamId: string): Promise<void> {
  if (await db.transaction((connection) => addMember(connection, groupId, streamId))) announce(MEMBERS, 'add');
}

/** Appends every channel not yet a member, after the check that none sits in another group. */
export async function addFailoverMembers(groupId: string, streamIds: readonly string[]): Promise<void> {
  const added = await db.transaction(async (connection) => {
    await assertNoneInOtherGroup(connection, streamIds, groupId);
    const present = new Set((await groupMembers(connection, groupId)).map((m) => m.stream_id));
    let priority = await nextPriority(connection, groupId);
    const rows = [...new Set(streamIds)].filter((id) => !present.has(id)).map((stream_id) => ({ group_id: groupId, stream_id, priority: priority++ }));
    await insertMembers(connection, rows);
    return rows.length;
  });
  if (added > 0) announce(MEMBERS, 'add');
}

/** Takes the channel out of its group and appends it to the given one, as one step. */
export async function moveFailoverMember(groupId: string, streamId: string): Promise<void> {
  await db.transaction(async (connection) => {
    await removeMember(connection, streamId);
    await addMember(connection, groupId, streamId);
  });
  announce(MEMBERS, 'update');
}

/** Deletes the channel's membership and closes the priority gap it leaves. */
export async function removeFailoverMember(streamId: string): Promise<void> {
  if (await db.transaction((connection) => removeMember(connection, streamId))) announce(MEMBERS, 'delete');
}

/** Gives each listed member its position as priority; members not listed keep theirs. */
export async function reorderFailoverMembers(groupId: string, streamIds: readonly string[]): Promise<void> {
  const byStream = new Map((await groupMembersNow(groupId)).map((m) => [m.stream_id, m]));
  const changes = streamIds.flatMap((streamId, position) => {
    const member = byStream.get(streamId);
    return member !== undefined && member.priority !== position ? [{ id: member.id, priority: position }] : [];
  });
  await updateFailoverMembersBatch(changes);
}

export async function assertNotInOtherFailoverGroup(streamIds: readonly string[], allowedGroupId?: string): Promise<void> {
  await assertNoneInOtherGroup(await db.connection(), streamIds, allowedGroupId);
}

async function deleteGroups(connection: SqlConnection, groupIds: readonly string[]) {
  for (const part of chunks(groupIds, DELETE_IDS_PER_STATEMENT)) {
    await connection.execute(`DELETE FROM ${MEMBERS} WHERE group_id IN (${placeholders(part.length)})`, part);
    await connection.execute(`DELETE FROM ${GROUPS} WHERE group_id IN (${placeholders(part.length)})`, part);
  }
}

const announceDeleted = () => {
  announce(MEMBERS, 'delete');
  announce(GROUPS, 'delete');
};

/** Deletes the group and its members together. */
export async function deleteFailoverGroup(groupId: string): Promise<void> {
  await db.transaction((connection) => deleteGroups(connection, [groupId]));
  announceDeleted();
}

/** Deletes every group and member; answers how many groups there were. */
export async function clearFailoverGroups(): Promise<number> {
  const count = await db.transaction(async (connection) => {
    const [row] = await connection.select<{ n: number }>(`SELECT COUNT(*) AS n FROM ${GROUPS}`);
    await connection.execute(`DELETE FROM ${MEMBERS}`);
    await connection.execute(`DELETE FROM ${GROUPS}`);
    return Number(row?.n ?? 0);
  });
  announceDeleted();
  return count;
}

/** Deletes the given groups with their members, or without ids every group that has no member row at all. */
export async function deleteEmptyFailoverGroups(groupIds?: readonly string[]): Promise<number> {
  const deleted = await db.transaction(async (connection) => {
    const ids =
      groupIds ??
      (await connection.select<{ group_id: string }>(
        `SELECT group_id FROM ${GROUPS} g WHERE NOT EXISTS (SELECT 1 FROM ${MEMBERS} m WHERE m.group_id = g.group_id)`,
      )).map((row) => row.group_id);
    await deleteGroups(connection, ids);
    return ids.length;
  });
  if (deleted > 0) announceDeleted();
  return deleted;
}

export function isFailoverGroupEmpty(group: Partial<Pick<FailoverGroupSummary, 'memberCount' | 'rawMemberCount'>>): boolean {
  return typeof group.rawMemberCount === 'number' ? group.rawMemberCount === 0 : (group.memberCount ?? 0) === 0;
}

/**
 * Creates several groups with their members (priority = position). A channel
 * named twice in the request, or already in a group, refuses the whole call
 * before anything is written.
 */
export async function createFailoverGroupsBulk(groups: readonly { name: string; streamIds: readonly string[] }[]): Promise<string[]> {
  const seen = new Set<string>();
  const now = Date.now();
  const made = groups
    .filter((group) => group.streamIds.length > 0)
    .map((group) => {
      for (const streamId of group.streamIds) {
        if (seen.has(streamId)) throw new FailoverMembershipError(streamId, '', group.name);
        seen.add(streamId);
      }
      return { group_id: crypto.randomUUID(), name: group.name, created_at: now, streamIds: group.streamIds };
    });
  if (made.length === 0) return [];
  await db.transaction(async (connection) => {
    await assertNoneInOtherGroup(connection, [...seen]);
    for (const part of chunks(made, 300)) {
      await connection.execute(
        `INSERT INTO ${GROUPS} (group_id, name, created_at) VALUES ${part.map((_, i) => `(${placeholders(3, i * 3 + 1)})`).join(', ')}`,
        part.flatMap((group) => [group.group_id, group.name, group.created_at]),
      );
    }
    await insertMembers(
      connection,
      made.flatMap((group) => group.streamIds.map((stream_id, priority) => ({ group_id: group.group_id, stream_id, priority }))),
    );
  });
  announce(GROUPS, 'add');
  announce(MEMBERS, 'add');
  return made.map((group) => group.group_id);
}

/** The channel rows of the given streams, by stream id. */
export async function channelRowsOf(streamIds: readonly string[]): Promise<Map<string, Channel>> {
  const rows: Channel[] = [];
  for (const part of chunks([...new Set(streamIds)], 900)) rows.push(...((await db.channels.where('stream_id').anyOf(part).toArray()) as unknown as Channel[]));
  return new Map(rows.map((row) => [row.stream_id, row]));
}

/** The group's members in priority order with their channel data; members whose channel is gone, unnamed or off are left out. */
export async function getFailoverGroupMembers(groupId: string): Promise<FailoverMemberView[]> {
  const members = await groupMembersNow(groupId);
  if (members.length === 0) return [];
  const [channels, enabled] = await Promise.all([channelRowsOf(members.map((m) => m.stream_id)), enabledSourceIds()]);
  return members.flatMap((member) => {
    const channel = channels.get(member.stream_id);
    if (channel === undefined || !channel.name || !enabled.has(channel.source_id)) return [];
    return [{
      stream_id: member.stream_id,
      priority: member.priority,
      name: channel.name,
      stream_icon: channel.stream_icon ?? null,
      source_id: channel.source_id,
      category_ids: channel.category_ids,
    }];
  });
}

export async function listFailoverGroups(): Promise<FailoverGroupSummary[]> {
  const [groups, members] = await Promise.all([
    db.failoverGroups.toArray() as unknown as Promise<FailoverGroup[]>,
    db.failoverGroupMembers.toArray() as unknown as Promise<MemberRow[]>,
  ]);
  if (members.length === 0) return groups.map((group) => ({ ...group, memberCount: 0, rawMemberCount: 0 }));
  const [channels, enabled] = await Promise.all([channelRowsOf(members.map((m) => m.stream_id)), enabledSourceIds()]);
  const raw = new Map<string, number>();
  const visible = new Map<string, number>();
  for (const member of members) {
    raw.set(member.group_id, (raw.get(member.group_id) ?? 0) + 1);
    const channel = channels.get(member.stream_id);
    if (channel === undefined || !channel.source_id || enabled.has(channel.source_id)) {
      visible.set(member.group_id, (visible.get(member.group_id) ?? 0) + 1);
    }
  }
  return groups.map((group) => ({ ...group, memberCount: visible.get(group.group_id) ?? 0, rawMemberCount: raw.get(group.group_id) ?? 0 }));
}

/** The group membership of the channel, or undefined. */
export async function failoverMembershipOf(streamId: string): Promise<MemberRow | undefined> {
  return (await membershipsOf(await db.connection(), [streamId]))[0];
}

export { groupMembersNow as failoverGroupMemberRows };
