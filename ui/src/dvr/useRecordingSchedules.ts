// The planned and running recordings, read every 5 s by one poll that every
// reader shares (the title bar's indicator and the guide's marks read it
// together, and the table is read once for all of them).
import { useSyncExternalStore } from 'react';
import { getScheduledRecordings, type DvrSchedule } from './dvrOperations';

export const SCHEDULE_POLL_MS = 5000;

interface Snapshot {
  schedules: DvrSchedule[];
  isRecording: boolean;
}

const EMPTY: Snapshot = { schedules: [], isRecording: false };

let snapshot: Snapshot = EMPTY;
const readers = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | null = null;

async function read(): Promise<void> {
  let schedules: DvrSchedule[];
  try {
    schedules = await getScheduledRecordings();
  } catch {
    // The last rows stay until the library answers again.
    return;
  }
  if (timer === null) return;
  snapshot = { schedules, isRecording: schedules.some((row) => row.status === 'recording') };
  for (const reader of readers) reader();
}

function subscribe(reader: () => void): () => void {
  readers.add(reader);
  if (timer === null) {
    timer = setInterval(() => void read(), SCHEDULE_POLL_MS);
    void read();
  }
  return () => {
    readers.delete(reader);
    if (readers.size > 0 || timer === null) return;
    clearInterval(timer);
    timer = null;
    snapshot = EMPTY;
  };
}

export function useRecordingSchedules(): Snapshot {
  return useSyncExternalStore(subscribe, () => snapshot);
}
