// The page's scan client against a desktop that sends the scan's events:
// only its own scan's reports reach it, its results become badges, and it
// stops listening at its own summary.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import type { ProbeResult } from './probeBadges';
import { startChannelProbe, type ProbeProgress, type ProbeSummary } from './probeClient';

useTestDatabase();
let desktop: FakeDesktop;
let refuseStart: string | null = null;
let badgeWrites: unknown[][] = [];

beforeEach(() => {
  refuseStart = null;
  badgeWrites = [];
  desktop = installFakeDesktop((cmd, args) => {
    if (cmd === 'start_channel_probe') {
      if (refuseStart !== null) throw refuseStart;
      return 'Probe started';
    }
    // Refused, so the rows are written here as the page's fallback does.
    if (cmd === 'bulk_upsert_channel_metadata') {
      badgeWrites.push(args.items as unknown[]);
      throw 'no bulk writes in this test';
    }
    return null;
  });
});
afterEach(() => removeFakeDesktop());

const CHANNELS = [{ stream_id: 'src_1', source_id: 'src', name: 'One', url: 'http://127.0.0.1:9/1.ts' }];
const result = (id: string, scanId: string): ProbeResult => ({
  stream_id: id, source_id: 'src', name: id, url: `http://127.0.0.1:9/${id}.ts`, status: 'alive', resolution: '720p', quality_label: '720p', scan_id: scanId,
});
const summary = (scanId: string, alive: number) => ({ total: 1, alive, dead: 0, health_score: 9, scan_id: scanId }) as unknown as ProbeSummary;

describe('startChannelProbe', () => {
  it('hears its own scan only, saves its results and detaches at its summary', async () => {
    const progress: ProbeProgress[] = [];
    const batches: ProbeResult[][] = [];
    const scan = await startChannelProbe(CHANNELS, { concurrency: 2 }, {
      onProgress: (p) => progress.push(p),
      onBatch: (b) => batches.push(b),
    });
    const sent = desktop.calls.find((c) => c.cmd === 'start_channel_probe')!.args;
    expect(sent.channels).toEqual(CHANNELS);
    expect(sent.options).toEqual({ concurrency: 2, scan_id: scan.scanId });

    // A cancelled scan's late reports arrive between this one's.
    desktop.emit('probe:progress', { current: 3, total: 9, scan_id: 'older' });
    desktop.emit('probe:batch', [result('src_old', 'older')]);
    desktop.emit('probe:finished', summary('older', 5));
    desktop.emit('probe:progress', { current: 1, total: 1, scan_id: scan.scanId });
    desktop.emit('probe:batch', [result('src_1', scan.scanId)]);
    desktop.emit('probe:finished', summary(scan.scanId, 1));
    expect(await scan.finished).toMatchObject({ alive: 1, scan_id: scan.scanId });

    expect(progress.map((p) => p.scan_id)).toEqual([scan.scanId]);
    expect(batches.map((b) => b.map((r) => r.stream_id))).toEqual([['src_1']]);
    expect(await db.channelMetadata.get('src_1')).toMatchObject({ quality_label: '720p', resolution_width: 1280 });
    expect(await db.channelMetadata.get('src_old')).toBeUndefined();
    expect(badgeWrites).toHaveLength(1);
    expect(desktop.listening()).toBe(0);
  });

  it('saves no badges when told not to', async () => {
    const scan = await startChannelProbe(CHANNELS, { auto_save_badges: false });
    desktop.emit('probe:batch', [result('src_1', scan.scanId)]);
    desktop.emit('probe:finished', summary(scan.scanId, 1));
    await scan.finished;
    expect(badgeWrites).toHaveLength(0);
    expect(await db.channelMetadata.get('src_1')).toBeUndefined();
  });

  it('passes on a refused start and stops listening', async () => {
    refuseStart = 'No channels provided to probe';
    await expect(startChannelProbe([])).rejects.toBe('No channels provided to probe');
    expect(desktop.listening()).toBe(0);
  });

  it('gives each scan an id of its own', async () => {
    const first = await startChannelProbe(CHANNELS);
    const second = await startChannelProbe(CHANNELS);
    expect(first.scanId).not.toBe(second.scanId);
    first.detach();
    second.detach();
    expect(desktop.listening()).toBe(0);
  });
});
