// The group list's order and filter: the chosen sort survives restarts in
// local storage, ties always fall back to the name so the list never jumps.
import { readStoredText, writeStoredText } from '../common/storage';
import type { FailoverGroupSummary, FailoverMemberView } from './groups';
import { isFailoverGroupEmpty } from './groups';

export type GroupSortMode = 'name' | 'created' | 'channels';
export interface GroupSort {
  mode: GroupSortMode;
  dir: 'asc' | 'desc';
}

export const GROUP_SORT_KEY = 'zelmo_failover_group_sort';
export const GROUP_SORT_MODES: readonly GroupSortMode[] = ['name', 'created', 'channels'];
const DEFAULT_DIRECTION: Readonly<Record<GroupSortMode, GroupSort['dir']>> = { name: 'asc', created: 'desc', channels: 'desc' };
const DEFAULT_SORT: GroupSort = { mode: 'name', dir: 'asc' };

export function readGroupSort(): GroupSort {
  try {
    const stored = JSON.parse(readStoredText(GROUP_SORT_KEY) ?? 'null') as Partial<GroupSort> | null;
    if (stored !== null && GROUP_SORT_MODES.includes(stored.mode as GroupSortMode) && (stored.dir === 'asc' || stored.dir === 'desc')) {
      return { mode: stored.mode as GroupSortMode, dir: stored.dir };
    }
  } catch {
    // A damaged preference falls back to the default order.
  }
  return DEFAULT_SORT;
}

/** The active chip reverses; another chip starts with its own direction. The choice is stored. */
export function chooseGroupSort(current: GroupSort, mode: GroupSortMode): GroupSort {
  const next: GroupSort = current.mode === mode ? { mode, dir: current.dir === 'asc' ? 'desc' : 'asc' } : { mode, dir: DEFAULT_DIRECTION[mode] };
  writeStoredText(GROUP_SORT_KEY, JSON.stringify(next));
  return next;
}

const names = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export function sortGroups(groups: readonly FailoverGroupSummary[], sort: GroupSort): FailoverGroupSummary[] {
  const sign = sort.dir === 'asc' ? 1 : -1;
  const key = (group: FailoverGroupSummary) => (sort.mode === 'created' ? Number(group.created_at ?? 0) || 0 : group.memberCount);
  return [...groups].sort((a, b) => {
    const primary = sort.mode === 'name' ? sign * names.compare(a.name, b.name) : sign * (key(a) - key(b));
    return primary || names.compare(a.name, b.name);
  });
}

/** Groups whose name, or the name of one of their loaded members, holds the text. */
export function filterGroups(
  groups: readonly FailoverGroupSummary[],
  text: string,
  loaded: ReadonlyMap<string, readonly FailoverMemberView[]>,
): FailoverGroupSummary[] {
  const needle = text.trim().toLowerCase();
  if (needle === '') return [...groups];
  return groups.filter((group) =>
    group.name.toLowerCase().includes(needle) || (loaded.get(group.group_id) ?? []).some((member) => member.name.toLowerCase().includes(needle)));
}

/** The groups "Delete Empty" removes: those without a single member row. */
export const emptyGroupIds = (groups: readonly FailoverGroupSummary[]): string[] =>
  groups.filter((group) => isFailoverGroupEmpty(group)).map((group) => group.group_id);
