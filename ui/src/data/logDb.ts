// The data layer's debug log: written only while debug logging is on, and
// never able to break the operation that logs.
export function logDb(message: string | (() => string), tag = 'db'): void {
  if (typeof window === 'undefined' || !window.__debugLoggingEnabled) return;
  try {
    const text = typeof message === 'function' ? message() : message;
    window.debug?.logFromRenderer(`[${tag}] ${text}`);
  } catch {
    // Logging is best effort.
  }
}
