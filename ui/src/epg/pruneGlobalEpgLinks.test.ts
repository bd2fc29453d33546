import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { pruneGlobalEpgLinks } from './pruneGlobalEpgLinks';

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
