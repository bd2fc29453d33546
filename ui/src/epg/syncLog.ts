// The sync engine's debug log: one line per step of a guide pass, written only
// while debug logging is on, never with a user name or password in it.
import { redactSecrets } from '../common/redact';

/** The text with every URL's user info, user-name and password values (and Xtream path credentials) masked. */
export function maskUrls(text: string): string {
  return redactSecrets(text);
}

/**
 * A URL as a log line may show it: masked first, then cut to `limit`
 * characters, so a cut can never leave part of a secret behind the mask.
 */
export function logUrl(url: string, limit?: number): string {
  const masked = maskUrls(url);
  return limit === undefined ? masked : masked.slice(0, limit);
}

/** Writes "[area] text" to the debug log when debug logging is on; a failed write is ignored. */
export function syncLog(text: string, area = 'sync'): void {
  if (typeof window === 'undefined' || window.__debugLoggingEnabled !== true) return;
  try {
    window.debug?.logFromRenderer(`[${area}] ${maskUrls(text)}`);
  } catch {
    // Logging never breaks a pass.
  }
}

/** The EPG passes' lines. */
export const epgLog = (text: string) => syncLog(text, 'epg');
