// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { firstIndexByLetter, gridGeometry, nearestPreset, orderSourceGroups, railCountLabel } from './gridLayout';

describe('grid layout', () => {
  it.each([
    [100, { posterHeight: 150, infoHeight: 30, cardHeight: 184, itemWidth: 104, itemHeight: 188, sizeClass: 'small' }],
    [140, { posterHeight: 210, infoHeight: 32, cardHeight: 246, itemWidth: 144, itemHeight: 250, sizeClass: 'medium' }],
    [181, { posterHeight: 272, infoHeight: 36, cardHeight: 312, itemWidth: 185, itemHeight: 316, sizeClass: 'large' }],
  ])('poster size %i', (size, geometry) => expect(gridGeometry(size)).toEqual(geometry));

  it('snaps a poster size to the nearest preset', () => {
    expect([95, 131, 150, 230, 999].map((v) => nearestPreset(v))).toEqual([100, 140, 140, 240, 240]);
  });

  it.each([
    [999, '999'],
    [1000, '1k'],
    [1500, '1.5k'],
    [9999, '10k'],
    [12400, '12k'],
  ])('rail count %i reads %s', (count, label) => expect(railCountLabel(count)).toBe(label));

  it('finds the first item of each letter, digits and accents under #', () => {
    expect([...firstIndexByLetter(['1917', 'Élan', 'alpha', 'Avatar', 'beta'])]).toEqual([
      ['#', 0],
      ['A', 2],
      ['B', 4],
    ]);
  });

  it('puts saved sources first in their order and the rest after them by name', () => {
    const groups = [
      { sourceId: 'c', name: 'Gamma' },
      { sourceId: 'a', name: 'Alpha' },
      { sourceId: 'b', name: 'Beta' },
      { sourceId: 'd', name: 'Delta' },
    ];
    expect(orderSourceGroups(groups, ['d', 'b', 'gone']).map((g) => g.sourceId)).toEqual(['d', 'b', 'a', 'c']);
    expect(orderSourceGroups(groups, undefined).map((g) => g.sourceId)).toEqual(['a', 'b', 'd', 'c']);
  });
});
