// Loading a URL into the player, and the same address with the other
// container forms providers serve when the first one fails (".ts" live links
// are often also offered as ".m3u8" and ".m3u").
import { localizeNativeError } from '../i18n';
import i18next from 'i18next';
import { logInfo, logWarn } from '../common/logger';
import { isYouTubeUrl } from './predicates';

export interface LoadResult {
  success: boolean;
  url: string;
  error?: string;
  /** Another start asked for the player before this one's alternatives were tried: nothing of it is shown. */
  superseded?: boolean;
}

export interface LoadSteps {
  /** The answer of a load of the URL already asked for, taken instead of asking again. */
  asked?: Promise<LoadAnswer>;
  /** Whether the start is still the newest; a failed attempt of one that is not tries no alternative. */
  wanted?: () => boolean;
}

export interface LoadAnswer {
  success: boolean;
  error?: string;
}

/**
 * What loading needs of the player: a load that answers its outcome. The
 * user agent travels with the load, so no write of it has to be waited for
 * before the player is asked.
 */
export interface PlayerLoader {
  load(url: string, userAgent?: string): Promise<LoadAnswer>;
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

/**
 * Loads the URL, then its alternatives in order; the first that plays wins.
 * The player is asked for the URL before this first waits for anything.
 * A start that another start or a stop replaced while its load was answered
 * is superseded, whatever the answer: a verdict comes late (its wait runs
 * out, or the next item's start is heard by every waiting load), and the
 * item that plays by then is another one.
 */
export async function loadWithFallback(
  player: PlayerLoader,
  url: string,
  live: boolean,
  userAgent?: string,
  { asked, wanted = () => true }: LoadSteps = {},
): Promise<LoadResult> {
  logInfo('[Playback] Loading URL:', url, 'with User-Agent:', userAgent ?? '(using default)');
  const first = await (asked ?? player.load(url, userAgent));
  if (!wanted()) return { success: false, url, superseded: true };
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
    const answer = await player.load(alternative, userAgent);
    if (!wanted()) return { success: false, url, error, superseded: true };
    if (answer.success) {
      logInfo('[Playback] Fallback succeeded:', alternative);
      return { success: true, url: alternative };
    }
    logWarn('[Playback] Fallback failed:', alternative, answer.error);
  }
  logWarn('[Playback] All URLs failed. Final error:', error);
  return { success: false, url, error };
}
