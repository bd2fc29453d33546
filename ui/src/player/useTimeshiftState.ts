// The last usable time-shift report, for the live seek bar.
import { useEffect, useState } from 'react';
import { listenAll } from '../bridge';

export interface TimeshiftReport {
  cacheStart: number;
  cacheEnd: number;
  timePos: number;
  behindLive: number;
  cachedDuration: number;
}

/** A report with a second or less of cache says nothing a seek bar could use. */
export function usableTimeshiftReport(report: Partial<TimeshiftReport> | null | undefined): report is TimeshiftReport {
  return typeof report?.cachedDuration === 'number' && report.cachedDuration > 1;
}

export function useTimeshiftState(enabled: boolean): TimeshiftReport | null {
  const [report, setReport] = useState<TimeshiftReport | null>(null);
  useEffect(() => {
    if (!enabled) return;
    const listeners = listenAll([
      [
        'timeshift-update',
        (payload) => {
          const next = payload as Partial<TimeshiftReport> | null;
          if (usableTimeshiftReport(next)) setReport(next);
        },
      ],
    ]);
    return () => {
      listeners.stop();
      setReport(null);
    };
  }, [enabled]);
  return report;
}
