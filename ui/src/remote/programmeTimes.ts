// How far a programme has run and how long it has left, as the phone shows it.
import type { GuideProgramme } from './protocol';

export interface ProgrammeRow {
  stream_id?: string;
  title: string | null;
  start: string;
  end: string;
  description?: string | null;
}

/** "2h 5m" for more than an hour, else "40m"; whole minutes, never below 0. */
export function minutesLeftText(minutes: number): string {
  return minutes > 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes}m`;
}

/** The elapsed share (0..100) and the remaining text with its ending ("remaining" or "left"). */
export function programmeProgress(start: string, end: string, now: number, ending: 'remaining' | 'left'): { progress_percent: number; time_remaining: string } {
  const from = Date.parse(start);
  const to = Date.parse(end);
  const length = to - from;
  if (!(length > 0)) return { progress_percent: 0, time_remaining: '' };
  const progress = Math.min(100, Math.max(0, Math.round(((now - from) / length) * 100)));
  const minutes = Math.max(0, Math.round((to - now) / 60_000));
  return { progress_percent: progress, time_remaining: `${minutesLeftText(minutes)} ${ending}` };
}

export function guideProgramme(row: ProgrammeRow, now: number): GuideProgramme {
  return { title: row.title ?? '', start: row.start, end: row.end, ...programmeProgress(row.start, row.end, now, 'left') };
}
