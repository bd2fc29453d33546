// The recordings the guide marks: the DVR's planned and running schedules,
// from the 5 s poll every reader shares (a failed read keeps the last list),
// as the entries the programme blocks and the search cards test against.
import { useMemo } from 'react';
import { useRecordingSchedules } from '../dvr';
import { type ActiveRecording, toActiveRecording } from './programBlock';

export function useActiveRecordings(): readonly ActiveRecording[] {
  const { schedules } = useRecordingSchedules();
  return useMemo(() => schedules.map(toActiveRecording), [schedules]);
}
