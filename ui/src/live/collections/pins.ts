// Categories and folders pinned to the top of their owner, kept in page
// storage as "owner:category" and "owner:folder" entries. The sidebar reads
// the same lists.
import { readStoredText, writeStoredText } from '../../common/storage';

export const PINNED_CATEGORIES_KEY = 'zelmo:pinnedCategories';
export const PINNED_FOLDERS_KEY = 'zelmo:pinnedFolders';
export const PINS_CHANGED_EVENT = 'zelmo:pins-changed';

/** The stored entries; empty when absent or unreadable. */
export function readPins(key: string): string[] {
  try {
    const stored: unknown = JSON.parse(readStoredText(key) ?? '[]');
    return Array.isArray(stored) ? stored.filter((entry): entry is string => typeof entry === 'string') : [];
  } catch {
    return [];
  }
}

export function isPinned(key: string, entry: string): boolean {
  return readPins(key).includes(entry);
}

export function togglePin(key: string, entry: string): void {
  const pins = readPins(key);
  writeStoredText(key, JSON.stringify(pins.includes(entry) ? pins.filter((p) => p !== entry) : [...pins, entry]));
  window.dispatchEvent(new CustomEvent(PINS_CHANGED_EVENT));
}
