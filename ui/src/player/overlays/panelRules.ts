// The figures the panels over the player draw: the account's share of its
// connections, and how far the programme that plays has come.

/** The meter of connections in use: only when both are numbers and a limit above 0 is known. */
export function usageOf(active: string, limit: string): { percent: number; full: boolean } | null {
  const used = Number(active);
  const allowed = Number(limit);
  if (active.trim() === '' || limit.trim() === '' || !Number.isFinite(used) || !Number.isFinite(allowed) || allowed <= 0) return null;
  return { percent: Math.min(100, Math.max(0, Math.round((used / allowed) * 100))), full: used >= allowed };
}

export interface ProgrammeProgress {
  /** 0 to 100. */
  percent: number;
  minutesLeft: number;
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, value));

/** A catch-up programme by the player's position and duration, in seconds. */
export function catchupProgress(position: number, duration: number): ProgrammeProgress {
  if (!(duration > 0)) return { percent: 0, minutesLeft: 0 };
  return { percent: clampPercent((position / duration) * 100), minutesLeft: Math.max(0, Math.ceil((duration - position) / 60)) };
}

/** A live programme by the clock, all in milliseconds. */
export function liveProgress(start: number, end: number, now: number): ProgrammeProgress {
  if (!(end > start)) return { percent: 0, minutesLeft: 0 };
  return { percent: clampPercent(((now - start) / (end - start)) * 100), minutesLeft: Math.max(0, Math.ceil((end - now) / 60_000)) };
}

/** The minutes left split as the overlay writes them: hours only from an hour up. */
export function leftParts(minutes: number): { hours: number; minutes: number } {
  return minutes >= 60 ? { hours: Math.floor(minutes / 60), minutes: minutes % 60 } : { hours: 0, minutes };
}
