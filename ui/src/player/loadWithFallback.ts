// Loading a URL into the player, and the same address with the other
// container forms providers serve when the first one fails (".ts" live links
// are often also offered as ".m3u8" and ".m3u").
import { localizeNativeError } from '../i18n';
import i18next from 'i18next';
import { logInfo, logWarn } from '../shell/logger';
import { isYouTubeUrl } from './predicates';

export interface LoadResult {
  success: boolean;
  url: string;
  error?: string;
}

/** What loading needs of the player: the user-agent property and a load that answers its outcome. */
export interface PlayerLoader {
  setUserAgent(userAgent: string): Promise<unknown>;
  load(url: string): Promise<{ success: boolean; error?: string }>;
}

const EXTENSION = /\.([a-z0-9]+)$/i;

/**
 * The alternative URLs of a failed load: live links try "m3u8" then "m3u",
 * other links "m3u8" then "ts", each only when it differs from the link's own
 * extension. Only the path changes; host and query stay.
 */
export function fallbackUrls(url: string, live: boolean): string[] {
  if (isYouTubeUrl(url)) return [];
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return [];
  }
  const match = EXTENSION.exec(parsed.pathname);
  if (match === null) return [];
  const extension = match[1].toLowerCase();
  const stem = parsed.pathname.slice(0, -match[1].length);
  return (live ? ['m3u8', 'm3u'] : ['m3u8', 'ts'])
    .filter((candidate) => candidate !== extension)
    .map((candidate) => {
      const next = new URL(parsed.href);
      next.pathname = stem + candidate;
      return next.href;
    });
}

function loadErrorText(error: string | undefined): string {
  const mapped = localizeNativeError(error);
  return mapped !== '' ? mapped : i18next.t('player:unknownError');
}

/** Loads the URL, then its alternatives in order; the first that plays wins. */
export async function loadWithFallback(
  player: PlayerLoader,
  url: string,
  live: boolean,
  userAgent?: string,
): Promise<LoadResult> {
  logInfo('[Playback] Setting User-Agent:', userAgent ?? '(using default)');
  if (userAgent) {
    await player.setUserAgent(userAgent).catch((error: unknown) => logWarn('Failed to set user-agent:', String(error)));
  }
  logInfo('[Playback] Loading URL:', url);
  const first = await player.load(url);
  if (first.success) {
    logInfo('[Playback] Successfully loaded:', url);
    return { success: true, url };
  }
  const error = loadErrorText(first.error);
  logWarn('[Playback] Failed to load:', url, error);
  const alternatives = fallbackUrls(url, live);
  if (alternatives.length > 0) logInfo('[Playback] Trying fallback URLs:', alternatives);
  for (const alternative of alternatives) {
    logInfo('[Playback] Trying fallback:', alternative);
    const answer = await player.load(alternative);
    if (answer.success) {
      logInfo('[Playback] Fallback succeeded:', alternative);
      return { success: true, url: alternative };
    }
    logWarn('[Playback] Fallback failed:', alternative, answer.error);
  }
  logWarn('[Playback] All URLs failed. Final error:', error);
  return { success: false, url, error };
}
