// A sync of all sources with the guide passes in place: the alignments it
// queued finish before the timing record and the index rebuild, whatever
// failed on the way, and the global EPG links of the synced sources run again.
import { afterEach, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { Source } from '../common/settings/source';
import { syncAllSources } from '../sources/syncEngine';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { takeAlignmentMaxMs } from './alignment';
import { setQueuedAlignment } from './sourcePasses';
import { installFakeDesktop, removeFakeDesktop } from './testing/fakeDesktop';

useTestDatabase();
afterEach(() => {
  removeFakeDesktop();
  delete window.storage;
});

it('waits for the queued alignments, then records the run and rebuilds the indexes, after a source failed', async () => {
  const steps: string[] = [];
  const desktop = installFakeDesktop((cmd, args) => {
    if (cmd.startsWith('epg_')) steps.push(cmd);
    if (cmd === 'sync_m3u_source') {
      if (args.sourceId === 'bad') throw 'HTTP 500 from the provider';
      return { channels: { inserted: 1, updated: 0 }, categories: { inserted: 1, updated: 0 }, entries: 1 };
    }
    if (cmd === 'epg_bulk_load_finish') throw 'no indexes to rebuild';
    return null;
  });
  const previous = setQueuedAlignment(async (sourceId) => {
    await new Promise((resolve) => setTimeout(resolve, 20));
    steps.push(`aligned ${sourceId}`);
  });
  const sources: Source[] = [
    { id: 'good', name: 'Good', type: 'm3u', url: 'http://127.0.0.1:9/good.m3u', epg_timeshift_hours: 2 },
    { id: 'bad', name: 'Bad', type: 'm3u', url: 'http://127.0.0.1:9/bad.m3u' },
  ];
  window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
  const recorded = desktop.calls;
  const order = () =>
    recorded
      .map((c) => (c.cmd.startsWith('epg_') || c.cmd.startsWith('sync_') ? `${c.cmd}${c.args.sourceId ? ` ${String(c.args.sourceId)}` : ''}` : null))
      .filter((step): step is string => step !== null);
  try {
    const all = await syncAllSources(() => undefined, { concurrency: 1 });
    expect(all.results.map((r) => [r.source.id, r.result.success])).toEqual([
      ['good', true],
      ['bad', false],
    ]);
    expect(order()).toEqual(['epg_bulk_load_start', 'sync_m3u_source good', 'sync_m3u_source bad', 'epg_timing_run_end', 'epg_bulk_load_finish']);
    expect(steps).toEqual(['epg_bulk_load_start', 'aligned good', 'epg_timing_run_end', 'epg_bulk_load_finish']);
    expect(recorded.find((c) => c.cmd === 'epg_timing_run_end')?.args).toMatchObject({ sourcesOk: 1, sourcesFailed: 1 });
    expect(takeAlignmentMaxMs()).toBe(0);
    // The source's guide time shift is where the guide view applies it.
    expect(recorded.filter((c) => c.cmd === 'update_source_meta').map((c) => c.args.meta)).toContainEqual({ source_id: 'good', epg_timeshift_hours: 2 });
  } finally {
    setQueuedAlignment(previous);
  }
});

it('runs again, before the run is recorded, every global EPG link of a source that synced, even one fresh a minute ago', async () => {
  const desktop = installFakeDesktop((cmd, args) => {
    if (cmd === 'sync_m3u_source') return { channels: { inserted: 1, updated: 0 }, categories: { inserted: 1, updated: 0 }, entries: 1 };
    if (cmd === 'stream_parse_epg_multi') return (args.sources as { sourceId: string }[]).map((s) => ({ source_id: s.sourceId, inserted_programs: 0, matched_channels: 0 }));
    return null;
  });
  const sources: Source[] = [{ id: 'good', name: 'Good', type: 'm3u', url: 'http://127.0.0.1:9/good.m3u' }];
  window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
  const fresh = { perSource: { good: 0 }, perSourceSyncedAt: { good: Date.now() - 60_000 } };
  useSettingsStore.setState({
    globalEpgLinks: [
      { id: 'L1', name: 'Shared', url: 'http://127.0.0.1:9/guide.xml', sourceIds: ['good'], lastSyncResult: fresh },
      { id: 'L2', name: 'Elsewhere', url: 'http://127.0.0.1:9/other.xml', sourceIds: ['other'] },
    ] as never,
  });
  const statuses: string[] = [];
  try {
    await syncAllSources((text) => statuses.push(text), { concurrency: 1 });
    const steps = desktop.calls.map((c) => c.cmd).filter((cmd) => cmd === 'stream_parse_epg_multi' || cmd === 'epg_timing_run_end');
    expect(steps).toEqual(['stream_parse_epg_multi', 'epg_timing_run_end']);
    expect(desktop.calls.find((c) => c.cmd === 'stream_parse_epg_multi')?.args).toMatchObject({ feedRef: 'global_epg_L1', sources: [{ sourceId: 'good' }] });
    expect(statuses).toContain('Updating global EPG links...');
    expect(statuses).toContain('Syncing global EPG 1/1: Shared...');
  } finally {
    useSettingsStore.setState({ globalEpgLinks: [] as never });
  }
});
