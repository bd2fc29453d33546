// The navigation stack shared by the add-on catalogue and Nuvio screens: a
// history of entries, the view shown, and the item or person it leads to.

export interface HistoryEntry {
  view: string;
  meta?: unknown;
  personId?: string | number;
}

export interface NavigationFields {
  view: string;
  history: HistoryEntry[];
  meta: unknown;
  personId: string | number | null;
}

/** Where a history entry leads: the meta for a detail, the person for a person page, neither otherwise. */
export function entryTarget(entry: HistoryEntry): { meta: unknown; personId: string | number | null } {
  if (entry.view === 'detail') return { meta: entry.meta ?? null, personId: null };
  if (entry.view === 'person') return { meta: null, personId: entry.personId ?? null };
  return { meta: null, personId: null };
}
