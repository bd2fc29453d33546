// The page's side of the desktop logo cache: logos come back as data URLs, so
// the page never needs file access. Each URL is asked for at most once while
// the page lives; a failure falls back to the URL itself.
import { invoke, isDesktopShell } from '../../bridge';

export interface LogoCacheStats {
  total_files: number;
  total_bytes: number;
  enabled: boolean;
  max_bytes: number;
  ttl_days: number;
}

const MIB = 1_048_576;
const memo = new Map<string, string>();
const inFlight = new Map<string, Promise<string>>();

export async function getCachedLogoUrl(url: string, enabled = true): Promise<string> {
  if (url === '' || !enabled || !isDesktopShell()) return url;
  const known = memo.get(url);
  if (known !== undefined) return known;
  const running = inFlight.get(url);
  if (running !== undefined) return running;
  const request = invoke<string>('get_cached_logo_path', { url })
    .then((answer) => (typeof answer === 'string' && answer !== '' ? answer : url))
    .catch(() => url)
    .then((result) => {
      memo.set(url, result);
      return result;
    })
    .finally(() => inFlight.delete(url));
  inFlight.set(url, request);
  return request;
}

/** The memoised answer for a URL, when there is one: tiles start from it without waiting. */
export function peekCachedLogoUrl(url: string): string | undefined {
  return memo.get(url);
}

export async function getLogoCacheStats(enabled = true, maxMb = 250, ttlDays = 30): Promise<LogoCacheStats> {
  const fallback = { total_files: 0, total_bytes: 0, enabled, max_bytes: maxMb * MIB, ttl_days: ttlDays };
  if (!isDesktopShell()) return fallback;
  try {
    return await invoke<LogoCacheStats>('get_logo_cache_stats', { enabled, maxBytes: maxMb * MIB, ttlDays });
  } catch {
    return fallback;
  }
}

export async function pruneLogoCache(maxBytes: number, ttlDays: number): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    await invoke('prune_logo_cache', { maxBytes, ttlDays });
    return true;
  } catch {
    return false;
  }
}

export async function clearLogoCache(): Promise<boolean> {
  memo.clear();
  if (!isDesktopShell()) return true;
  try {
    await invoke('clear_logo_cache');
    return true;
  } catch {
    return false;
  }
}

/** The start-up prune, when the cache is on; failures are ignored. */
export function pruneLogoCacheAtStart(settings: { logoCacheEnabled?: unknown; logoCacheMaxMb?: unknown; logoCacheTtlDays?: unknown }): void {
  if (settings.logoCacheEnabled !== true) return;
  const maxMb = typeof settings.logoCacheMaxMb === 'number' && settings.logoCacheMaxMb > 0 ? settings.logoCacheMaxMb : 0;
  const ttl = typeof settings.logoCacheTtlDays === 'number' ? settings.logoCacheTtlDays : 30;
  void pruneLogoCache(maxMb * MIB, ttl);
}
