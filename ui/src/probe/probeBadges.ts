// Probe results as quality badges: the rows `saveProbeBadges` writes for the
// alive channels a scan or a quick probe measured, and the one-line summary
// of a single result.
import { invoke } from '../bridge';
import { db } from '../data/database';
import { clearMetadataCache, type ChannelMetadataRow } from './channelMetadata';
import { formatKbps, getQualityLabel } from './qualityLabels';

/** A channel as a scan takes it and names it again in its result. */
export interface ProbedChannel {
  stream_id: string;
  source_id: string;
  name: string;
  url: string;
  category_id?: string | null;
  category_name?: string | null;
}

/** One channel's verdict, as the desktop's probes send it. */
export interface ProbeResult extends ProbedChannel {
  status: string;
  http_status?: number | null;
  latency_ms?: number | null;
  resolution?: string | null;
  width?: number | null;
  height?: number | null;
  fps?: number | null;
  video_codec?: string | null;
  hdr_format?: string | null;
  audio_codec?: string | null;
  audio_channels?: string | null;
  quality_label?: string | null;
  bitrate_kbps?: number | null;
  video_bitrate_kbps?: number | null;
  audio_bitrate_kbps?: number | null;
  screenshot_path?: string | null;
  error_reason?: string | null;
  /** The scan the result belongs to, when the page named one. */
  scan_id?: string;
}

const SIZE_OF_LABEL: Readonly<Record<string, [number, number]>> = {
  '4K': [3840, 2160],
  '1080p': [1920, 1080],
  '720p': [1280, 720],
};

const given = (value: unknown): boolean => value !== null && value !== undefined && value !== '';
const positive = (value: number | null | undefined): number | null =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.round(value) : null;

function hasBadgeFacts(result: ProbeResult): boolean {
  return (
    given(result.quality_label) || given(result.resolution) || (given(result.width) && given(result.height)) ||
    given(result.fps) || given(result.audio_channels) || given(result.video_bitrate_kbps) ||
    given(result.audio_bitrate_kbps) || given(result.bitrate_kbps)
  );
}

/** The row a result gives; the size from the label when the tool read none. */
export function badgeRow(result: ProbeResult, lastUpdated: string): ChannelMetadataRow {
  const fromLabel = result.resolution ? SIZE_OF_LABEL[result.resolution] : undefined;
  const width = result.width ?? fromLabel?.[0] ?? null;
  const height = result.height ?? fromLabel?.[1] ?? null;
  const quality = result.quality_label || result.resolution ||
    (result.width && result.height ? getQualityLabel(result.width, 0) : 'SD');
  const video = positive(result.video_bitrate_kbps);
  const audio = positive(result.audio_bitrate_kbps);
  const sum = (video ?? 0) + (audio ?? 0);
  return {
    stream_id: result.stream_id,
    source_id: result.source_id,
    resolution_width: width,
    resolution_height: height,
    fps: result.fps ?? null,
    audio_channels: result.audio_channels || 'Stereo',
    quality_label: quality,
    video_bitrate_kbps: video,
    audio_bitrate_kbps: audio,
    bitrate_kbps: positive(result.bitrate_kbps) ?? (sum > 0 ? sum : null),
    last_updated: lastUpdated,
  };
}

// Without the bulk command the rows are written one at a time, each over the
// stored row's values where it has none of its own (as the bulk command does):
// a scan without bitrate measurement must not erase an earlier measurement.
async function writeRowsOneByOne(rows: readonly ChannelMetadataRow[]): Promise<void> {
  for (const row of rows) {
    const stored = (await db.channelMetadata.get(row.stream_id)) as unknown as ChannelMetadataRow | undefined;
    const merged: Record<string, unknown> = { ...row };
    if (stored !== undefined) {
      for (const [column, value] of Object.entries(row)) {
        if (value === null && column !== 'source_id' && column !== 'last_updated') merged[column] = stored[column as keyof ChannelMetadataRow];
      }
    }
    await db.channelMetadata.put(merged);
  }
}

/** Saves the alive results that carry a fact as badges; answers the rows written. */
export async function saveProbeBadges(results: readonly ProbeResult[]): Promise<number> {
  const kept = results.filter((result) => result.status === 'alive' && hasBadgeFacts(result));
  if (kept.length === 0) return 0;
  const now = new Date().toISOString();
  const rows = kept.map((result) => badgeRow(result, now));
  try {
    await invoke('bulk_upsert_channel_metadata', { items: rows });
  } catch {
    await writeRowsOneByOne(rows);
  }
  clearMetadataCache();
  db.events.notify('channelMetadata', 'update');
  return rows.length;
}

/** "1080p · 50fps · 5.1 · V: 4.5M · A: 128K", or the status when the result has no fact. */
export function formatProbeBadge(result: ProbeResult): string {
  const parts: string[] = [];
  const quality = result.quality_label || result.resolution || (result.height ? `${result.height}p` : '');
  if (quality) parts.push(quality);
  if (typeof result.fps === 'number' && result.fps > 0) parts.push(`${Math.round(result.fps)}fps`);
  if (result.audio_channels && result.audio_channels !== 'Stereo') parts.push(result.audio_channels);
  const video = formatKbps(result.video_bitrate_kbps);
  if (video !== undefined) parts.push(`V: ${video}`);
  const audio = formatKbps(result.audio_bitrate_kbps);
  if (audio !== undefined) parts.push(`A: ${audio}`);
  return parts.length > 0 ? parts.join(' · ') : result.status;
}
