// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseCountryCodes, toggleCategory } from './clusteringTabs';

describe('the scan scope choices', () => {
  it.each([
    [' us, ca ,,uk ', ['US', 'CA', 'UK']],
    ['', []],
    ['latin', ['LATIN']],
  ])('reads the allowed countries %j', (text, codes) => {
    expect(parseCountryCodes(text)).toEqual(codes);
  });

  it.each([
    ['turning one off while all are chosen keeps the others', null, 'b', ['a', 'c']],
    ['turning the last one off leaves the explicit empty choice', ['b'], 'b', []],
    ['turning one on adds it', ['a'], 'c', ['a', 'c']],
  ])('%s', (_, choice, id, expected) => {
    expect(toggleCategory(choice, ['a', 'b', 'c'], id)).toEqual(expected);
  });
});
