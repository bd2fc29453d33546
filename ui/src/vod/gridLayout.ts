// Sizes and positions of the VOD browse grid and its sidebar, as numbers
// the components lay out with.
import { currentLocale } from '../i18n';

export const POSTER_SIZES = [100, 120, 140, 160, 180, 200, 240] as const;

export interface GridGeometry {
  posterHeight: number;
  infoHeight: number;
  cardHeight: number;
  itemWidth: number;
  itemHeight: number;
  sizeClass: 'small' | 'medium' | 'large';
}

export function gridGeometry(size: number): GridGeometry {
  const posterHeight = Math.round(size * 1.5);
  const infoHeight = size >= 180 ? 36 : size >= 140 ? 32 : 30;
  const cardHeight = posterHeight + infoHeight + 4;
  return {
    posterHeight,
    infoHeight,
    cardHeight,
    itemWidth: size + 4,
    itemHeight: cardHeight + 4,
    sizeClass: size <= 120 ? 'small' : size >= 180 ? 'large' : 'medium',
  };
}

/** The preset nearest to a value (the smaller on a tie). */
export function nearestPreset(value: number, presets: readonly number[] = POSTER_SIZES): number {
  return presets.reduce((best, preset) => (Math.abs(preset - value) < Math.abs(best - value) ? preset : best));
}

export const RAIL_LETTERS = ['#', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'] as const;

/** The rail letter of a name: its first letter upper-cased, "#" for anything but A to Z. */
export function railLetter(name: string): string {
  const first = name.trim().charAt(0).toUpperCase();
  return first >= 'A' && first <= 'Z' && first.length === 1 ? first : '#';
}

/** Letter -> index of the first item under it. */
export function firstIndexByLetter(names: readonly string[]): Map<string, number> {
  const first = new Map<string, number>();
  names.forEach((name, index) => {
    const letter = railLetter(name);
    if (!first.has(letter)) first.set(letter, index);
  });
  return first;
}

/** 999, 1k, 1.5k, 12k. */
export function railCountLabel(count: number): string {
  if (count < 1000) return String(count);
  if (count < 10000) return `${Number((count / 1000).toFixed(1))}k`;
  return `${Math.floor(count / 1000)}k`;
}

/**
 * Source groups of the sidebar: by name, then the saved order first (in
 * its order), the sources it does not list after them by name.
 */
export function orderSourceGroups<T extends { sourceId: string; name: string }>(
  groups: readonly T[],
  savedOrder: readonly string[] | undefined,
): T[] {
  const collator = new Intl.Collator(currentLocale());
  const byName = [...groups].sort((a, b) => collator.compare(a.name, b.name));
  const rank = new Map((savedOrder ?? []).map((id, index) => [id, index]));
  return byName
    .map((group, index) => ({ group, index }))
    .sort((a, b) => {
      const x = rank.get(a.group.sourceId);
      const y = rank.get(b.group.sourceId);
      if (x !== undefined && y !== undefined) return x - y;
      if (x !== undefined) return -1;
      if (y !== undefined) return 1;
      return a.index - b.index;
    })
    .map(({ group }) => group);
}
