// The logo cache's figures as the LiveTV logo page shows them.

export const MIB = 1_048_576;

/** A size in B, KB, MB or GB (powers of 1024), with at most two decimals and no trailing zeros. */
export function formatCacheBytes(bytes: number): string {
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = Math.max(0, Number.isFinite(bytes) ? bytes : 0);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${Number(value.toFixed(2))} ${units[unit]}`;
}

/** The share of the limit in use, in whole percent held at 100; null without a limit. */
export function cacheUsagePercent(totalBytes: number, limitMb: number): number | null {
  if (!(limitMb > 0)) return null;
  return Math.min(100, Math.round((totalBytes / (limitMb * MIB)) * 100));
}

/** The prune a changed limit or lifetime asks for: the limit in bytes (0 for none) and the days. */
export function pruneArguments(limitMb: number, ttlDays: number): { maxBytes: number; ttlDays: number } {
  return { maxBytes: limitMb > 0 ? limitMb * MIB : 0, ttlDays: ttlDays > 0 ? ttlDays : 0 };
}
