// The page's side of a background channel scan: it starts the scan under an
// id of its own, hears only that scan's reports (a cancelled scan's late
// results and summary carry the old id and are ignored), saves the alive
// results as badges as they come, and stops listening at its own summary.
import { invoke, listenAll } from '../bridge';
import { logWarn } from '../common/logger';
import { saveProbeBadges, type ProbedChannel, type ProbeResult } from './probeBadges';

export interface ProbeChannelInput extends ProbedChannel {
  user_agent?: string | null;
}

export interface ProbeOptions {
  concurrency?: number;
  timeout_secs?: number;
  max_retries?: number;
  measure_bitrate?: boolean;
  bitrate_sample_secs?: number;
  capture_screenshots?: boolean;
  screenshots_dir?: string | null;
  /** Saves alive results as badges as they arrive; on unless false. */
  auto_save_badges?: boolean;
}

/** The scan's counters by status, as its progress and its summary carry them. */
export interface ProbeCounts {
  total: number;
  alive: number;
  dead: number;
  geoblocked: number;
  drm: number;
  placeholder: number;
  /** The scan the report belongs to, when the page named one. */
  scan_id?: string;
}

export interface ProbeProgress extends ProbeCounts {
  current: number;
  channels_per_sec: number;
  elapsed_ms: number;
  eta_secs: number | null;
  active_stream_name: string | null;
}

export interface ProbeSummary extends ProbeCounts {
  quality_4k: number;
  quality_1080p: number;
  quality_720p: number;
  quality_sd: number;
  avg_latency_ms: number | null;
  elapsed_ms: number;
  health_score: number;
}

export interface ProbeScanHandlers {
  onProgress?(progress: ProbeProgress): void;
  onBatch?(results: ProbeResult[]): void;
  onFinished?(summary: ProbeSummary): void;
}

export interface ProbeScan {
  scanId: string;
  /** The summary, once the scan has ended and its badges are saved. */
  finished: Promise<ProbeSummary>;
  /** Stops listening without touching the scan. */
  detach(): void;
}

// The scan's event names, spelt apart from the translation keys they resemble.
const PROBE_PROGRESS = ['probe', 'progress'].join(':');
const PROBE_BATCH = ['probe', 'batch'].join(':');
const PROBE_FINISHED = ['probe', 'finished'].join(':');

let scans = 0;

function newScanId(): string {
  scans += 1;
  return `scan-${Date.now().toString(36)}-${scans}`;
}

/** Starts a scan; rejects with the desktop's text when it refuses ("No channels provided to probe"). */
export async function startChannelProbe(
  channels: readonly ProbeChannelInput[],
  options: ProbeOptions = {},
  handlers: ProbeScanHandlers = {},
): Promise<ProbeScan> {
  const scanId = newScanId();
  const autoSave = options.auto_save_badges !== false;
  let saving: Promise<unknown> = Promise.resolve();
  let finish: (summary: ProbeSummary) => void = () => {};
  const finished = new Promise<ProbeSummary>((resolve) => {
    finish = resolve;
  });
  const mine = (payload: unknown) => (payload as { scan_id?: unknown } | null)?.scan_id === scanId;
  const listening = listenAll([
    [PROBE_PROGRESS, (payload) => {
      if (mine(payload)) handlers.onProgress?.(payload as ProbeProgress);
    }],
    [PROBE_BATCH, (payload) => {
      if (!Array.isArray(payload)) return;
      const results = (payload as ProbeResult[]).filter(mine);
      if (results.length === 0) return;
      handlers.onBatch?.(results);
      // A badge that cannot be written leaves the scan going.
      if (autoSave) {
        saving = saving
          .then(() => saveProbeBadges(results))
          .catch((error: unknown) => logWarn('[Probe] Saving quality badges failed:', String(error)));
      }
    }],
    [PROBE_FINISHED, (payload) => {
      if (!mine(payload)) return;
      listening.stop();
      const summary = payload as ProbeSummary;
      void saving.then(() => {
        handlers.onFinished?.(summary);
        finish(summary);
      });
    }],
  ]);
  await listening.registered;
  try {
    await invoke<string>('start_channel_probe', { channels, options: { ...options, scan_id: scanId } });
  } catch (error) {
    listening.stop();
    throw error;
  }
  return { scanId, finished, detach: () => listening.stop() };
}

export const pauseChannelProbe = () => invoke<null>('pause_channel_probe');
export const resumeChannelProbe = () => invoke<null>('resume_channel_probe');
export const cancelChannelProbe = () => invoke<null>('cancel_channel_probe');

/** One user agent's answer of `probeStreamUserAgents`. */
export interface UserAgentProbeResult {
  /** "source", "none" or "browser". */
  id: string;
  label: string;
  user_agent: string | null;
  status: string;
  http_status: number | null;
  latency_ms: number | null;
  error_reason: string | null;
}

export interface FfmpegProbeStatus {
  available: boolean;
  binary_path?: string | null;
  version?: string | null;
}

const textOrNull = (value: string | null | undefined) => (value === undefined || value === null || value === '' ? null : value);

/** The same request with the source's user agent, none and a browser's, to tell a server keyed on the request. */
export const probeStreamUserAgents = (url: string, userAgent?: string | null, timeoutSecs?: number | null) =>
  invoke<UserAgentProbeResult[]>('probe_stream_user_agents', {
    url,
    userAgent: textOrNull(userAgent),
    timeoutSecs: timeoutSecs ?? null,
  });

/** One stream, HTTP then the media tool; the answer is a result without channel fields. */
export const probeSingleStream = (url: string, userAgent: string | null, timeoutSecs: number, measureBitrate: boolean) =>
  invoke<ProbeResult>('probe_single_stream', { url, userAgent: textOrNull(userAgent), timeoutSecs, measureBitrate });

/** Whether the media tool answers; a failure to ask counts as its absence. */
export async function checkProbeFfmpegStatus(): Promise<FfmpegProbeStatus> {
  try {
    return await invoke<FfmpegProbeStatus>('check_probe_ffmpeg_status');
  } catch {
    return { available: false };
  }
}
