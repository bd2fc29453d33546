// The VOD categories of one source as the manager edits them: which are
// switched on and in what order, per kind. Every edit works on a copy; the
// whole source is written back at once when the manager closes.
import { db } from '../data/database';
import { sortCategories, type VodCategory, type VodKind } from './browse';

export interface ManagedCategory {
  category_id: string;
  name: string;
  type: VodKind;
  enabled: boolean;
  display_order: number | null;
}

export type ManagedLists = Record<VodKind, ManagedCategory[]>;

/** The source's movie and series categories in the sidebar's order; a category never switched is on. */
export async function loadManagedCategories(sourceId: string): Promise<ManagedLists> {
  const rows = await db.query<VodCategory>('SELECT * FROM vodCategories WHERE source_id = $1', [sourceId]);
  const lists: ManagedLists = { movie: [], series: [] };
  for (const row of sortCategories(rows)) {
    if (row.type !== 'movie' && row.type !== 'series') continue;
    lists[row.type].push({
      category_id: row.category_id,
      name: row.name ?? '',
      type: row.type,
      enabled: row.enabled !== 0,
      display_order: row.display_order ?? null,
    });
  }
  return lists;
}

/** The rows a filter leaves: switched-on rows only when hiding the others, and names containing the search. */
export function visibleCategories(
  rows: readonly ManagedCategory[],
  filter: { hideUnselected: boolean; search: string },
): ManagedCategory[] {
  const needle = filter.search.trim().toLowerCase();
  return rows.filter((row) => (!filter.hideUnselected || row.enabled) && row.name.toLowerCase().includes(needle));
}

/** Switches the given rows on or off; the others keep their state. */
export function setEnabled(rows: readonly ManagedCategory[], ids: ReadonlySet<string>, enabled: boolean): ManagedCategory[] {
  return rows.map((row) => (ids.has(row.category_id) ? { ...row, enabled } : row));
}

/** The rows renumbered in their new order, so the order the user sees is the one stored. */
function renumbered(rows: readonly ManagedCategory[]): ManagedCategory[] {
  return rows.map((row, index) => ({ ...row, display_order: index }));
}

/** Moves the row at `from` to `to`. */
export function moveCategory(rows: readonly ManagedCategory[], from: number, to: number): ManagedCategory[] {
  if (from === to || from < 0 || from >= rows.length || to < 0 || to >= rows.length) return [...rows];
  const next = [...rows];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return renumbered(next);
}

/** The chosen rows first, in their present order, then the rest. */
export function moveToTop(rows: readonly ManagedCategory[], ids: ReadonlySet<string>): ManagedCategory[] {
  return renumbered([...rows.filter((r) => ids.has(r.category_id)), ...rows.filter((r) => !ids.has(r.category_id))]);
}

/** The index of the row a pointer at `y` drops onto: the first whose middle is below it, else the last. */
export function dropIndex(middles: readonly number[], y: number): number {
  const index = middles.findIndex((middle) => middle > y);
  return index === -1 ? middles.length - 1 : index;
}

/**
 * Writes every category of the source back, switch and order, as one
 * transaction: a failure leaves the stored state exactly as it was. A row
 * never ordered keeps its place as its order.
 */
export async function saveManagedCategories(lists: ManagedLists): Promise<void> {
  const rows = [...lists.movie, ...lists.series];
  await db.transaction(async (connection) => {
    for (const [kind, list] of Object.entries(lists) as [VodKind, ManagedCategory[]][]) {
      for (const [index, row] of list.entries()) {
        await connection.execute('UPDATE vodCategories SET enabled = $1, display_order = $2 WHERE category_id = $3 AND type = $4', [
          row.enabled ? 1 : 0,
          row.display_order ?? index,
          row.category_id,
          kind,
        ]);
      }
    }
  });
  if (rows.length > 0) db.events.notify('vodCategories', 'update');
}
