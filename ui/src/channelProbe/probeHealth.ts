// What the probe manager makes of a results list: the health breakdown it
// shows and exports, the counts of its cards and tabs, and the table's tab
// filter, search and sort. Pure, so the screen and the report read one truth.
import type { ProbeResult } from '../probe';

export type HealthLabel = 'Excellent' | 'Good' | 'Fair' | 'Poor' | 'Critical';

export interface ProbeHealth {
  overall: number;
  pingScore: number;
  qualityScore: number;
  livenessScore: number;
  statusLabel: HealthLabel;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const qualityOf = (result: ProbeResult) => result.quality_label ?? result.resolution ?? '';

export function healthLabel(overall: number): HealthLabel {
  if (overall >= 8.5) return 'Excellent';
  if (overall >= 7) return 'Good';
  if (overall >= 5) return 'Fair';
  if (overall >= 3) return 'Poor';
  return 'Critical';
}

/**
 * The page's own score of a scan: liveness half, quality three tenths
 * (size class and smooth motion), latency a fifth. It differs from the
 * desktop's score of the summary, which counts the submitted channels.
 */
export function computeProbeHealth(results: readonly ProbeResult[]): ProbeHealth {
  if (results.length === 0) return { overall: 0, pingScore: 0, qualityScore: 0, livenessScore: 0, statusLabel: 'Critical' };
  const alive = results.filter((r) => r.status === 'alive');
  const livenessScore = Math.round((alive.length / results.length) * 100) / 10;
  const latencies = alive.map((r) => r.latency_ms).filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  const meanLatency = latencies.length === 0 ? 1200 : latencies.reduce((sum, v) => sum + v, 0) / latencies.length;
  const pingScore = clamp(Math.round(((1200 - meanLatency) / 110) * 10) / 10, 0, 10);
  let qualityScore = 0;
  if (alive.length > 0) {
    const count = (label: string) => alive.filter((r) => qualityOf(r) === label).length;
    const smooth = alive.filter((r) => typeof r.fps === 'number' && r.fps >= 50).length;
    const classes = (count('4K') * 1 + count('1080p') * 0.9 + count('720p') * 0.75) / alive.length;
    qualityScore = Math.min(10, Math.round((classes * 0.7 + (smooth / alive.length) * 0.3) * 100) / 10);
  }
  const overall = clamp(Math.round((livenessScore * 0.5 + qualityScore * 0.3 + pingScore * 0.2) * 10) / 10, 0, 10);
  return { overall, pingScore, qualityScore, livenessScore, statusLabel: healthLabel(overall) };
}

/** The statuses a rerun tries again. */
export const FAILED_STATUSES: ReadonlySet<string> = new Set(['dead', 'geoblocked', 'drm']);

export const RESULT_TABS = ['all', 'alive', 'dead', 'geoblocked', 'drm', '4K', '1080p', '720p', 'SD'] as const;
export type ResultTab = (typeof RESULT_TABS)[number];

export function tabCount(results: readonly ProbeResult[], tab: ResultTab): number {
  return results.filter((r) => inTab(r, tab)).length;
}

function inTab(result: ProbeResult, tab: ResultTab): boolean {
  if (tab === 'all') return true;
  if (tab === '4K' || tab === '1080p' || tab === '720p' || tab === 'SD') return result.quality_label === tab;
  return result.status === tab;
}

/** A result merged into the list by channel: a channel already listed is replaced in place. */
export function mergeResults(list: readonly ProbeResult[], incoming: readonly ProbeResult[]): ProbeResult[] {
  const next = [...list];
  const at = new Map(next.map((r, i) => [r.stream_id, i]));
  for (const result of incoming) {
    const index = at.get(result.stream_id);
    if (index === undefined) {
      at.set(result.stream_id, next.length);
      next.push(result);
    } else {
      next[index] = result;
    }
  }
  return next;
}

export type SortColumn = 'status' | 'name' | 'quality' | 'fps' | 'video' | 'audio' | 'videoBitrate' | 'audioBitrate' | 'latency';

const STATUS_RANK: Readonly<Record<string, number>> = { alive: 1, geoblocked: 2, drm: 3, dead: 4 };
const QUALITY_RANK: Readonly<Record<string, number>> = { '4K': 4, '1080p': 3, '720p': 2, SD: 1 };
const numberOr = (value: number | null | undefined, missing: number) => (typeof value === 'number' && Number.isFinite(value) ? value : missing);

/** The key a column sorts by; missing numbers sort as the lowest (latency: as the slowest). */
export function sortKey(result: ProbeResult, column: SortColumn): number | string {
  switch (column) {
    case 'status':
      return STATUS_RANK[result.status] ?? 99;
    case 'name':
      return result.name.toLowerCase();
    case 'quality':
      return QUALITY_RANK[result.quality_label ?? ''] ?? 0;
    case 'fps':
      return numberOr(result.fps, -1);
    case 'video':
      return (result.video_codec ?? '').toLowerCase();
    case 'audio':
      return (result.audio_channels ?? '').toLowerCase();
    case 'videoBitrate':
      return numberOr(result.video_bitrate_kbps, -1);
    case 'audioBitrate':
      return numberOr(result.audio_bitrate_kbps, -1);
    case 'latency':
      return numberOr(result.latency_ms, 999999);
  }
}

export interface TableView {
  tab: ResultTab;
  search: string;
  sort: SortColumn | null;
  ascending: boolean;
}

function matchesSearch(result: ProbeResult, needle: string): boolean {
  const texts = [result.name, result.category_name, qualityOf(result), result.video_codec];
  if (texts.some((text) => (text ?? '').toLowerCase().includes(needle))) return true;
  return [result.video_bitrate_kbps, result.audio_bitrate_kbps].some(
    (v) => typeof v === 'number' && String(Math.round(v)).includes(needle),
  );
}

/** The rows the table shows: the tab, then the search, then a stable sort. */
export function visibleResults(results: readonly ProbeResult[], view: TableView): ProbeResult[] {
  const needle = view.search.trim().toLowerCase();
  const shown = results.filter((r) => inTab(r, view.tab) && (needle === '' || matchesSearch(r, needle)));
  const column = view.sort;
  if (column === null) return shown;
  const sign = view.ascending ? 1 : -1;
  return shown
    .map((result, index) => ({ result, index, key: sortKey(result, column) }))
    .sort((a, b) => {
      if (a.key < b.key) return -sign;
      if (a.key > b.key) return sign;
      return a.index - b.index;
    })
    .map((entry) => entry.result);
}
