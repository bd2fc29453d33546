import { describe, expect, it } from 'vitest';
import { blockAtTime, blockTime, drawnBlocks, entryBlock, hoursToShow, laneProgrammes, tabStopRow, type LaneBlock } from './gridFocus';

const H = 3_600_000;
const T0 = Date.UTC(2026, 11, 18, 12);
const block = (id: string, from: number, to: number): LaneBlock => ({ id, start: T0 + from * H, end: T0 + to * H });
// Noon to five, 200 px an hour.
const window = { windowStart: new Date(T0), windowEnd: new Date(T0 + 5 * H), pixelsPerHour: 200 };
const lane = [block('a', -1, 0.5), block('b', 0.5, 1), block('c', 1.5, 3), block('d', 4.99, 6), block('e', 6, 7)];

describe('the cursor among the blocks', () => {
  it('sees the blocks the lane draws: cut where the next starts, none past the edge or a minute short of it', () => {
    const iso = (h: number) => new Date(T0 + h * H).toISOString();
    expect(laneProgrammes([{ id: 'y', start: iso(1), end: iso(2) }, { id: 'x', start: iso(0), end: iso(1.5) }]))
      .toEqual([block('x', 0, 1), block('y', 1, 2)]);
    expect(drawnBlocks(lane, window).map((b) => b.id)).toEqual(['a', 'b', 'c']);
  });

  it.each([
    ['the one on air', T0 + 0.7 * H, 'b'],
    ['the first drawn when none is on air', T0 + 1.2 * H, 'a'],
  ])('enters a lane on %s', (_, now, id) => {
    expect(entryBlock(drawnBlocks(lane, window), now)?.id).toBe(id);
  });

  it.each([
    ['the block running at the time', 0.5, 'b'],
    ['the nearest one in a gap', 1.4, 'c'],
    ['the last one after them all', 4, 'c'],
  ])('moves up or down to %s', (_, at, id) => {
    expect(blockAtTime(drawnBlocks(lane, window), T0 + at * H)?.id).toBe(id);
  });

  it('stands for a block by its start, or by the window start when it began before', () => {
    expect([blockTime(lane[0], window), blockTime(lane[2], window)]).toEqual([T0, T0 + 1.5 * H]);
    expect(blockAtTime([], T0)).toBeNull();
  });

  it.each([
    ['a programme starting at the edge: one hour', block('n', 5, 6), 1],
    ['a short one just past the edge: all of it', block('n', 5.1, 5.2), 1],
    ['one two and a half hours out: three hours', block('n', 7.5, 9), 3],
  ])('steps the window past the edge for %s', (_, next, hours) => {
    expect(hoursToShow(next, window)).toBe(hours);
  });
});

describe('the row holding the tab stop', () => {
  const rendered = { first: 20, last: 45 };
  it.each([
    ['the cursor’s row while it is rendered', 30, 25, 50, 30],
    ['the row that held it while the cursor is away', 3, 25, 50, 25],
    ['the first rendered row once that one has gone too', 3, 12, 50, 20],
    ['the first rendered row when the cursor lies past the end of a shorter list', 48, 46, 40, 20],
  ])('%s', (_name, cursor, previous, count, expected) => {
    expect(tabStopRow(cursor, previous, rendered, count)).toBe(expected);
  });
});
