// The user's order of the movie and series column: the sources (one list per
// page type in one prefs row), the categories inside a source
// (`display_order`), and whether the drag hint was dismissed. Failed writes
// are ignored: the column keeps the order it shows until the next start.
import { db } from '../data/database';
import type { VodKind } from './browse';

export const SOURCE_ORDER_KEY = 'vod_sidebar_sources_order';
export const DRAG_HINT_KEY = 'vod_drag_hint_dismissed';

type SourceOrders = Partial<Record<VodKind, string[]>>;

async function readOrders(): Promise<SourceOrders> {
  const row = (await db.prefs.get(SOURCE_ORDER_KEY)) as { value?: string } | undefined;
  try {
    const parsed: unknown = JSON.parse(row?.value ?? '{}');
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as SourceOrders) : {};
  } catch {
    return {};
  }
}

/** The saved source order of a page type; empty when none (or unreadable). */
export async function loadSourceOrder(type: VodKind): Promise<string[]> {
  const list = (await readOrders().catch((): SourceOrders => ({})))[type];
  return Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string') : [];
}

/** Saves the whole source list of one page type; the other type's list stays. */
export async function saveSourceOrder(type: VodKind, ids: readonly string[]): Promise<void> {
  try {
    const orders = await readOrders();
    await db.prefs.put({ key: SOURCE_ORDER_KEY, value: JSON.stringify({ ...orders, [type]: [...ids] }) });
  } catch {
    // The column keeps showing the new order.
  }
}

/** Numbers a source's categories in their new order, in one write. */
export async function saveCategoryOrder(categoryIds: readonly string[]): Promise<void> {
  try {
    await db.transaction(async (connection) => {
      for (const [index, id] of categoryIds.entries()) {
        await connection.execute('UPDATE vodCategories SET display_order = $1 WHERE category_id = $2', [index, id]);
      }
    });
    db.events.notify('vodCategories', 'update');
  } catch {
    // The column re-reads the stored order on its next change.
  }
}

export async function dragHintDismissed(): Promise<boolean> {
  const row = (await db.prefs.get(DRAG_HINT_KEY).catch(() => undefined)) as { value?: string } | undefined;
  return row?.value === '1';
}

export async function dismissDragHint(): Promise<void> {
  await db.prefs.put({ key: DRAG_HINT_KEY, value: '1' }).catch(() => undefined);
}

/** The hotkey as the hint names it. */
export function hotkeyLabel(hotkey: string): string {
  return hotkey === 'Control' ? 'Ctrl' : hotkey === 'Meta' ? 'Win' : hotkey;
}

export { dragAllowed } from '../common/useRowReorder';
