// Calendar days for the league schedule: the week rail around an anchor and
// the month grid of the date picker. Days are local calendar days.

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The seven days from the anchor less three to the anchor plus three. */
export function railDays(anchor: Date): Date[] {
  return Array.from({ length: 7 }, (_, i) => addDays(anchor, i - 3));
}

/** The rail's anchor after a selection: kept while the selected day is on the rail, else the selected day. */
export function railAnchor(anchor: Date, selected: Date): Date {
  return railDays(anchor).some((day) => sameDay(day, selected)) ? anchor : startOfDay(selected);
}

/**
 * The picker's grid for a month: the previous month's days that fill the
 * first week (weeks start on Sunday), the month, and the next month's days
 * that complete the last week.
 */
export function monthGrid(year: number, month: number): { date: Date; inMonth: boolean }[] {
  const first = new Date(year, month, 1);
  const days = new Date(year, month + 1, 0).getDate();
  const lead = first.getDay();
  const cells = Math.ceil((lead + days) / 7) * 7;
  return Array.from({ length: cells }, (_, i) => {
    const date = new Date(year, month, 1 - lead + i);
    return { date, inMonth: date.getMonth() === first.getMonth() };
  });
}

/** A team league's games of one local day, by start time; the rest go. */
export function gamesOfDay<T extends { startTime: Date }>(events: readonly T[], day: Date): T[] {
  return events.filter((event) => sameDay(event.startTime, day)).sort((a, b) => a.startTime.getTime() - b.startTime.getTime());
}
