import { beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { addFailoverMembers, createFailoverGroup, listFailoverGroups } from '.';
import { chooseGroupSort, emptyGroupIds, filterGroups, GROUP_SORT_KEY, readGroupSort, sortGroups } from './groupList';

const group = (name: string, memberCount: number, created_at = 0) => ({ group_id: name, name, created_at, memberCount, rawMemberCount: memberCount });
const names = (list: { name: string }[]) => list.map((g) => g.name);

describe('sorting the group list', () => {
  beforeEach(() => localStorage.clear());

  it('orders equal sizes by name under "Most Channels" descending', () => {
    const sort = chooseGroupSort(readGroupSort(), 'channels');
    expect(sort).toEqual({ mode: 'channels', dir: 'desc' });
    expect(names(sortGroups([group('b', 2), group('Zed', 5), group('A', 2), group('c', 1)], sort))).toEqual(['Zed', 'A', 'b', 'c']);
    expect(JSON.parse(localStorage.getItem(GROUP_SORT_KEY) ?? '')).toEqual(sort);
  });

  it.each([
    ['{"mode":"size","dir":"desc"}'],
    ['{"mode":"name","dir":"up"}'],
    ['not json'],
  ])('ignores a stored %s and sorts by name ascending', (stored) => {
    localStorage.setItem(GROUP_SORT_KEY, stored);
    const sort = readGroupSort();
    expect(sort).toEqual({ mode: 'name', dir: 'asc' });
    expect(names(sortGroups([group('Écran 10', 1), group('ecran 9', 1), group('b', 1)], sort))).toEqual(['b', 'ecran 9', 'Écran 10']);
  });

  it('reverses the active chip and starts others at their own direction', () => {
    let sort = readGroupSort();
    sort = chooseGroupSort(sort, 'name');
    expect(sort).toEqual({ mode: 'name', dir: 'desc' });
    sort = chooseGroupSort(sort, 'created');
    expect(sort).toEqual({ mode: 'created', dir: 'desc' });
    expect(names(sortGroups([group('old', 1, 10), group('new', 1, 20), group('none', 1)], sort))).toEqual(['new', 'old', 'none']);
  });

  it('finds groups by their name or a loaded member name', () => {
    const list = [group('Sports', 1), group('News', 1)];
    const loaded = new Map([['News', [{ stream_id: 'x', priority: 0, name: 'BBC One', stream_icon: null, source_id: 's', category_ids: null }]]]);
    expect(names(filterGroups(list, 'bbc', loaded))).toEqual(['News']);
    expect(names(filterGroups(list, ' SPO ', loaded))).toEqual(['Sports']);
  });
});

describe('empty groups', () => {
  useTestDatabase(async () => {
    window.storage = { getSources: async () => ({ success: true, data: [{ id: 'on' }, { id: 'off', enabled: false }] }) } as unknown as typeof window.storage;
    await db.channels.bulkAdd([{ stream_id: 'x', name: 'X', source_id: 'off' }]);
  });

  it('counts a member of a disabled source as no stream, yet the group is not empty', async () => {
    const offOnly = await createFailoverGroup('Off only');
    await addFailoverMembers(offOnly, ['x']);
    const empty = await createFailoverGroup('Empty');
    const groups = await listFailoverGroups();
    expect(groups.find((g) => g.group_id === offOnly)).toMatchObject({ memberCount: 0, rawMemberCount: 1 });
    expect(emptyGroupIds(groups)).toEqual([empty]);
  });
});
