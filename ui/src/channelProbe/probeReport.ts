// The health report of a finished scan, as the user saves it: a JSON file of
// the whole scan, a CSV table of the channels, or an M3U playlist of the
// channels that answered. Provider values are never trusted to be one line
// or to be plain text: the playlist goes through the one M3U field writer,
// and a CSV cell that a spreadsheet would run as a formula is defused.
import { m3uAttributes, m3uHeader, m3uLine, m3uUrlLine } from '../common/m3uText';
import { parseCategoryIds, type ChannelRow } from '../live';
import type { ProbeResult, ProbeSummary } from '../probe';
import type { ProbeHealth } from './probeHealth';
import type { ProbeSource } from './probeTargets';

export type ReportFormat = 'csv' | 'json' | 'm3u';

/** "channel_health_report_" and the day in UTC. */
export const reportFileName = (now: Date = new Date()) => `channel_health_report_${now.toISOString().slice(0, 10)}`;

export function jsonReport(summary: ProbeSummary | null, health: ProbeHealth, results: readonly ProbeResult[]): string {
  return JSON.stringify({ summary: summary ?? null, health, channels: results }, null, 2);
}

const FORMULA_START = /^[=+\-@]/;
const NEEDS_QUOTES = /[",\r\n]/;

/**
 * A quoted cell, on one line (a row is one line of the file); a text a
 * spreadsheet would read as a formula gets a leading `'` inside the quotes.
 */
function quoted(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value).replace(/[\r\n]+/g, ' ');
  const safe = FORMULA_START.test(text) ? `'${text}` : text;
  return `"${safe.replace(/"/g, '""')}"`;
}

/** A cell written bare unless it must be quoted: a number as it is, a text only when it holds no separator or formula start. */
function bare(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  const text = String(value);
  return FORMULA_START.test(text) || NEEDS_QUOTES.test(text) ? quoted(text) : text;
}

const CSV_HEADER = [
  'Name', 'Status', 'Resolution', 'FPS', 'Video Codec', 'Video Bitrate (kbps)', 'Audio Codec', 'Audio Layout',
  'Audio Bitrate (kbps)', 'Total Bitrate (kbps)', 'Latency (ms)', 'Error', 'URL',
];

function totalBitrate(result: ProbeResult): number | null {
  if (typeof result.bitrate_kbps === 'number') return result.bitrate_kbps;
  const sum = (result.video_bitrate_kbps ?? 0) + (result.audio_bitrate_kbps ?? 0);
  return sum > 0 ? sum : null;
}

export function csvReport(results: readonly ProbeResult[]): string {
  const lines = results.map((r) =>
    [
      quoted(r.name),
      bare(r.status),
      bare(r.quality_label ?? r.resolution),
      bare(r.fps),
      bare(r.video_codec),
      bare(r.video_bitrate_kbps),
      bare(r.audio_codec),
      bare(r.audio_channels),
      bare(r.audio_bitrate_kbps),
      bare(totalBitrate(r)),
      bare(r.latency_ms),
      quoted(r.error_reason),
      quoted(r.url),
    ].join(','),
  );
  return [CSV_HEADER.join(','), ...lines].join('\n');
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));
const archived = (value: unknown) => value !== null && value !== undefined && value !== '' && value !== 0 && value !== '0' && value !== false;

/** The guide link of the playlist header: the one chosen source's guide, or its Xtream account's. */
export function reportGuideUrl(selected: readonly ProbeSource[]): string | null {
  if (selected.length !== 1) return null;
  const [source] = selected;
  if (text(source.epg_url) !== '') return text(source.epg_url);
  if (source.type === 'xtream' && text(source.url) !== '' && text(source.username) !== '' && text(source.password) !== '') {
    const base = text(source.url).replace(/\/$/, '');
    return `${base}/xmltv.php?username=${encodeURIComponent(text(source.username))}&password=${encodeURIComponent(text(source.password))}`;
  }
  return null;
}

export interface M3uReportInput {
  /** The alive results, in list order. */
  results: readonly ProbeResult[];
  /** The channel rows by stream id; a channel that is gone is written from its result alone. */
  channels: ReadonlyMap<string, ChannelRow>;
  /** The sources chosen on the screen. */
  selectedSources: readonly ProbeSource[];
  /** Every source by id, for its user agent. */
  sources: ReadonlyMap<string, ProbeSource>;
  /** Category id -> name, as the screen lists them. */
  categoryNames: ReadonlyMap<string, string>;
}

function catchupDays(channel: ChannelRow | undefined): unknown {
  if (channel === undefined) return '';
  if (text(channel.catchup_days) !== '') return channel.catchup_days;
  const hours = Number(channel.tv_archive_duration);
  return text(channel.tv_archive_duration) !== '' && Number.isFinite(hours) ? Math.round(hours / 24) : '';
}

/** The playlist of the alive channels; `#EXTM3U` alone unless one source with a guide is chosen. */
export function m3uReport({ results, channels, selectedSources, sources, categoryNames }: M3uReportInput): string {
  const lines = [m3uHeader(reportGuideUrl(selectedSources))];
  for (const result of results) {
    const channel = channels.get(result.stream_id);
    const display = text(channel?.alias) || text(channel?.name) || result.name;
    const firstCategory = parseCategoryIds(channel?.category_ids)[0];
    const group =
      text(result.category_name) ||
      (firstCategory === undefined ? '' : (categoryNames.get(firstCategory) ?? '')) ||
      text(channel?.source_category_display);
    const attributes: [string, unknown][] = [
      ['tvg-id', text(channel?.epg_channel_id) || text(channel?.xmltv_id)],
      ['tvg-name', (display || 'Unnamed Channel').replace(/,/g, '')],
      ['tvg-logo', channel?.stream_icon],
      ['tvg-chno', channel?.channel_num],
      ['group-title', group],
      ['catchup', text(channel?.catchup_type) || (archived(channel?.tv_archive) ? 'default' : '')],
      ['catchup-days', catchupDays(channel)],
      ['catchup-source', channel?.catchup_source],
    ];
    const written = attributes.filter(([, value]) => text(value) !== '');
    lines.push(`#EXTINF:-1${m3uAttributes(written)},${m3uLine(display)}`);
    const agent = text(sources.get(result.source_id)?.user_agent);
    if (agent !== '') lines.push(`#EXTVLCOPT:http-user-agent=${m3uLine(agent)}`);
    lines.push(m3uUrlLine(result.url || text(channel?.direct_url)));
  }
  return lines.join('\n');
}
