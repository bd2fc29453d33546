// @vitest-environment node
// The page's score of a scan, and the table's tab filter, search and sort keys.
import { describe, expect, it } from 'vitest';
import type { ProbeResult } from '../probe';
import { computeProbeHealth, healthLabel, mergeResults, sortKey, visibleResults, type SortColumn } from './probeHealth';

const result = (id: string, fields: Partial<ProbeResult> = {}): ProbeResult => ({
  stream_id: id, source_id: 's', name: id, url: `http://127.0.0.1:9/${id}.ts`, status: 'alive', ...fields,
});

describe('computeProbeHealth', () => {
  it('scores one 1080p 50 fps channel answering in 100 ms as 9.8, "Excellent"', () => {
    expect(computeProbeHealth([result('a', { quality_label: '1080p', fps: 50, latency_ms: 100 })])).toEqual({
      overall: 9.8, pingScore: 10, qualityScore: 9.3, livenessScore: 10, statusLabel: 'Excellent',
    });
  });

  it('is "Critical" at zero without results', () => {
    expect(computeProbeHealth([])).toEqual({ overall: 0, pingScore: 0, qualityScore: 0, livenessScore: 0, statusLabel: 'Critical' });
  });

  it('counts the dead in liveness only, and takes 1200 ms when no alive channel measured a latency', () => {
    const health = computeProbeHealth([result('a', { resolution: '1080p' }), result('b', { status: 'dead', latency_ms: 5 })]);
    expect(health.livenessScore).toBe(5);
    expect(health.pingScore).toBe(0);
    expect(health.qualityScore).toBe(6.3); // 0.9 × 0.7
    expect(health.overall).toBe(4.4);
  });

  it.each([
    [8.5, 'Excellent'], [8.4, 'Good'], [7, 'Good'], [6.9, 'Fair'], [5, 'Fair'], [4.9, 'Poor'], [3, 'Poor'], [2.9, 'Critical'],
  ] as const)('labels %s as %s', (overall, label) => expect(healthLabel(overall)).toBe(label));
});

describe('the results table', () => {
  const rows = [
    result('a', { name: 'Alpha', status: 'dead' }),
    result('b', { name: 'bravo', quality_label: '1080p', fps: 25, video_codec: 'h264', video_bitrate_kbps: 4321, latency_ms: 80 }),
    result('c', { name: 'Charlie', status: 'geoblocked', latency_ms: 40 }),
    result('d', { name: 'Delta', quality_label: 'SD', fps: 50, audio_channels: 'Stereo', latency_ms: 300 }),
    result('e', { name: 'echo', status: 'drm' }),
    result('f', { name: 'Foxtrot', status: 'placeholder' }),
  ];
  const ids = (list: ProbeResult[]) => list.map((r) => r.stream_id);

  it.each([
    ['status', ['b', 'd', 'c', 'e', 'a', 'f']],
    ['name', ['a', 'b', 'c', 'd', 'e', 'f']],
    ['quality', ['a', 'c', 'e', 'f', 'd', 'b']],
    ['fps', ['a', 'c', 'e', 'f', 'b', 'd']],
    ['videoBitrate', ['a', 'c', 'd', 'e', 'f', 'b']],
    ['latency', ['c', 'b', 'd', 'a', 'e', 'f']],
  ] as [SortColumn, string[]][])('sorts by %s ascending, equal keys in their order', (column, order) => {
    expect(ids(visibleResults(rows, { tab: 'all', search: '', sort: column, ascending: true }))).toEqual(order);
  });

  it('flips the direction and keeps equal keys in their order', () => {
    expect(ids(visibleResults(rows, { tab: 'all', search: '', sort: 'latency', ascending: false }))).toEqual(['a', 'e', 'f', 'd', 'b', 'c']);
  });

  it('gives missing numbers the lowest key, missing latency the slowest', () => {
    expect([sortKey(rows[0], 'fps'), sortKey(rows[0], 'audioBitrate'), sortKey(rows[0], 'latency')]).toEqual([-1, -1, 999999]);
  });

  it('filters by tab, then by a search on name, quality, codec or rounded bitrate', () => {
    const view = (tab: 'all' | 'alive' | '1080p', search: string) => ids(visibleResults(rows, { tab, search, sort: null, ascending: true }));
    expect(view('alive', '')).toEqual(['b', 'd']);
    expect(view('1080p', '')).toEqual(['b']);
    expect(view('all', '  H264 ')).toEqual(['b']);
    expect(view('all', '432')).toEqual(['b']);
    expect(view('all', 'sd')).toEqual(['d']);
  });

  it('replaces a channel already listed in place, never listing it twice', () => {
    const merged = mergeResults([rows[0], rows[1]], [result('a', { name: 'Alpha', status: 'alive' }), result('z')]);
    expect(merged.map((r) => [r.stream_id, r.status])).toEqual([['a', 'alive'], ['b', 'alive'], ['z', 'alive']]);
  });
});
