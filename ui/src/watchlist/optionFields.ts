// The number fields of the watchlist's options: a typed text counts by its
// leading digits (0 when it does not begin with a number) and is kept within
// the field's range.
export const REMINDER_MINUTES_MAX = 120;
export const AUTOSWITCH_SECONDS_MAX = 300;

export function wholeNumberIn(text: string, max: number): number {
  const value = Number.parseInt(text, 10);
  if (!Number.isFinite(value)) return 0;
  return Math.min(max, Math.max(0, value));
}
