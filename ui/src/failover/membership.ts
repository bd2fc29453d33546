// A channel belongs to at most one failover group. Adding it to a second one
// is refused with an error that names the group it is in, so the screens can
// say where to remove it first.
import i18next from 'i18next';
import type { SqlConnection } from '../bridge/sql';
import { placeholders } from '../data/sqlText';

export const ALREADY_IN_GROUP = 'ALREADY_IN_GROUP';

const ENGLISH = 'Channel is already in failover group "{{group}}". Remove it first.';

function membershipMessage(group: string): string {
  return i18next.isInitialized
    ? i18next.t('settings:failover.alreadyInGroup', { group })
    : ENGLISH.replace('{{group}}', group);
}

export class FailoverMembershipError extends Error {
  readonly code = ALREADY_IN_GROUP;
  readonly existingGroupId: string;
  readonly existingGroupName: string;
  readonly streamId: string;

  constructor(streamId: string, existingGroupId: string, existingGroupName: string) {
    super(membershipMessage(existingGroupName !== '' ? existingGroupName : existingGroupId));
    this.name = 'FailoverMembershipError';
    this.streamId = streamId;
    this.existingGroupId = existingGroupId;
    this.existingGroupName = existingGroupName;
  }
}

export const isMembershipError = (error: unknown): error is FailoverMembershipError =>
  typeof error === 'object' && error !== null && (error as { code?: unknown }).code === ALREADY_IN_GROUP;

export interface MemberRow {
  id: number;
  group_id: string;
  stream_id: string;
  priority: number;
}

const SQL_VALUES_PER_STATEMENT = 900;

/** The member rows of the given channels (any group). */
export async function membershipsOf(connection: SqlConnection, streamIds: readonly string[]): Promise<MemberRow[]> {
  const rows: MemberRow[] = [];
  for (let at = 0; at < streamIds.length; at += SQL_VALUES_PER_STATEMENT) {
    const part = streamIds.slice(at, at + SQL_VALUES_PER_STATEMENT);
    rows.push(
      ...(await connection.select<MemberRow>(
        `SELECT id, group_id, stream_id, priority FROM failover_group_members WHERE stream_id IN (${placeholders(part.length)})`,
        part,
      )),
    );
  }
  return rows;
}

async function membershipError(connection: SqlConnection, member: MemberRow): Promise<FailoverMembershipError> {
  const [group] = await connection.select<{ name: string | null }>('SELECT name FROM failover_groups WHERE group_id = $1', [member.group_id]);
  return new FailoverMembershipError(member.stream_id, member.group_id, group?.name ?? '');
}

/** Throws the membership error for the first of the channels (in the given order) that sits in another group. */
export async function assertNoneInOtherGroup(connection: SqlConnection, streamIds: readonly string[], allowedGroupId?: string) {
  if (streamIds.length === 0) return;
  const byStream = new Map((await membershipsOf(connection, streamIds)).map((row) => [row.stream_id, row]));
  for (const streamId of streamIds) {
    const member = byStream.get(streamId);
    if (member !== undefined && member.group_id !== allowedGroupId) throw await membershipError(connection, member);
  }
}
