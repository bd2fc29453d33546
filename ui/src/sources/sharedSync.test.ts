// One channel sync per source: a refresh asked while another sync of the
// same source runs joins it. The sync and the global links are recorders.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Source } from '../common/settings/source';

const syncs: string[] = [];
const linkRuns: string[] = [];
let finish: ((result: { success: boolean; error?: string }) => void) | null = null;
let linksFail = false;

vi.mock('./syncEngine', () => ({
  syncSource: vi.fn((source: Source, status: (text: string) => void) => {
    syncs.push(source.id);
    status('Fetching channels...');
    return new Promise((resolve) => {
      finish = (result) => {
        status('Saving channels...');
        resolve(result);
      };
    });
  }),
}));
vi.mock('../epg', () => ({
  loadSourceChannels: vi.fn(async () => [{ stream_id: 'x_1' }]),
  applyGlobalEpgToSource: vi.fn(async (source: Source) => {
    linkRuns.push(source.id);
    if (linksFail) throw new Error('feed unreachable');
  }),
}));

const { isSourceSyncRunning, refreshSource, syncSourceShared } = await import('./sharedSync');

const SOURCE: Source = { id: 'x', name: 'Xtream', type: 'xtream' };

beforeEach(() => {
  syncs.length = 0;
  linkRuns.length = 0;
  finish = null;
  linksFail = false;
  window.storage = { getSources: async () => ({ success: true, data: [SOURCE] }) } as unknown as typeof window.storage;
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('refreshSource', () => {
  it('joins the sync of the same source that runs: one sync, its status texts, its result', async () => {
    const autoStatus: string[] = [];
    const auto = syncSourceShared(SOURCE, (text) => autoStatus.push(text));
    const shown: string[] = [];
    const refresh = refreshSource('x', (text) => shown.push(text));
    await settle();
    expect(isSourceSyncRunning('x')).toBe(true);
    finish!({ success: true });
    expect(await auto).toEqual({ success: true });
    expect(await refresh).toEqual({ success: true });
    expect(syncs).toEqual(['x']);
    expect(autoStatus).toEqual(['Fetching channels...', 'Saving channels...']);
    expect(shown).toEqual(['Starting...', 'Fetching channels...', 'Saving channels...', 'Updating global EPG...']);
    expect(linkRuns).toEqual(['x']);
    expect(isSourceSyncRunning('x')).toBe(false);
  });

  it('starts a sync of its own when none runs, and a failing links step does not fail it', async () => {
    linksFail = true;
    const refresh = refreshSource('x', () => undefined);
    await settle();
    finish!({ success: true });
    expect(await refresh).toEqual({ success: true });
    expect(syncs).toEqual(['x']);
  });

  it('skips the links after a failed sync, and answers a source that is gone', async () => {
    const refresh = refreshSource('x', () => undefined);
    await settle();
    finish!({ success: false, error: 'HTTP 500' });
    expect(await refresh).toEqual({ success: false, error: 'HTTP 500' });
    expect(linkRuns).toEqual([]);
    expect((await refreshSource('gone', () => undefined)).success).toBe(false);
  });
});
