// How the player's status reports become interface state: whether a stream
// carries video, which error stays on screen, the start volume.
import { ZELMO_VOLUME_KEY } from './rememberedVolume';

export type VideoVerdict = 'video' | 'no-video' | null;

/** What a reported video track id says about the stream. */
export function trackVerdict(id: unknown): VideoVerdict {
  if (id === undefined || id === null) return null;
  if (typeof id === 'boolean') return id ? 'video' : 'no-video';
  if (typeof id === 'number') return id === -2 ? 'no-video' : id >= 1 ? 'video' : null;
  if (typeof id !== 'string') return null;
  const text = id.trim().toLowerCase();
  if (text === '' || text === 'auto') return null;
  if (text === 'no' || text === 'none' || text === 'false') return 'no-video';
  if (/^-?\d+(\.\d+)?$/.test(text)) return trackVerdict(Number(text));
  return 'video';
}

/** What a reported video format says about the stream. */
export function formatVerdict(format: unknown): VideoVerdict {
  if (format === undefined || format === null || format === '') return null;
  return format === 'no' || format === 'none' ? 'no-video' : 'video';
}

/** Audio-only needs two no-video verdicts in a row; one video verdict ends it at once. */
export class AudioOnlyDebouncer {
  private noVideoCount = 0;

  /** The decision after this verdict: true, false, or null for none. */
  feed(verdict: VideoVerdict): boolean | null {
    if (verdict === 'video') {
      this.noVideoCount = 0;
      return false;
    }
    if (verdict === null) {
      this.noVideoCount = 0;
      return null;
    }
    this.noVideoCount += 1;
    return this.noVideoCount >= 2 ? true : null;
  }

  reset(): void {
    this.noVideoCount = 0;
  }
}

const STICKY_ERRORS = ['HTTP Error', 'Access Denied', 'Stream Not Found', 'Stream Error:'];

/** The error shown after a general player error: a specific stream error already shown stays. */
export function errorAfterPlayerError(shown: string | null, next: string): string {
  if (shown !== null && shown !== '' && shown !== next && STICKY_ERRORS.some((kind) => shown.includes(kind))) return shown;
  return next;
}

/** The volume the player starts with: a stored whole number 0..100, else 100. */
export function storedStartVolume(): number {
  try {
    const text = window.localStorage.getItem(ZELMO_VOLUME_KEY);
    if (text === null || !/^\d+$/.test(text.trim())) return 100;
    const volume = Number(text);
    return volume <= 100 ? volume : 100;
  } catch {
    return 100;
  }
}
