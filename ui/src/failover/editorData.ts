// What the group editor reads: its members as full channels, the backups
// suggested for its primary, the enabled categories of the channel tree, the
// channels of one category and the name search.
import { db } from '../data/database';
import { type Channel, parseCategoryIds, searchChannels } from '../live';
import { channelRowsOf, getFailoverGroupMembers } from './groups';
import { suggestBackupStreams, type BackupSuggestion } from './smartScan';
import type { NamedSource } from './failoverParts';

export interface EditorMember extends Channel {
  priority: number;
  /** The first category's name, else its id, else "—". */
  categoryName: string;
}

export interface TreeCategory {
  category_id: string;
  source_id: string;
  name: string;
}

const notOff = (column: string) => `(${column} IS NULL OR ${column} != 0)`;
const isOn = (channel: { enabled?: unknown }) => channel.enabled !== false && channel.enabled !== 0;

export async function loadEditorMembers(groupId: string): Promise<EditorMember[]> {
  const members = await getFailoverGroupMembers(groupId);
  const channels = await channelRowsOf(members.map((m) => m.stream_id));
  const firstCategories = members.map((m) => parseCategoryIds(m.category_ids)[0]).filter((id): id is string => id !== undefined);
  const names = new Map(
    firstCategories.length === 0 ? [] : (await db.categories.where('category_id').anyOf([...new Set(firstCategories)]).toArray() as unknown as { category_id: string; category_name?: string; alias?: string }[])
      .map((row) => [row.category_id, row.alias || row.category_name || row.category_id]),
  );
  return members.map((member) => {
    const first = parseCategoryIds(member.category_ids)[0];
    const channel = channels.get(member.stream_id) ?? ({ stream_id: member.stream_id, name: member.name, source_id: member.source_id, direct_url: '' } as Channel);
    return { ...channel, priority: member.priority, categoryName: first === undefined ? '—' : names.get(first) ?? first };
  });
}

/** Backups for the group's first channel that are not in the group already; a failed read suggests nothing. */
export async function editorSuggestions(first: Channel, memberIds: readonly string[]): Promise<BackupSuggestion[]> {
  const members = new Set(memberIds);
  return (await suggestBackupStreams(first)).filter((suggestion) => !members.has(suggestion.channel.stream_id));
}

/** The enabled categories of the given sources, in their stored order. */
export async function loadTreeCategories(sourceIds: readonly string[]): Promise<TreeCategory[]> {
  if (sourceIds.length === 0) return [];
  const rows = await db.query<{ category_id: string; source_id: string; category_name: string | null; alias: string | null }>(
    `SELECT category_id, source_id, category_name, alias FROM categories
      WHERE ${notOff('enabled')} AND source_id IN (SELECT value FROM json_each($1))
      ORDER BY display_order, category_name COLLATE NOCASE`,
    [JSON.stringify(sourceIds)],
  );
  return rows.map((row) => ({ category_id: row.category_id, source_id: row.source_id, name: row.alias || row.category_name || row.category_id }));
}

/** The source's channels listed in the category that are not switched off. */
export async function loadCategoryChannels(sourceId: string, categoryId: string): Promise<Channel[]> {
  const rows = await db.query<Channel & { enabled?: unknown }>(
    `SELECT c.* FROM channels c WHERE c.source_id = $1 AND ${notOff('c.enabled')}
       AND EXISTS (SELECT 1 FROM json_each(c.category_ids) cat WHERE cat.value = $2)
     ORDER BY c.provider_order, c.name COLLATE NOCASE`,
    [sourceId, categoryId],
  );
  return rows.filter(isOn);
}

/** Channels of the enabled sources whose name holds every word, without those switched off or in no enabled category. */
export async function searchEditorChannels(query: string, sources: readonly NamedSource[], limit: number): Promise<Channel[]> {
  const found = await searchChannels({ query, sources, limit }) as unknown as (Channel & { enabled?: unknown })[];
  const enabled = new Set((await loadTreeCategories(sources.map((s) => s.id))).map((c) => c.category_id));
  return found.filter((channel) => {
    if (!isOn(channel)) return false;
    const ids = parseCategoryIds(channel.category_ids);
    return ids.length === 0 || ids.some((id) => enabled.has(id));
  });
}
