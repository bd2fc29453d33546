// The rules of playback that need no player: catch-up windows, when a stored
// position is worth resuming, the paths of recordings and the ids that watch
// history is kept under.

export interface CatchupPaddings {
  startPaddingMinutes: number;
  endPaddingMinutes: number;
  continuePlaying: boolean;
}

/** Longest catch-up window "continue playing" asks for, unless the programme itself is longer. */
export const CONTINUE_PLAYING_LIMIT_MINUTES = 720;

/**
 * The window a catch-up programme loads: it starts the start padding early;
 * it lasts the programme plus both paddings, or with "continue playing" up to
 * now (at most 720 minutes, never less than the programme with its start padding).
 */
export function catchupWindow(
  programmeStartMs: number,
  programmeMinutes: number,
  paddings: CatchupPaddings,
  nowMs: number,
): { startMs: number; durationMinutes: number } {
  const startMs = programmeStartMs - paddings.startPaddingMinutes * 60_000;
  const withStart = programmeMinutes + paddings.startPaddingMinutes;
  const durationMinutes = paddings.continuePlaying
    ? Math.max(withStart, Math.min(CONTINUE_PLAYING_LIMIT_MINUTES, Math.ceil((nowMs - startMs) / 60_000)))
    : withStart + paddings.endPaddingMinutes;
  return { startMs, durationMinutes };
}

/** Where a seek inside a catch-up programme lands in the reloaded window. */
export function catchupSeekTarget(offsetSeconds: number, startPaddingMinutes: number): number {
  return offsetSeconds + startPaddingMinutes * 60;
}

/**
 * Whether a stored position resumes: more than a glance (10 s or 1 percent)
 * and not practically finished (95 percent). A total of 0 means unknown.
 */
export function resumesAt(progressSeconds: number, totalSeconds: number): boolean {
  if (!(progressSeconds > 0)) return false;
  const percent = totalSeconds > 0 ? (progressSeconds / totalSeconds) * 100 : Infinity;
  return (progressSeconds >= 10 || percent > 1) && (totalSeconds <= 0 || percent < 95);
}

/** A recording's stored progress resumes by the same rule; the total must be known. */
export function recordingResumesAt(progressSeconds: number, totalSeconds: number): boolean {
  if (!(progressSeconds > 0) || !(totalSeconds > 0)) return false;
  const percent = (progressSeconds / totalSeconds) * 100;
  return (progressSeconds >= 10 || percent > 1) && percent < 95;
}

/** A synced progress fraction resumes when strictly between 2 and 95 percent. */
export function fractionResumes(fraction: number): boolean {
  return fraction > 0.02 && fraction < 0.95;
}

/**
 * The address a recording plays from: one still being written is read as it
 * grows ("appending://" and its absolute path), a finished one by its path.
 * The desktop plays local files by their plain path only.
 */
export function recordingPlayPath(filePath: string, status: string | null | undefined): string {
  const path = filePath.replace(/^file:\/\//, '');
  return status === 'recording' ? `appending://${path.replace(/\\/g, '/')}` : path;
}

export interface MediaRef {
  mediaId?: string | null;
  source_id?: string | null;
  url?: string | null;
}

/** The id watch history keeps an item under, if it has one. */
export function mediaIdOf(item: MediaRef): string | null {
  if (item.mediaId) return item.mediaId;
  if (item.source_id && item.url) return `${item.source_id}_${item.url}`;
  return null;
}

/** A series media id "SERIES_ep_EPISODE" as its two parts, else null. */
export function splitEpisodeMediaId(mediaId: string): { seriesId: string; episodeId: string } | null {
  const parts = mediaId.split('_ep_');
  return parts.length === 2 ? { seriesId: parts[0], episodeId: parts[1] } : null;
}

/**
 * A counter of requests: each `next()` supersedes the earlier ones, so a
 * start that awaited something can tell whether it is still wanted.
 */
export class RequestGeneration {
  private current = 0;

  next(): number {
    this.current += 1;
    return this.current;
  }

  /** The generation of the request made last. */
  now(): number {
    return this.current;
  }

  isCurrent(generation: number): boolean {
    return generation === this.current;
  }
}
