// What the default-category button says for a stored choice, and which
// entries the picker offers. The stored id is kept as written; a category that
// is gone is still shown by its id, so the user sees what the start will try.
import { matchesSearch } from '../../data/searchTerms';

export const LAST_OPENED = '__last__';

export interface PickerCategory {
  id: string;
  name: string;
  alias?: string | null;
  count: number;
}

export interface PickerSource {
  id: string;
  categories: PickerCategory[];
}

export interface PickerGroup {
  id: string;
  name: string;
}

/** The fixed entries' ids and the keys of their labels. */
export const FIXED_LABEL_KEYS: Readonly<Record<string, string>> = {
  [LAST_OPENED]: 'settings:livetv.channels.lastOpenedCategory',
  __all__: 'settings:livetv.channels.allChannels',
  __favorites__: 'settings:livetv.channels.favorites',
  __watchlist__: 'settings:livetv.channels.watchlist',
  __recent__: 'settings:livetv.channels.recentlyViewed',
};

export type CategoryLabel = { key: string } | { text: string };

export function defaultCategoryLabel(current: unknown, sources: readonly PickerSource[], groups: readonly PickerGroup[]): CategoryLabel {
  const id = typeof current === 'string' ? current : '';
  if (id === '') return { key: FIXED_LABEL_KEYS[LAST_OPENED] };
  const fixed = FIXED_LABEL_KEYS[id];
  if (fixed !== undefined) return { key: fixed };
  const groupId = id.startsWith('custom:') ? id.slice('custom:'.length) : id;
  const group = groups.find((entry) => entry.id === groupId);
  if (group !== undefined) return { text: group.name };
  for (const source of sources) {
    const category = source.categories.find((entry) => entry.id === id);
    if (category !== undefined) return { text: category.alias || category.name };
  }
  return { text: id };
}

export interface FixedChoices {
  showAllChannels: boolean;
  showFavorites: boolean;
  showWatchlist: boolean;
  showRecentlyViewed: boolean;
  favoritesMode: string;
}

/** The fixed entries in their order, as the sidebar shows them. */
export function fixedChoiceIds(choices: FixedChoices): string[] {
  const ids = [LAST_OPENED];
  if (choices.showAllChannels) ids.push('__all__');
  if (choices.showFavorites && choices.favoritesMode !== 'perSource') ids.push('__favorites__');
  if (choices.showWatchlist) ids.push('__watchlist__');
  if (choices.showRecentlyViewed) ids.push('__recent__');
  return ids;
}

export const categoryMatches = (category: PickerCategory, query: string): boolean =>
  matchesSearch(category.alias || category.name, query) || matchesSearch(category.name, query);

/** Whether the entry is the stored choice ("" means the last opened category). */
export function isCurrentChoice(current: unknown, id: string): boolean {
  const stored = typeof current === 'string' && current !== '' ? current : LAST_OPENED;
  return stored === id || stored === `custom:${id}`;
}
