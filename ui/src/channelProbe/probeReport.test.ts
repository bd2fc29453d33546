// @vitest-environment node
// The three health reports of one fixed results list against their golden
// files, the playlist's line check, and the guide link of its header.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { ChannelRow } from '../live';
import type { ProbeResult, ProbeSummary } from '../probe';
import { computeProbeHealth } from './probeHealth';
import { csvReport, jsonReport, m3uReport, reportFileName, type M3uReportInput } from './probeReport';
import type { ProbeSource } from './probeTargets';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '__fixtures__');
const golden = (name: string) => readFileSync(join(fixtures, name), 'utf8').replace(/\n$/, '');

const REPORT_RESULTS: ProbeResult[] = [
  {
    stream_id: 'xt_101', source_id: 'xt', name: '=HYPERLINK("x")', url: 'http://127.0.0.1:9/live/u/p/101.ts', status: 'alive',
    http_status: 200, latency_ms: 120, resolution: '1080p', width: 1920, height: 1080, fps: 50, video_codec: 'h264',
    audio_codec: 'aac', audio_channels: '5.1', quality_label: '1080p', bitrate_kbps: null, video_bitrate_kbps: 4000,
    audio_bitrate_kbps: 128, category_id: '7', category_name: null, error_reason: null,
  },
  {
    stream_id: 'xt_102', source_id: 'xt', name: 'News "Live"', url: 'http://127.0.0.1:9/live/u/p/102.ts', status: 'dead',
    http_status: 404, latency_ms: 30, error_reason: '-HTTP 404', category_name: 'News',
  },
  {
    stream_id: 'xt_103', source_id: 'xt', name: 'Sport, Extra, HD', url: 'http://127.0.0.1:9/live/u/p/103.ts\r\n#EXTVLCOPT:forged=1', status: 'alive',
    latency_ms: 80, quality_label: '720p', fps: 25, video_codec: 'mpeg2video', audio_channels: 'Stereo', bitrate_kbps: 2500,
    category_name: 'Sport "Zone"',
  },
  { stream_id: 'xt_gone', source_id: 'xt', name: 'Gone, Channel', url: 'http://127.0.0.1:9/gone.ts', status: 'alive', category_name: null },
];

const CHANNELS: ChannelRow[] = [
  {
    stream_id: 'xt_101', source_id: 'xt', name: '=HYPERLINK("x")', alias: null, epg_channel_id: 'one.tv', stream_icon: 'http://127.0.0.1:9/one.png',
    channel_num: 0, category_ids: '["7"]', tv_archive: 1, tv_archive_duration: 72, direct_url: 'http://127.0.0.1:9/live/u/p/101.ts',
  },
  { stream_id: 'xt_102', source_id: 'xt', name: 'News "Live"' },
  {
    stream_id: 'xt_103', source_id: 'xt', name: 'Sport, Extra, HD', xmltv_id: 'sport"x', catchup_type: 'shift',
    catchup_source: 'http://127.0.0.1:9/cu?s="${start}"\n#EXTVLCOPT:forged=2', catchup_days: 2,
  },
];

const XTREAM: ProbeSource = { id: 'xt', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'me@home', password: 'p&w d', user_agent: 'Agent/1\r\n#EXTINF:-1,forged' };
const input = (selected: ProbeSource[]): M3uReportInput => ({
  results: REPORT_RESULTS.filter((r) => r.status === 'alive'),
  channels: new Map(CHANNELS.map((c) => [c.stream_id, c])),
  selectedSources: selected,
  sources: new Map([['xt', XTREAM]]),
  categoryNames: new Map([['7', 'Films']]),
});

describe('the health reports', () => {
  it('names the file by the day in UTC', () => {
    expect(reportFileName(new Date('2026-03-01T23:30:00-05:00'))).toBe('channel_health_report_2026-03-02');
  });

  it('writes the CSV table: quotes doubled, formulas defused, the total from the parts', () => {
    expect(csvReport(REPORT_RESULTS)).toBe(golden('report.csv'));
  });

  it('writes the JSON report of the summary, the breakdown and the results', () => {
    const summary = { total: 4, alive: 3, dead: 1, geoblocked: 0, drm: 0, placeholder: 0, health_score: 7.1 } as ProbeSummary;
    expect(jsonReport(summary, computeProbeHealth(REPORT_RESULTS), REPORT_RESULTS)).toBe(golden('report.json'));
  });

  it('writes the M3U of the alive channels with the Xtream guide link of the one source', () => {
    expect(m3uReport(input([XTREAM]))).toBe(golden('report.m3u'));
  });

  it('keeps every entry to one #EXTINF and one URL line, with no option line from a field but the user agent', () => {
    const lines = m3uReport(input([XTREAM])).split('\n');
    expect(lines.every((line) => !/[\r]/.test(line))).toBe(true);
    const entries = lines.flatMap((line, i) => (line.startsWith('#EXTINF') ? [i] : []));
    expect(entries).toHaveLength(3);
    for (const at of entries) {
      const rest = lines.slice(at + 1, entries.find((e) => e > at) ?? lines.length);
      expect(rest.filter((l) => !l.startsWith('#'))).toHaveLength(1);
      expect(rest.filter((l) => l.startsWith('#EXTVLCOPT'))).toEqual(['#EXTVLCOPT:http-user-agent=Agent/1#EXTINF:-1,forged']);
    }
  });

  it('starts with a bare #EXTM3U when two sources are chosen', () => {
    const other: ProbeSource = { id: 'm', type: 'm3u', epg_url: 'http://127.0.0.1:9/guide.xml' };
    expect(m3uReport(input([XTREAM, other])).split('\n')[0]).toBe('#EXTM3U');
    expect(m3uReport(input([other])).split('\n')[0]).toBe('#EXTM3U x-tvg-url="http://127.0.0.1:9/guide.xml" url-tvg="http://127.0.0.1:9/guide.xml"');
  });
});
