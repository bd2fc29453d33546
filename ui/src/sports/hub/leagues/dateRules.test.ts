// @vitest-environment node
// Days of the league schedule: the rail's week, the picker's month grid and
// a day's games.
import { describe, expect, it } from 'vitest';
import { gamesOfDay, monthGrid, railAnchor, railDays } from './dateRules';

const day = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h);
const iso = (date: Date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

describe('the date rail', () => {
  it('shows the anchor less three days to the anchor plus three, across a month end', () => {
    expect(railDays(day(2026, 3, 30, 0)).map(iso)).toEqual(['2026-3-27', '2026-3-28', '2026-3-29', '2026-3-30', '2026-3-31', '2026-4-1', '2026-4-2']);
  });

  it.each([
    ['a day on the rail keeps the anchor', day(2026, 3, 12, 23), '2026-3-10'],
    ['a day off the rail becomes the anchor', day(2026, 3, 14, 1), '2026-3-14'],
  ])('%s', (_name, selected, anchor) => {
    expect(iso(railAnchor(day(2026, 3, 10, 0), selected))).toBe(anchor);
  });
});

describe('the picker month', () => {
  it.each([
    // March 2026 starts on a Sunday and fills five weeks.
    [2026, 2, 35, '2026-3-1', '2026-4-4'],
    // February 2026 starts on a Sunday and fills four weeks exactly.
    [2026, 1, 28, '2026-2-1', '2026-2-28'],
    // August 2026 starts on a Saturday: six weeks.
    [2026, 7, 42, '2026-7-26', '2026-9-5'],
  ])('%i-%i has %i cells from %s to %s', (year, month, cells, first, last) => {
    const grid = monthGrid(year, month);
    expect(grid).toHaveLength(cells);
    expect(iso(grid[0].date)).toBe(first);
    expect(iso(grid[grid.length - 1].date)).toBe(last);
    expect(grid.filter((cell) => cell.inMonth)).toHaveLength(new Date(year, month + 1, 0).getDate());
  });
});

describe('a day of games', () => {
  it('keeps only the chosen local day, in start order', () => {
    const games = [
      { id: 'late', startTime: day(2026, 3, 10, 21) },
      { id: 'yesterday', startTime: day(2026, 3, 9, 23) },
      { id: 'early', startTime: day(2026, 3, 10, 0) },
      { id: 'tomorrow', startTime: day(2026, 3, 11, 0) },
    ];
    expect(gamesOfDay(games, day(2026, 3, 10, 0)).map((game) => game.id)).toEqual(['early', 'late']);
  });
});
