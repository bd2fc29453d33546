// The user's custom groups: a named, ordered set of channels from any source.
// Every operation that reads before it writes, or writes more than one
// statement, runs as one transaction: a failure leaves the group as it was.
import type { SqlConnection } from '../../bridge/sql';
import { db } from '../../data/database';
import { buildBatchUpdates } from '../../data/operations';

const GROUPS = 'custom_groups';
const MEMBERS = 'custom_group_channels';
const IDS_PER_ORDER_STATEMENT = 300;

function write<T>(tables: readonly string[], fn: (connection: SqlConnection) => Promise<T>): Promise<T> {
  return db.transaction(fn).then((result) => {
    for (const table of tables) db.events.notify(table, 'update');
    return result;
  });
}

export interface CustomGroup {
  group_id: string;
  name: string;
  display_order: number | null;
  created_at: number | null;
}

export function listCustomGroups(): Promise<CustomGroup[]> {
  return db.query<CustomGroup>('SELECT group_id, name, display_order, created_at FROM custom_groups ORDER BY display_order, rowid');
}

export async function createCustomGroup(name: string): Promise<string> {
  const id = crypto.randomUUID();
  await write([GROUPS], async (c) => {
    const [row] = await c.select<{ n: number }>('SELECT COUNT(*) AS n FROM custom_groups');
    await c.execute('INSERT INTO custom_groups (group_id, name, display_order, created_at) VALUES ($1, $2, $3, $4)', [id, name, row.n, Date.now()]);
  });
  return id;
}

export function renameCustomGroup(groupId: string, name: string): Promise<void> {
  return write([GROUPS], async (c) => {
    await c.execute('UPDATE custom_groups SET name = $1 WHERE group_id = $2', [name, groupId]);
  });
}

/** Deletes the members, then the group, together. */
export function deleteCustomGroup(groupId: string): Promise<void> {
  return write([MEMBERS, GROUPS], async (c) => {
    await c.execute('DELETE FROM custom_group_channels WHERE group_id = $1', [groupId]);
    await c.execute('DELETE FROM custom_groups WHERE group_id = $1', [groupId]);
  });
}

/**
 * Appends the channels the group does not hold yet, in the given order (a
 * repeated id once), numbered on from the highest order in the group.
 */
export function addChannelsToCustomGroup(groupId: string, streamIds: readonly string[]): Promise<void> {
  if (streamIds.length === 0) return Promise.resolve();
  return write([MEMBERS], async (c) => {
    const [top] = await c.select<{ top: number | null }>(
      'SELECT MAX(display_order) AS top FROM custom_group_channels WHERE group_id = $1 AND display_order IS NOT NULL', [groupId]);
    const start = top?.top === null || top?.top === undefined ? 0 : top.top + 1;
    await c.execute(
      `INSERT INTO custom_group_channels (group_id, stream_id, display_order, added_at)
       SELECT $1, i.value, $2 + ROW_NUMBER() OVER (ORDER BY i.key) - 1, $3
         FROM json_each($4) AS i
        WHERE i.value NOT IN (SELECT stream_id FROM custom_group_channels WHERE group_id = $1)
          AND i.key = (SELECT MIN(d.key) FROM json_each($4) AS d WHERE d.value = i.value)`,
      [groupId, start, Date.now(), JSON.stringify(streamIds)],
    );
  });
}

export function removeChannelsFromCustomGroup(groupId: string, streamIds: readonly string[]): Promise<void> {
  if (streamIds.length === 0) return Promise.resolve();
  return write([MEMBERS], async (c) => {
    await c.execute('DELETE FROM custom_group_channels WHERE group_id = $1 AND stream_id IN (SELECT value FROM json_each($2))',
      [groupId, JSON.stringify(streamIds)]);
  });
}

/** Each listed channel's rows take its position as their order; all statements land together or none. */
export function reorderCustomGroupChannels(groupId: string, streamIds: readonly string[]): Promise<void> {
  return write([MEMBERS], async (c) => {
    const rows = await c.select<{ id: number; stream_id: string }>(
      'SELECT id, stream_id FROM custom_group_channels WHERE group_id = $1 AND stream_id IN (SELECT value FROM json_each($2))',
      [groupId, JSON.stringify(streamIds)]);
    const position = new Map<string, number>();
    streamIds.forEach((id, index) => {
      if (!position.has(id)) position.set(id, index);
    });
    const items = rows.map((row) => ({ id: row.id, displayOrder: position.get(row.stream_id) as number }));
    const statements = buildBatchUpdates(MEMBERS, 'id', items, (i) => i.id, [{ column: 'display_order', value: (i) => i.displayOrder }], IDS_PER_ORDER_STATEMENT);
    for (const statement of statements) await c.execute(statement.sql, statement.params);
  });
}

/** The group's channels in order: the first row of each channel, the rows' order else their position. */
export async function loadCustomGroupMembers(groupId: string): Promise<{ streamId: string; displayOrder: number }[]> {
  const rows = await db.query<{ stream_id: string; display_order: number | null }>(
    'SELECT stream_id, display_order FROM custom_group_channels WHERE group_id = $1 ORDER BY display_order IS NULL, display_order, id', [groupId]);
  const seen = new Set<string>();
  const members: { streamId: string; displayOrder: number }[] = [];
  rows.forEach((row, index) => {
    if (seen.has(row.stream_id)) return;
    seen.add(row.stream_id);
    members.push({ streamId: row.stream_id, displayOrder: row.display_order ?? index });
  });
  return members;
}
