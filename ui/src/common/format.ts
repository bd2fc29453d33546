// Small formatters the screens share.

/** A play position or length in seconds as the clock shows it: 1:05:09, or 5:09 under an hour. */
export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = String(whole % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB'] as const;

/** A size in the largest unit (powers of 1024, up to GB) that keeps it at least 1, to two decimals at most. */
export function formatBytes(bytes: number): string {
  if (!bytes) return '0 B';
  const step = Math.min(BYTE_UNITS.length - 1, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))));
  return `${Number((bytes / 1024 ** step).toFixed(2))} ${BYTE_UNITS[step]}`;
}

/** Bytes per second in KB/s below 1024 KB/s, else in MB/s. */
export function formatSpeed(bytesPerSecond: number | null | undefined): string {
  if (!bytesPerSecond) return '0 KB/s';
  const kilobytes = bytesPerSecond / 1024;
  return kilobytes < 1024 ? `${kilobytes.toFixed(1)} KB/s` : `${(kilobytes / 1024).toFixed(2)} MB/s`;
}
