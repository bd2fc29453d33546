// The rows of the Trakt catalogue dialog as the settings hold them: which
// catalogues and lists are on, their order, and the patch each change
// writes. One set of keys per view: the addon view's and the Nuvio view's.
import { TRAKT_CATALOGS } from './catalogs';
import type { TraktList } from './types';

export type CatalogView = 'strem' | 'nuvio';

export interface EnabledList {
  id: string;
  name: string;
}

export interface CatalogSettings {
  enabled: Record<string, boolean>;
  order: string[];
  beforeAddon: boolean;
  lists: EnabledList[];
}

export interface CatalogRow {
  key: string;
  label: string;
  /** Null for a list, whose description is the translated "Your custom list". */
  description: string | null;
  enabled: boolean;
  list?: EnabledList;
}

export const VIEW_KEYS = {
  strem: { enabled: 'traktCatalogsEnabled', order: 'traktCatalogOrder', beforeAddon: 'traktCatalogsBeforeAddon', lists: 'traktEnabledLists' },
  nuvio: {
    enabled: 'traktNuvioCatalogsEnabled',
    order: 'traktNuvioCatalogOrder',
    beforeAddon: 'traktNuvioCatalogsBeforeAddon',
    lists: 'traktNuvioEnabledLists',
  },
} as const;

const LIST_PREFIX = 'list-';

/** The view's values out of the settings, whatever shape an older file left them in. */
export function catalogSettings(values: Record<string, unknown>, view: CatalogView): CatalogSettings {
  const keys = VIEW_KEYS[view];
  const enabled = values[keys.enabled];
  const order = values[keys.order];
  const lists = values[keys.lists];
  return {
    enabled: typeof enabled === 'object' && enabled !== null ? (enabled as Record<string, boolean>) : {},
    order: Array.isArray(order) ? order.filter((key): key is string => typeof key === 'string') : [],
    beforeAddon: values[keys.beforeAddon] === true,
    lists: Array.isArray(lists)
      ? lists.filter((entry): entry is EnabledList => typeof entry?.id === 'string').map(({ id, name }) => ({ id, name: String(name ?? id) }))
      : [],
  };
}

/** The catalogues in base order, then the loaded lists. */
function baseRows(settings: CatalogSettings, loaded: readonly TraktList[]): CatalogRow[] {
  const catalogues = TRAKT_CATALOGS.map((catalog) => ({
    key: catalog.key,
    label: catalog.label,
    description: catalog.description,
    enabled: settings.enabled[catalog.key] === true,
  }));
  const lists = loaded.map((list) => ({
    key: LIST_PREFIX + list.id.slug,
    label: list.name,
    description: null,
    enabled: settings.lists.some((entry) => entry.id === list.id.slug),
    list: { id: list.id.slug, name: list.name },
  }));
  return [...catalogues, ...lists];
}

/** The enabled rows in the stored order first, then the other enabled ones; and the disabled ones in base order. */
export function catalogRows(settings: CatalogSettings, loaded: readonly TraktList[]): { enabled: CatalogRow[]; disabled: CatalogRow[] } {
  const rows = baseRows(settings, loaded);
  const on = rows.filter((row) => row.enabled);
  const ordered = settings.order.map((key) => on.find((row) => row.key === key)).filter((row): row is CatalogRow => row !== undefined);
  const rest = on.filter((row) => !ordered.includes(row));
  return { enabled: [...new Set([...ordered, ...rest])], disabled: rows.filter((row) => !row.enabled) };
}

/** What switching a row on or off writes. */
export function switchRow(view: CatalogView, settings: CatalogSettings, row: CatalogRow, on: boolean): Record<string, unknown> {
  const keys = VIEW_KEYS[view];
  const order = on && !settings.order.includes(row.key) ? [...settings.order, row.key] : settings.order;
  if (row.list !== undefined) {
    const others = settings.lists.filter((entry) => entry.id !== row.list?.id);
    return { [keys.lists]: on ? [...others, row.list] : others, [keys.order]: order };
  }
  return { [keys.enabled]: { ...settings.enabled, [row.key]: on }, [keys.order]: order };
}

/** The order after the enabled row at `from` was put before the row at `slot` (the row count: at the end). */
export function moveRow(view: CatalogView, enabled: readonly CatalogRow[], from: number, slot: number): Record<string, unknown> {
  const keys = enabled.map((row) => row.key);
  const [moved] = keys.splice(from, 1);
  const at = Math.max(0, Math.min(slot > from ? slot - 1 : slot, keys.length));
  keys.splice(at, 0, moved);
  return { [VIEW_KEYS[view].order]: keys };
}

/**
 * Where a dragged row lands: before the first row whose vertical middle lies
 * below the pointer, else after the last one.
 */
export function dropSlot(middles: readonly number[], pointerY: number): number {
  const below = middles.findIndex((middle) => middle > pointerY);
  return below === -1 ? middles.length : below;
}
