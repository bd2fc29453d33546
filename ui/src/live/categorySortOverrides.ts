// The owners (source ids and "playlist:" ids) whose category order the user
// arranged by hand although categories are sorted alphabetically. The sidebar
// re-sorts when the list changes.
import { readStoredText, writeStoredText } from '../common/storage';

export const CUSTOMIZED_SORT_KEY = 'zelmo:customizedCategorySortOrders';
export const SORT_OVERRIDES_EVENT = 'zelmo:category-sort-overrides-changed';

/** The listed owner ids; empty when absent or unreadable. */
export function getCustomizedCategorySortSources(): string[] {
  try {
    const stored: unknown = JSON.parse(readStoredText(CUSTOMIZED_SORT_KEY) ?? '[]');
    return Array.isArray(stored) ? stored.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function isCategorySortCustomized(ownerId: string): boolean {
  return getCustomizedCategorySortSources().includes(ownerId);
}

export function setCategorySortCustomized(ownerId: string, customized: boolean): void {
  const current = getCustomizedCategorySortSources();
  const next = customized
    ? current.includes(ownerId) ? current : [...current, ownerId]
    : current.filter((id) => id !== ownerId);
  writeStoredText(CUSTOMIZED_SORT_KEY, JSON.stringify(next));
  window.dispatchEvent(new CustomEvent(SORT_OVERRIDES_EVENT));
}
