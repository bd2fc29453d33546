// Casting: whether a receiver plays, what it is told about the stream, the
// links it can play (MPEG-TS live links go as HLS), and the controls that go
// to the receiver while casting.
import { invoke } from '../bridge';
import type { Done, Failure } from '../bridge/windowObjects';
import { failureText, ignore } from '../bridge/windowObjects/failureText';
import { settings } from '../bridge/windowObjects/settingsAccess';

export const LOCAL_FILE_CAST_ERROR = 'Local files cannot be cast. Only remote streams are supported.';
const CAST_WAIT_MS = 50;

let casting = false;
let castMetadata = { title: 'ZElmO Stream', subtitle: '' };
let castLoadSequence = 0;
let castLoadInFlight = false;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Turns an MPEG-TS live link into its HLS form; other links come back unchanged. */
export function rewriteTsToM3u8(url: string): string {
  if (!url) return url;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return url
      .replace(/\.ts(?=[?#]|$)/i, '.m3u8')
      .replace(/([?&])(output|extension)=ts(?=&|$)/g, '$1$2=m3u8');
  }
  if (/\.ts$/i.test(parsed.pathname)) {
    parsed.pathname = parsed.pathname.slice(0, -3) + '.m3u8';
    return parsed.toString();
  }
  if ((parsed.searchParams.get('output') ?? '').toLowerCase() === 'ts') {
    parsed.search = parsed.search.replace(/([?&]output=)ts(?=&|$)/i, '$1m3u8');
    return parsed.toString();
  }
  if (parsed.searchParams.get('extension') === 'ts') {
    parsed.search = parsed.search.replace(/([?&]extension=)ts(?=&|$)/, '$1m3u8');
    return parsed.toString();
  }
  const segments = parsed.pathname.split('/').filter((segment) => segment !== '');
  const live = segments.findIndex((segment) => segment.toLowerCase() === 'live');
  if (live >= 0 && segments.length - live - 1 >= 3 && !segments[segments.length - 1].includes('.')) {
    parsed.pathname = parsed.pathname.replace(/\/$/, '') + '.m3u8';
    return parsed.toString();
  }
  return url;
}

function looksLikeTs(url: string): boolean {
  const lower = url.toLowerCase();
  return lower.includes('.ts') || lower.includes('output=ts') || lower.includes('extension=ts');
}

const CAST_MIME_RULES: [string[], string][] = [
  [['.m3u8', '/m3u8', '/hls', 'output=m3u8', 'extension=m3u8'], 'application/x-mpegURL'],
  [['.ts', '/ts'], 'video/mp2t'],
  [['.mp4', '/mp4'], 'video/mp4'],
  [['.mkv'], 'video/x-matroska'],
  [['.webm'], 'video/webm'],
];

export function castMimeType(resolvedUrl: string, requestedUrl: string): string {
  const urls = [resolvedUrl.toLowerCase(), requestedUrl.toLowerCase()];
  for (const [needles, mime] of CAST_MIME_RULES) {
    if (needles.some((needle) => urls.some((url) => url.includes(needle)))) return mime;
  }
  return 'application/x-mpegURL';
}

async function castRewriteSetting(): Promise<boolean> {
  try {
    const value = (await settings().readSettings()).castRewriteTs;
    return value === undefined ? true : value === true;
  } catch {
    return false;
  }
}

export async function castLoad(url: string, userAgent?: string): Promise<Done | Failure> {
  if (url.startsWith('file://') || !/^https?:\/\//.test(url)) return { success: false, error: LOCAL_FILE_CAST_ERROR };
  const rewrite = (await castRewriteSetting()) || looksLikeTs(url);
  const requested = rewrite ? rewriteTsToM3u8(url) : url;

  // A newer load supersedes this one while it waits for the receiver.
  const mine = ++castLoadSequence;
  while (castLoadInFlight) {
    await sleep(CAST_WAIT_MS);
    if (castLoadSequence !== mine) return { success: true };
  }
  if (castLoadSequence !== mine) return { success: true };

  castLoadInFlight = true;
  try {
    await invoke('cast_stop').catch(() => invoke('cast_pause').catch(ignore));
    let resolved = requested;
    try {
      const answer = await invoke<unknown>('cast_resolve_url', { url: requested, userAgent });
      if (typeof answer === 'string' && answer !== '') resolved = rewrite ? rewriteTsToM3u8(answer) : answer;
    } catch {
      // The receiver gets the link as it is.
    }
    await invoke('cast_load_media', {
      url: resolved,
      title: castMetadata.title,
      subtitle: castMetadata.subtitle,
      mimeType: castMimeType(resolved, requested),
    });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, 'player:failedToCastMedia', 'Failed to cast media') };
  } finally {
    castLoadInFlight = false;
  }
}

// While casting, controls go to the receiver; when that fails, to the player.
export async function castOrPlayer(
  castCommand: string,
  castArgs: Record<string, unknown> | undefined,
  playerCommand: string,
  playerArgs?: Record<string, unknown>,
): Promise<unknown> {
  if (casting) {
    try {
      return await invoke(castCommand, castArgs);
    } catch {
      // Falls through to the local player.
    }
  }
  return invoke(playerCommand, playerArgs);
}

export function setIsCasting(on: boolean): void {
  casting = on === true;
}

export const getIsCasting = () => casting;

export function setCastMetadata(title: string, subtitle: string): void {
  castMetadata = { title, subtitle };
}

export const getCastMetadata = () => ({ ...castMetadata });
