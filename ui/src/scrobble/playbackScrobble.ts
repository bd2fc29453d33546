// The seam between the player and the scrobble service: the player tells it
// what plays, whether it plays and where it stands, and it starts, updates,
// pauses and stops the session as the services expect. Recordings and
// trailers are handed in as no media, so nothing of them is scrobbled.
import type { ScrobbleService } from './scrobbleService';
import type { ScrobbleMedia } from './types';

export const UPDATE_EVERY_MS = 30_000;

export interface PlaybackSnapshot {
  /** What plays, or null for nothing, a recording or a trailer. */
  media: ScrobbleMedia | null;
  playing: boolean;
  /** Seconds. */
  position: number;
  /** Seconds; 0 while unknown. */
  duration: number;
}

const percentOf = (position: number, duration: number) => Math.min(100, (position / duration) * 100);

/** A stop of playback this near the end counts as watched to the end: within 5 s of it, or at 90 % or more. */
export function finishesSession(position: number, duration: number): boolean {
  return duration > 0 && (position >= duration - 5 || position >= duration * 0.9);
}

const sameTitle = (a: ScrobbleMedia, b: ScrobbleMedia) =>
  a.title === b.title && a.type === b.type && (a.season ?? null) === (b.season ?? null) && (a.episode ?? null) === (b.episode ?? null);
const hasIds = (media: ScrobbleMedia) => Boolean(media.imdbId) || Boolean(media.tmdbId);
const sameMedia = (a: ScrobbleMedia, b: ScrobbleMedia) => sameTitle(a, b) && a.imdbId === b.imdbId && a.tmdbId === b.tmdbId;

export class PlaybackScrobbler {
  private timer: ReturnType<typeof setInterval> | null = null;
  private latest: PlaybackSnapshot | null = null;
  private current: ScrobbleMedia | null = null;

  constructor(private readonly service: ScrobbleService) {}

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private percent(): number {
    const latest = this.latest;
    return latest !== null && latest.duration > 0 ? percentOf(latest.position, latest.duration) : (this.current?.progressPercent ?? 0);
  }

  /** Called on every change of the item, the playing flag, the position or the duration. */
  onPlayback(snapshot: PlaybackSnapshot): void {
    const { media, playing, position, duration } = snapshot;
    // The session of the item that went ends where that item stood.
    if (this.current !== null && (media === null || !sameTitle(this.current, media))) this.itemGone();
    const previous = this.latest;
    this.latest = snapshot;
    if (media === null) return;
    if (playing && duration > 0) {
      const changed =
        previous === null || !previous.playing || previous.duration !== duration || this.current === null || !sameMedia(this.current, media);
      if (!changed) return;
      const progressPercent = percentOf(position, duration);
      if (this.current !== null && !hasIds(this.current) && hasIds(media) && sameTitle(this.current, media)) {
        this.service.updateActiveMediaIds(media.imdbId, media.tmdbId);
        this.current = { ...media, progressPercent };
        if (this.service.isScrobblingActive) return;
      }
      this.current = { ...media, progressPercent };
      void this.service.startScrobble(this.current);
      this.stopTimer();
      this.timer = setInterval(() => void this.service.updateScrobble(this.percent()), UPDATE_EVERY_MS);
      return;
    }
    if (!playing && previous?.playing === true && this.service.isScrobblingActive) {
      this.stopTimer();
      if (finishesSession(position, duration)) void this.service.stopScrobble(percentOf(position, duration));
      else void this.service.pauseScrobble();
    }
  }

  /** The item went away, or the next episode is about to begin: the session ends where it stood. */
  itemGone(): void {
    this.stopTimer();
    const percent = this.percent();
    this.current = null;
    void this.service.stopScrobble(percent);
  }
}
