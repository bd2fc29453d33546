// One scan of the probe manager at a time: its state (running, paused, the
// last progress and summary, the results by channel) and its handle. The
// scan outlives a closed screen ("Run in Background") and is cancelled only
// when asked or when the manager itself goes away.
import { useCallback, useEffect, useRef, useState } from 'react';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import {
  cancelChannelProbe,
  pauseChannelProbe,
  resumeChannelProbe,
  startChannelProbe,
  type ProbeChannelInput,
  type ProbeOptions,
  type ProbeProgress,
  type ProbeResult,
  type ProbeScan,
  type ProbeSummary,
} from '../probe';
import { mergeResults } from './probeHealth';

export interface ScanState {
  running: boolean;
  paused: boolean;
  progress: ProbeProgress | null;
  summary: ProbeSummary | null;
  results: ProbeResult[];
}

const IDLE: ScanState = { running: false, paused: false, progress: null, summary: null, results: [] };
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useProbeScan() {
  const [state, setState] = useState<ScanState>(IDLE);
  const handle = useRef<ProbeScan | null>(null);
  const running = useRef(false);

  const forget = () => {
    handle.current?.detach();
    handle.current = null;
  };

  /** Starts a scan; a rerun keeps the shown progress, summary and results until its own arrive. */
  const start = useCallback(async (inputs: ProbeChannelInput[] | (() => Promise<ProbeChannelInput[]>), options: ProbeOptions, rerun: boolean) => {
    if (running.current) return;
    running.current = true;
    forget();
    setState((s) => (rerun ? { ...s, running: true, paused: false } : { ...IDLE, running: true }));
    try {
      const channels = typeof inputs === 'function' ? await inputs() : inputs;
      let scan: ProbeScan | null = null;
      const mine = () => scan === null || handle.current === scan;
      scan = await startChannelProbe(channels, options, {
        onProgress: (progress) => mine() && setState((s) => ({ ...s, progress })),
        onBatch: (batch) => mine() && setState((s) => ({ ...s, results: mergeResults(s.results, batch) })),
        onFinished: (summary) => {
          if (!mine()) return;
          running.current = false;
          handle.current = null;
          setState((s) => ({ ...s, summary, running: false, paused: false }));
        },
      });
      handle.current = scan;
    } catch (error) {
      logWarn('[Probe] The scan did not start:', redactSecrets(errorText(error)));
      running.current = false;
      setState((s) => ({ ...s, running: false, paused: false }));
    }
  }, []);

  const togglePause = useCallback(async () => {
    try {
      if (state.paused) {
        await resumeChannelProbe();
        setState((s) => ({ ...s, paused: false }));
      } else {
        await pauseChannelProbe();
        setState((s) => ({ ...s, paused: true }));
      }
    } catch {
      // No scan to pause: the state stays as it was.
    }
  }, [state.paused]);

  const stop = useCallback(async () => {
    // The handle keeps listening until the cancelled scan's summary arrives, so its last results still land.
    running.current = false;
    setState((s) => ({ ...s, running: false, paused: false }));
    await cancelChannelProbe().catch(() => undefined);
  }, []);

  /** One row replaced by a fresh answer. */
  const replaceResult = useCallback((result: ProbeResult) => setState((s) => ({ ...s, results: mergeResults(s.results, [result]) })), []);

  // The manager going away takes its scan with it.
  useEffect(
    () => () => {
      if (running.current) void cancelChannelProbe().catch(() => undefined);
    },
    [],
  );

  return { state, start, togglePause, stop, replaceResult };
}
