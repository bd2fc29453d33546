// The auto-sync's choice of sources, its batches and status line, and its
// answers to failures. The syncs themselves are tested in syncEngine and
// vodSync; here they are recorders.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSyncUI } from './uiSlice';
import { useToastStore } from '../common/toastStore';
import type { Source } from '../common/settings/source';

const calls: string[] = [];
const stale = { epg: new Set<string>(), vod: new Set<string>() };
const failing = new Set<string>();
let release: (() => void) | null = null;

vi.mock('../bridge', () => ({ invoke: vi.fn(async () => null) }));
const { invoke } = await import('../bridge');
const { useUIStore } = await import('../common/uiStore');
vi.mock('../common/settings/source', () => ({
  isEpgStale: vi.fn(async (id: string) => stale.epg.has(id)),
  isVodStale: vi.fn(async (id: string) => stale.vod.has(id)),
}));
vi.mock('./syncEngine', () => ({
  syncSource: vi.fn(async (source: Source, status: (text: string) => void) => {
    calls.push(`live ${source.id}`);
    status('Fetching channels...');
    if (release !== null) await new Promise<void>((resolve) => (release = resolve));
    return failing.has(source.id) ? { success: false, error: 'refused' } : { success: true };
  }),
}));
vi.mock('./vodSync', async (original) => ({
  ...(await original<typeof import('./vodSync')>()),
  syncVodForSource: vi.fn(async (source: Source) => {
    calls.push(`vod ${source.id}`);
    return failing.has(source.id) ? { success: false, error: 'no catalogue', movies: 0, series: 0 } : { success: true, movies: 1, series: 1 };
  }),
}));

const { autoSyncCandidates, resetAutoSyncForTests, runAutoSync } = await import('./autoSync');

const SOURCES: Source[] = [
  { id: 'x', name: 'Xtream', type: 'xtream' },
  { id: 'p', name: 'Portal', type: 'stalker' },
  { id: 'm', name: 'Playlist', type: 'm3u' },
  { id: 'l', name: 'Live only', type: 'xtream', live_tv_only: true },
  { id: 'v', name: 'VOD only', type: 'stalker', vod_only: true },
  { id: 'off', name: 'Off', type: 'stalker', enabled: false },
];

function installStorage(sources: Source[], settings: Record<string, unknown> = {}) {
  window.storage = {
    getSources: async () => ({ success: true, data: sources }),
    getSettings: async () => ({ success: true, data: settings }),
    updateSettings: async () => ({ success: true }),
  } as unknown as typeof window.storage;
}

const toasts = () => useToastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);

describe('autoSync', () => {
  beforeEach(() => {
    calls.length = 0;
    stale.epg = new Set();
    stale.vod = new Set();
    failing.clear();
    release = null;
    resetAutoSyncForTests();
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => {
    delete window.storage;
  });

  it('looks at enabled sources: channels unless VOD-only, movies and series of Xtream accounts and portals unless live-only', () => {
    const { live, vod } = autoSyncCandidates(SOURCES);
    expect(live.map((s) => s.id)).toEqual(['x', 'p', 'm', 'l']);
    expect(vod.map((s) => s.id)).toEqual(['x', 'p', 'v']);
  });

  it("syncs a stale portal's movies and series on its own, as an Xtream account's, and lists the failures in one toast", async () => {
    installStorage(SOURCES, { epgSyncConcurrency: 2 });
    stale.epg = new Set(['x', 'm']);
    stale.vod = new Set(['p', 'v', 'x']);
    failing.add('m');
    failing.add('v');
    const statuses: (string | null)[] = [];
    const stop = useSyncUI.subscribe((state) => statuses.push(state.syncStatusMessage));
    await runAutoSync(false);
    stop();
    expect(calls).toEqual(['live x', 'live m', 'vod x', 'vod p', 'vod v']);
    expect(statuses).toContain('Syncing... batch 1/1: Xtream, Playlist');
    expect(statuses).toContain('[2/2] Playlist: Fetching channels...');
    expect(statuses).toContain('Syncing... VOD batch 1/2: Xtream, Portal');
    expect(statuses).toContain('Syncing... VOD batch 2/2: VOD only');
    expect(toasts()).toEqual(['error: Auto-sync failed: Playlist - refused\nVOD only: no catalogue']);
    const state = useSyncUI.getState();
    expect([state.channelSyncing, state.vodSyncing, state.syncProgress, state.syncStatusMessage]).toEqual([false, false, null, null]);
  });

  it('runs at start once per page load, and a timer run while one still syncs is skipped', async () => {
    installStorage(SOURCES);
    stale.epg = new Set(['x']);
    release = () => undefined;
    const first = runAutoSync(false);
    await vi.waitFor(() => expect(calls).toEqual(['live x']));
    await runAutoSync(true);
    await runAutoSync(false);
    expect(calls).toEqual(['live x']);
    release?.();
    await first;
    release = null;
    await runAutoSync(true);
    expect(calls).toEqual(['live x', 'live x']);
  });

  it('a timer run with every interval at "manual only" does nothing, while a source of its own interval still counts', async () => {
    installStorage(SOURCES, { epgRefreshHours: 0, vodRefreshHours: 0 });
    stale.epg = new Set(['x']);
    stale.vod = new Set(['p']);
    await runAutoSync(true);
    expect(calls).toEqual([]);
    installStorage([{ ...SOURCES[1], custom_vod_refresh_interval: 12 }], { epgRefreshHours: 0, vodRefreshHours: 0 });
    await runAutoSync(true);
    expect(calls).toEqual(['vod p']);
  });

  it('an error of the run itself is one toast, and the flags are cleared', async () => {
    window.storage = {
      getSources: async () => {
        throw new Error('store not found');
      },
      getSettings: async () => ({ success: true, data: {} }),
    } as unknown as typeof window.storage;
    await runAutoSync(false);
    expect(toasts()).toEqual(['error: Auto-sync failed: store not found']);
    expect(useSyncUI.getState().channelSyncing).toBe(false);
  });

  it('a timer tick while a run still waits for the health check starts nothing', async () => {
    installStorage(SOURCES);
    stale.epg = new Set(['x']);
    let answer: (() => void) | null = null;
    vi.mocked(invoke).mockImplementationOnce(() => new Promise((resolve) => (answer = () => resolve(null))));
    const first = runAutoSync(false);
    await runAutoSync(true);
    expect(calls).toEqual([]);
    answer!();
    await first;
    expect(calls).toEqual(['live x']);
  });

  it.each([
    ['a stored order is taken', { channelSortOrder: 'name' }, 'name', false],
    ['no stored order becomes "provider", written once', {}, 'provider', true],
  ])('the first run copies the list and guide choices: %s', async (_name, stored, order, written) => {
    const writes: unknown[] = [];
    installStorage([], { ...stored, epgView: 'alternate', epgVisibleHours: 4, epgClockFormat: '24h', epgShowDate: true });
    (window.storage as unknown as Record<string, unknown>).updateSettings = async (patch: unknown) => {
      writes.push(patch);
      return { success: true };
    };
    useUIStore.setState({ channelSortOrder: 'unset', channelSortOrderMigrated: false, epgView: 'traditional', epgVisibleHours: 'auto', epgClockFormat: '12h', epgShowDate: false });
    await runAutoSync(false);
    const ui = useUIStore.getState();
    expect([ui.channelSortOrder, ui.epgView, ui.epgVisibleHours, ui.epgClockFormat, ui.epgShowDate]).toEqual([order, 'alternate', 4, '24h', true]);
    expect(ui.channelSortOrderMigrated).toBe(written);
    await vi.waitFor(() => expect(writes.some((patch) => JSON.stringify(patch).includes('"channelSortOrder":"provider"'))).toBe(written));
  });
});
