// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { dropLinkSourceIds, keepLinkSourceIds, pruneGlobalEpgLinks, pruneLinkSourceIds } from './pruneGlobalEpgLinks';

const settingsAtStart = useSettingsStore.getState();
afterEach(() => useSettingsStore.setState(settingsAtStart, true));

describe('pruning global guide links', () => {
  it('drops the playlists that no longer exist and writes only when a link changed', () => {
    const setGlobalEpgLinks = vi.fn();
    useSettingsStore.setState({
      setGlobalEpgLinks,
      globalEpgLinks: [
        { id: 'l1', name: 'Shared', sourceIds: ['a', 'gone'] },
        { id: 'l2', name: 'Kept', sourceIds: ['a'] },
        { id: 'l3', name: 'No list' },
      ],
    });
    expect(pruneGlobalEpgLinks(new Set(['a']))).toBe(1);
    expect(setGlobalEpgLinks).toHaveBeenCalledWith([
      { id: 'l1', name: 'Shared', sourceIds: ['a'] },
      { id: 'l2', name: 'Kept', sourceIds: ['a'] },
      { id: 'l3', name: 'No list' },
    ]);
    setGlobalEpgLinks.mockClear();
    useSettingsStore.setState({ globalEpgLinks: [{ id: 'l2', sourceIds: ['a'] }] });
    expect(pruneGlobalEpgLinks(new Set(['a']))).toBe(0);
    expect(setGlobalEpgLinks).not.toHaveBeenCalled();
  });
});

describe('the playlist ids of links', () => {
  const links = [
    { id: 'L1', sourceIds: ['a', 'b', 'c'] },
    { id: 'L2', sourceIds: ['b'] },
    { id: 'L3', name: 'No list' },
  ];

  it('drops only the given ids, each listed once', () => {
    const result = dropLinkSourceIds(links, new Set(['b', 'x']));
    expect(result.links).toEqual([{ id: 'L1', sourceIds: ['a', 'c'] }, { id: 'L2', sourceIds: [] }, { id: 'L3', name: 'No list' }]);
    expect(result).toMatchObject({ removedIds: ['b'], changed: 2, emptied: 1 });
  });

  it('keeps only the live ids', () => {
    const result = keepLinkSourceIds(links, new Set(['a']));
    expect(result.links.map((link) => link.sourceIds)).toEqual([['a'], [], undefined]);
    expect(result.removedIds).toEqual(['b', 'c']);
  });

  it('answers the same list when nothing changed, and an empty one for anything but a list', () => {
    expect(keepLinkSourceIds(links, new Set(['a', 'b', 'c'])).links).toBe(links);
    for (const value of [undefined, null, 'L1', { id: 'L1' }]) {
      expect(pruneLinkSourceIds(value, () => true)).toEqual({ links: [], removedIds: [], changed: 0, emptied: 0 });
    }
  });

  it('filters the per-source record of the last run, and drops it once no source of it is left', () => {
    const ran = [
      {
        id: 'L1',
        sourceIds: ['a', 'b'],
        lastSyncResult: { totalInserted: 5, perSource: { a: 2, b: 3 }, perSourceChannels: { a: 1, b: 1 }, perSourceSyncedAt: { a: 9, b: 9 } },
      },
      { id: 'L2', sourceIds: ['b'], lastSyncResult: { totalInserted: 3, perSource: { b: 3 } } },
    ];
    const [first, second] = dropLinkSourceIds(ran, new Set(['b'])).links;
    expect(first.lastSyncResult).toEqual({ totalInserted: 5, perSource: { a: 2 }, perSourceChannels: { a: 1 }, perSourceSyncedAt: { a: 9 } });
    expect(second).toEqual({ id: 'L2', sourceIds: [] });
  });
});
