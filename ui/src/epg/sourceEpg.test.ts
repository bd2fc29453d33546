import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { persistWorkingEpgUrl, pruneGlobalEpgLinkSources } from './sourceEpg';

afterEach(() => {
  delete window.__SHELL_INTERNALS__;
  delete window.storage;
  useSettingsStore.setState({ globalEpgLinks: [] });
});

function installStorage(sources: unknown[]) {
  const saveSource = vi.fn(async () => ({ success: true as const }));
  const updateSettings = vi.fn(async () => ({ success: true as const }));
  window.storage = { getSources: async () => ({ success: true, data: sources }), saveSource, updateSettings } as unknown as typeof window.storage;
  return saveSource;
}

describe('persistWorkingEpgUrl', () => {
  it('records the address and saves it on the source only when it differs', async () => {
    const invoke = vi.fn(async () => null);
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 };
    const saveSource = installStorage([]);
    await persistWorkingEpgUrl({ id: 's', name: 'S', epg_url: 'http://a.test/e.xml' }, 'https://a.test/e.xml');
    await persistWorkingEpgUrl({ id: 's', epg_url: 'https://a.test/e.xml' }, 'https://a.test/e.xml');
    await persistWorkingEpgUrl({ id: 's' }, '');
    expect(invoke.mock.calls).toEqual([
      ['update_source_meta', { meta: { source_id: 's', epg_url: 'https://a.test/e.xml' } }],
      ['update_source_meta', { meta: { source_id: 's', epg_url: 'https://a.test/e.xml' } }],
    ]);
    expect(saveSource.mock.calls).toEqual([[{ id: 's', name: 'S', epg_url: 'https://a.test/e.xml' }]]);
  });

  it('ignores a failure', async () => {
    window.__SHELL_INTERNALS__ = { invoke: async () => Promise.reject('database is locked'), transformCallback: () => 0 };
    await expect(persistWorkingEpgUrl({ id: 's' }, 'http://a.test/e.xml')).resolves.toBeUndefined();
  });
});

describe('pruneGlobalEpgLinkSources', () => {
  it('drops the ids of deleted sources and answers how many links changed', async () => {
    window.__SHELL_INTERNALS__ = { invoke: async () => null, transformCallback: () => 0 };
    installStorage([{ id: 'a' }, { id: 'c' }]);
    useSettingsStore.setState({
      globalEpgLinks: [
        { id: 'l1', sourceIds: ['a', 'b'] },
        { id: 'l2', sourceIds: ['c'] },
        { id: 'l3', sourceIds: ['b', 'd'] },
      ],
    });
    expect(await pruneGlobalEpgLinkSources()).toBe(2);
    expect(useSettingsStore.getState().globalEpgLinks).toEqual([
      { id: 'l1', sourceIds: ['a'] },
      { id: 'l2', sourceIds: ['c'] },
      { id: 'l3', sourceIds: [] },
    ]);
  });

  it('answers 0 when the sources cannot be read', async () => {
    expect(await pruneGlobalEpgLinkSources()).toBe(0);
  });
});
