// Trailers of a detail page: the provider's own (the row's, else the one its
// full information names) and the metadata service's, and which one plays.
// A trailer plays through the shell like any plain address; it is not the
// user's library, so it leaves no history.
import { useEffect, useRef, useState } from 'react';
import { PLAY_URL_EVENT } from '../player';
import { emitAppEvent } from '../common/pageEvents';
import { providerTrailerInfo } from '../sources';
import { vodYear, type VodItem, type VodKind } from './browse';
import { searchTitle } from './detailLookups';
import { getTmdbClient, type TmdbClient } from './metadataService';
import { cachedProviderInfo, providerTitleOf } from './providerInfo';


export type TrailerSource = 'source' | 'tmdb';
export type TrailerPlayerMode = 'embedded' | 'popout' | 'external';

/** A web address as is; any other non-empty value is a YouTube video id. */
export function trailerWatchUrl(value: unknown): string | undefined {
  const text = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  if (text === '') return undefined;
  if (/^https?:\/\//i.test(text)) return text;
  return `https://www.youtube.com/watch?v=${encodeURIComponent(text)}`;
}

/** The trailer to play: the preferred kind, else the other one. */
export function pickTrailer(preference: unknown, sourceUrl?: string, tmdbUrl?: string): string | undefined {
  return preference === 'tmdb' ? (tmdbUrl ?? sourceUrl) : (sourceUrl ?? tmdbUrl);
}

const positiveId = (value: unknown): number | undefined => {
  const id = Number(typeof value === 'string' ? value.trim() : value);
  return Number.isInteger(id) && id > 0 ? id : undefined;
};

/**
 * The metadata service's trailer of a title: its id is the row's, else the
 * provider's, else the one found for the IMDb id, else the first search
 * result; a YouTube "Trailer", else "Teaser", else any YouTube video.
 */
export async function lookupTmdbTrailer(kind: VodKind, row: VodItem, client: TmdbClient, providerTmdbId?: string): Promise<string | undefined> {
  const mediaKind = kind === 'movie' ? 'movie' : 'tv';
  let id = positiveId(row.tmdb_id) ?? positiveId(providerTmdbId);
  const imdbId = typeof row.imdb_id === 'string' ? row.imdb_id.trim() : '';
  if (id === undefined && imdbId.startsWith('tt')) {
    const found = await client.findByImdb(imdbId).catch(() => ({}) as Awaited<ReturnType<TmdbClient['findByImdb']>>);
    id = (mediaKind === 'movie' ? found.movie_results : found.tv_results)?.[0]?.id;
  }
  if (id === undefined) {
    const query = searchTitle(String(row.title || row.name || ''));
    if (query !== '') id = (await client.search(mediaKind, query, vodYear(row)))[0]?.id;
  }
  if (id === undefined) return undefined;
  const videos = ((await client.videos(mediaKind, id)).results ?? []).filter((v) => v.site === 'YouTube' && typeof v.key === 'string' && v.key !== '');
  const video = videos.find((v) => v.type === 'Trailer') ?? videos.find((v) => v.type === 'Teaser') ?? videos[0];
  return video === undefined ? undefined : trailerWatchUrl(video.key);
}

export interface VodTrailers {
  sourceTrailerUrl?: string;
  tmdbTrailerUrl?: string;
  loading: boolean;
}

/** The trailers of a title, looked up once per title and key while the page is open. */
export function useVodTrailers(row: VodItem, kind: VodKind, key: string | undefined): VodTrailers {
  const [state, setState] = useState<VodTrailers>({ loading: false });
  const rowRef = useRef(row);
  rowRef.current = row;
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  useEffect(() => {
    let active = true;
    const current = rowRef.current;
    const own = trailerWatchUrl(current.youtube_trailer);
    setState({ sourceTrailerUrl: own, loading: true });
    const run = async () => {
      let providerTmdbId: string | undefined;
      let sourceUrl = own;
      const title = await providerTitleOf(kind, current).catch(() => undefined);
      if (title !== undefined && (sourceUrl === undefined || key !== undefined)) {
        const answer = await cachedProviderInfo(title.source, kind, title.ownId).catch(() => null);
        const info = providerTrailerInfo(answer?.info ?? {});
        providerTmdbId = info.tmdbId;
        sourceUrl ??= trailerWatchUrl(info.youtubeTrailer);
        if (active) setState((s) => ({ ...s, sourceTrailerUrl: sourceUrl }));
      }
      const tmdbUrl = key === undefined ? undefined : await lookupTmdbTrailer(kind, current, getTmdbClient(key), providerTmdbId).catch(() => undefined);
      if (active) setState({ sourceTrailerUrl: sourceUrl, tmdbTrailerUrl: tmdbUrl, loading: false });
    };
    run().catch(() => {
      if (active) setState((s) => ({ ...s, loading: false }));
    });
    return () => {
      active = false;
    };
  }, [kind, id, key]);
  return state;
}

/** Asks the shell to play a trailer in the chosen player mode. */
export function playTrailer(url: string, title: string, mode: TrailerPlayerMode, backdropUrl?: string, logoUrl?: string, suffix = '- Trailer'): void {
  emitAppEvent(PLAY_URL_EVENT, { url, title: `${title} ${suffix}`, backdropUrl, logoUrl, targetMode: mode });
}
