// The references a deleted source leaves outside the library rows.
import { describe, expect, it } from 'vitest';
import { purgeSourceReferences, withoutId } from './purgeSourceReferences';

describe('purgeSourceReferences', () => {
  it('drops the id at any depth of an order, and nothing else', () => {
    expect(withoutId({ live: ['a', 'b', ['a', 'c']], n: 3 }, 'a')).toEqual({ value: { live: ['b', ['c']], n: 3 }, removed: true });
    expect(withoutId(['ab', 'b'], 'a')).toEqual({ value: ['ab', 'b'], removed: false });
  });

  it('unpins the categories and folders of the source only', async () => {
    window.localStorage.setItem('zelmo:pinnedCategories', JSON.stringify(['s1:news', 's10:news', 's2:sport']));
    window.localStorage.setItem('zelmo:pinnedFolders', JSON.stringify(['s2:f']));
    const report = await purgeSourceReferences(' s1 ');
    expect(JSON.parse(window.localStorage.getItem('zelmo:pinnedCategories')!)).toEqual(['s10:news', 's2:sport']);
    expect(report.pinnedLists).toEqual(['zelmo:pinnedCategories']);
  });

  it('does nothing for a blank id', async () => {
    expect(await purgeSourceReferences('  ')).toEqual({ globalEpgLinks: 0, orderPrefs: [], favoriteOrderRemoved: false, logoOverrideRemoved: false, pinnedLists: [] });
  });
});
