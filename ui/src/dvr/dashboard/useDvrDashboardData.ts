// The DVR screen's lists, kept current while the screen is open: a reload on
// every change of the DVR's tables, a poll of the running recordings once a
// second (their progress moves), and the recorder's own news of a start, an
// end or a failure. Loads may overlap; the last answer wins.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listenAll } from '../../bridge';
import { db } from '../../data/database';
import {
  getActiveRecordings,
  getCompletedRecordings,
  getScheduledRecordings,
  type ActiveRecording,
  type DvrRecording,
  type DvrSchedule,
} from '../dvrOperations';

export const RUNNING_POLL_MS = 1000;

// Joined so that it is not read as a translation key.
export const DVR_EVENT = ['dvr', 'event'].join(':');
const NEWS = new Set(['started', 'completed', 'failed']);
const TABLES = new Set(['dvr_schedules', 'dvr_recordings']);

export interface DvrDashboardData {
  /** Planned and running schedules, soonest first. */
  scheduled: DvrSchedule[];
  /** Recordings on disk or being written, newest first. */
  recorded: DvrRecording[];
  /** What ffmpeg writes now. */
  running: ActiveRecording[];
  loading: boolean;
  /** Reads both lists again; with the spinner over the tab while it reads. */
  reload(spinner: boolean): Promise<void>;
}

export function useDvrDashboardData(): DvrDashboardData {
  const [scheduled, setScheduled] = useState<DvrSchedule[]>([]);
  const [recorded, setRecorded] = useState<DvrRecording[]>([]);
  const [running, setRunning] = useState<ActiveRecording[]>([]);
  const [loading, setLoading] = useState(true);
  const mounted = useRef(false);
  const runningCount = useRef(0);

  const reload = useCallback(async (spinner: boolean) => {
    if (spinner) setLoading(true);
    try {
      const [schedules, recordings] = await Promise.all([getScheduledRecordings(), getCompletedRecordings()]);
      if (!mounted.current) return;
      setScheduled(schedules);
      setRecorded(recordings);
    } catch {
      // The lists shown stay until a read succeeds.
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    // A recording that starts or ends changes the number running: the
    // schedules' statuses are read again then, not every second.
    const poll = async () => {
      const list = await getActiveRecordings();
      if (!mounted.current) return;
      setRunning(list);
      if (list.length === runningCount.current) return;
      runningCount.current = list.length;
      try {
        const schedules = await getScheduledRecordings();
        if (mounted.current) setScheduled(schedules);
      } catch {
        // The next change of the count or of the tables reads them again.
      }
    };
    void reload(true);
    void poll();
    const timer = setInterval(() => void poll(), RUNNING_POLL_MS);
    const stopBus = db.events.subscribe((change) => {
      if (TABLES.has(change.tableName)) void reload(true);
    });
    const news = listenAll([
      [
        DVR_EVENT,
        (payload) => {
          if (!NEWS.has(String((payload as { event_type?: unknown } | null)?.event_type))) return;
          void reload(false);
          void poll();
        },
      ],
    ]);
    return () => {
      mounted.current = false;
      clearInterval(timer);
      stopBus();
      news.stop();
    };
  }, [reload]);

  return { scheduled, recorded, running, loading, reload };
}
