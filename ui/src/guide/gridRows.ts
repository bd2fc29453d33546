// Which rows of the guide the grid reads and draws: the programmes are read
// for the rows on screen and far ahead in the direction of the scroll, so the
// grid may take a new range of rows only now and then while the list moves.
import type { ChannelRow } from '../live';

/** Rows the scroll is heading to, and rows behind it, whose programmes are read ahead. */
const AHEAD_ROWS = 150;
const BEHIND_ROWS = 50;

/**
 * The channels whose programmes are wanted, most needed first: the rendered rows, the previewed channel, then 150
 * rows the list moves towards (nearest first) and 50 on the other side.
 */
export function wantedStreamIds(channels: readonly ChannelRow[], range: { first: number; last: number }, direction: 1 | -1, previewed: string | null): string[] {
  const rows = (from: number, to: number) => channels.slice(Math.max(0, from), Math.max(0, to + 1)).map((c) => c.stream_id);
  const below = (count: number) => rows(range.last + 1, range.last + count);
  const above = (count: number) => rows(range.first - count, range.first - 1).reverse();
  const ids = rows(range.first, range.last);
  if (previewed !== null && previewed !== '' && !ids.includes(previewed) && channels.some((c) => c.stream_id === previewed)) ids.push(previewed);
  const [ahead, behind] = direction === 1 ? [below(AHEAD_ROWS), above(BEHIND_ROWS)] : [above(AHEAD_ROWS), below(BEHIND_ROWS)];
  return [...ids, ...ahead.filter((id) => id !== previewed), ...behind.filter((id) => id !== previewed)];
}

export type RowRange = { first: number; last: number };

/**
 * Whether the grid takes the list's new rendered range while the list scrolls fast: once either end has moved
 * `step` rows, or when one of `rows` (the tab stop's, the cursor's) comes into or leaves it. The programmes are read
 * far ahead of the rows, so a range a few rows behind misses none, and the grid is not drawn again every frame.
 */
export function rangeDue(shown: RowRange, next: RowRange, rows: readonly number[], step: number): boolean {
  if (Math.abs(next.first - shown.first) >= step || Math.abs(next.last - shown.last) >= step) return true;
  const within = (row: number, range: RowRange) => row >= range.first && row <= range.last;
  return rows.some((row) => within(row, shown) !== within(row, next));
}

export const sameRange = (a: RowRange, b: RowRange) => a.first === b.first && a.last === b.last;
