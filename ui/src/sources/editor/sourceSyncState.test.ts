// @vitest-environment node
// The per-source syncs of the sources tab: one at a time per source, the
// phase shown while it runs, the counts and the failure kept after.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useToastStore } from '../../common/toastStore';
import { startChannelSync, startVodSync, useSourceSyncState } from './sourceSyncState';

const finish = vi.hoisted(() => ({ current: (_: unknown) => undefined as void }));
const guide = vi.hoisted(() => ({ applied: [] as string[][] }));
vi.mock('../syncEngine', () => ({ syncSource: vi.fn(async (source: { id: string }) => ({ success: source.id !== 'bad', error: 'HTTP 500' })) }));
vi.mock('../../epg', () => ({
  loadSourceChannels: vi.fn(async (id: string) => [{ stream_id: `${id}_1` }]),
  applyGlobalEpgToSource: vi.fn(async (source: { id: string }, channels: { stream_id: string }[], status: (text: string) => void) => {
    status('Updating EPG (global 1/1)...');
    guide.applied.push([source.id, ...channels.map((c) => c.stream_id)]);
    return 0;
  }),
}));
vi.mock('../vodSync', async (original) => ({
  ...(await original<typeof import('../vodSync')>()),
  syncVodForSource: vi.fn(() => new Promise((resolve) => (finish.current = resolve))),
}));

beforeEach(() => {
  guide.applied = [];
  useSourceSyncState.setState({ entries: {} });
  useToastStore.setState({ toasts: [] });
});

describe('startVodSync', () => {
  it('shows the phase while it runs, refuses a second start, and keeps the counts', async () => {
    const source = { id: 'x', name: 'Xtream', type: 'xtream' };
    const running = startVodSync(source);
    expect(useSourceSyncState.getState().entries.x.phase).toBe('vod');
    expect(await startVodSync(source)).toBe(false);
    finish.current({ success: true, movies: 2, series: 1 });
    expect(await running).toBe(true);
    expect(useSourceSyncState.getState().entries.x).toMatchObject({ phase: null, vodCounts: { movies: 2, series: 1 } });
  });

  it('names the source in the error toast of a failure', async () => {
    const running = startVodSync({ id: 'y', name: 'Backup', type: 'xtream' });
    finish.current({ success: false, error: 'The provider answered HTTP 500', movies: 0, series: 0 });
    expect(await running).toBe(false);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Backup: The provider answered HTTP 500']);
    expect(useSourceSyncState.getState().entries.y.error).toBe('The provider answered HTTP 500');
  });
});

describe('startChannelSync', () => {
  it('runs the global EPG links of a source after its own sync succeeded, and not after a failure or for a VOD-only one', async () => {
    const texts = { failed: (name: string, error: string) => `${name} - ${error}` };
    expect(await startChannelSync({ id: 'ok', name: 'Fine', type: 'm3u' }, texts)).toBe(true);
    expect(await startChannelSync({ id: 'bad', name: 'Broken', type: 'm3u' }, texts)).toBe(false);
    expect(await startChannelSync({ id: 'vod', name: 'Films', type: 'xtream', vod_only: true }, texts)).toBe(true);
    expect(guide.applied).toEqual([['ok', 'ok_1']]);
    expect(useSourceSyncState.getState().entries.ok).toMatchObject({ phase: null, status: '' });
  });
});
