// What the player tells the scrobble service: the on-demand item that plays
// as the services know it, whether it plays, and where it stands. Live
// channels, catch-up, recordings and trailers are no media to them, so a
// turn to one ends a running session.
import { useEffect, useRef } from 'react';
import { PlaybackScrobbler, scrobbleService, type ScrobbleMedia } from '../scrobble';
import type { VodRequest } from './playbackItems';

const IMDB_ID = /tt\d{7,8}/i;

function imdbIdOf(item: VodRequest): string | null {
  for (const own of [item.imdbId, item.imdb_id]) {
    if (typeof own === 'string' && new RegExp(`^${IMDB_ID.source}$`, 'i').test(own)) return own.toLowerCase();
  }
  for (const id of [item.mediaId, item.seriesId]) {
    const found = typeof id === 'string' ? IMDB_ID.exec(id) : null;
    if (found !== null) return found[0].toLowerCase();
  }
  return null;
}

function tmdbIdOf(item: VodRequest): number | null {
  for (const own of [item.tmdbId, item.tmdb_id]) {
    const digits = typeof own === 'number' ? String(own) : typeof own === 'string' ? own.replace(/\D/g, '') : '';
    if (digits !== '' && Number(digits) > 0) return Number(digits);
  }
  return null;
}

/** The item as the scrobble services take it; null for what they are not told of. */
export function scrobbleMediaOf(item: VodRequest | null): ScrobbleMedia | null {
  if (item === null || item.source_id === 'trailer' || item.type === 'recording' || item.recordingId !== undefined) return null;
  const series = item.type === 'series';
  return {
    title: typeof item.title === 'string' ? item.title : '',
    year: typeof item.year === 'number' || typeof item.year === 'string' ? item.year : null,
    imdbId: imdbIdOf(item),
    tmdbId: tmdbIdOf(item),
    type: series ? 'series' : 'movie',
    season: series ? (item.seasonNum ?? null) : null,
    episode: series ? (item.episodeNum ?? null) : null,
    sourceId: typeof item.source_id === 'string' ? item.source_id : null,
  };
}

interface PlayingState {
  vodInfo: VodRequest | null;
  playing: boolean;
  position: number;
  duration: number;
}

/** Mounted once with the main player: keeps the Trakt token fresh and hands each change to the scrobble session. */
export function useScrobbleFeed({ vodInfo, playing, position, duration }: PlayingState): void {
  const scrobbler = useRef<PlaybackScrobbler | null>(null);
  scrobbler.current ??= new PlaybackScrobbler(scrobbleService);
  useEffect(() => {
    void scrobbleService.refreshTraktToken();
  }, []);
  const media = useRef<{ item: VodRequest | null; media: ScrobbleMedia | null }>({ item: null, media: null });
  if (media.current.item !== vodInfo) media.current = { item: vodInfo, media: scrobbleMediaOf(vodInfo) };
  useEffect(() => {
    scrobbler.current?.onPlayback({ media: media.current.media, playing, position, duration: Number.isFinite(duration) ? duration : 0 });
  }, [vodInfo, playing, position, duration]);
}
