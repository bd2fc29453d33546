import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../i18n/setup';
import { PLAY_URL_EVENT, plainUrlRequest } from '../player/PlayerHost';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import type { ProviderFetch } from '../sources/providerHttp';
import type { VodItem } from './browse';
import { TmdbClient } from './metadataService';
import { TrailerSplitButton } from './TrailerSplitButton';
import { lookupTmdbTrailer, pickTrailer, trailerWatchUrl } from './trailers';

afterEach(cleanup);

describe('trailer addresses', () => {
  it.each([
    ['abc123', 'https://www.youtube.com/watch?v=abc123'],
    ['  abc123 ', 'https://www.youtube.com/watch?v=abc123'],
    ['https://cdn.example/t.mp4', 'https://cdn.example/t.mp4'],
    ['HTTP://cdn.example/t.mp4', 'HTTP://cdn.example/t.mp4'],
    ['a b&c', 'https://www.youtube.com/watch?v=a%20b%26c'],
    ['', undefined],
    [null, undefined],
  ])('%j gives %j', (value, expected) => expect(trailerWatchUrl(value)).toBe(expected));

  it.each([
    ['source', 'S', 'T', 'S'],
    ['source', undefined, 'T', 'T'],
    ['tmdb', 'S', 'T', 'T'],
    ['tmdb', 'S', undefined, 'S'],
    ['tmdb', undefined, undefined, undefined],
  ])('preference %s with %s / %s plays %s', (preference, source, tmdb, expected) =>
    expect(pickTrailer(preference, source, tmdb)).toBe(expected),
  );
});

// The metadata service as answers by path; the paths asked are kept.
function fakeService(answers: Record<string, unknown>) {
  const paths: string[] = [];
  const fetch: ProviderFetch = async (url) => {
    const path = new URL(url).pathname.replace(/^\/3/, '');
    paths.push(path);
    return path in answers ? { status: 200, text: JSON.stringify(answers[path]) } : { status: 404, text: '{}' };
  };
  return { client: new TmdbClient('token', fetch, () => 'en-US'), paths };
}

const VIDEOS = {
  results: [
    { key: 'vim', site: 'Vimeo', type: 'Trailer' },
    { key: 'clip', site: 'YouTube', type: 'Clip' },
    { key: 'teaser', site: 'YouTube', type: 'Teaser' },
    { key: 'trailer', site: 'YouTube', type: 'Trailer' },
  ],
};

describe('the metadata trailer', () => {
  const row = (fields: Partial<VodItem>): VodItem => ({ stream_id: 'm1', name: 'EN - Heat (1995)', ...fields }) as VodItem;

  it('uses the row id, else the provider id, else the IMDb id, else a search', async () => {
    const service = fakeService({
      '/movie/5/videos': VIDEOS,
      '/movie/6/videos': VIDEOS,
      '/movie/7/videos': VIDEOS,
      '/movie/8/videos': VIDEOS,
      '/find/tt0113277': { movie_results: [{ id: 7 }], tv_results: [{ id: 99 }] },
      '/search/movie': { results: [{ id: 8 }] },
    });
    const watch = 'https://www.youtube.com/watch?v=trailer';
    expect(await lookupTmdbTrailer('movie', row({ tmdb_id: 5 }), service.client, '6')).toBe(watch);
    expect(await lookupTmdbTrailer('movie', row({}), service.client, '6')).toBe(watch);
    expect(await lookupTmdbTrailer('movie', row({ imdb_id: 'tt0113277' }), service.client)).toBe(watch);
    expect(await lookupTmdbTrailer('movie', row({ imdb_id: 'nm1' }), service.client)).toBe(watch);
    expect(service.paths).toEqual([
      '/movie/5/videos',
      '/movie/6/videos',
      '/find/tt0113277',
      '/movie/7/videos',
      '/search/movie',
      '/movie/8/videos',
    ]);
  });

  it('takes a teaser, else any YouTube video, and nothing from other sites', async () => {
    const service = fakeService({
      '/tv/1/videos': { results: VIDEOS.results.filter((v) => v.type !== 'Trailer' || v.site !== 'YouTube') },
      '/tv/2/videos': { results: [VIDEOS.results[0], VIDEOS.results[1]] },
      '/tv/3/videos': { results: [VIDEOS.results[0]] },
    });
    const series = (id: number) => ({ series_id: 's', name: 'Show', tmdb_id: id }) as VodItem;
    expect(await lookupTmdbTrailer('series', series(1), service.client)).toBe('https://www.youtube.com/watch?v=teaser');
    expect(await lookupTmdbTrailer('series', series(2), service.client)).toBe('https://www.youtube.com/watch?v=clip');
    expect(await lookupTmdbTrailer('series', series(3), service.client)).toBeUndefined();
  });
});

describe('the shell side of a trailer', () => {
  it('plays an address as a trailer, in the external player or the pop-out only when asked', () => {
    expect(plainUrlRequest({ url: 'https://y/t', title: 'Heat - Trailer', backdropUrl: 'b', logoUrl: 'l', targetMode: 'external' })).toEqual({
      request: { url: 'https://y/t', title: 'Heat - Trailer', type: 'movie', source_id: 'trailer', backdrop: 'b', logo: 'l' },
      mode: 'external',
    });
    expect(plainUrlRequest({ url: 'https://y/t', targetMode: 'popout' })?.mode).toBe('popout');
    expect(plainUrlRequest({ url: 'https://y/t', targetMode: 'elsewhere' })?.mode).toBe('embedded');
    for (const bad of [null, {}, { url: '' }, { url: 'file:///etc/passwd' }, { url: 42 }]) expect(plainUrlRequest(bad)).toBeNull();
  });
});

describe('TrailerSplitButton', () => {
  const played: unknown[] = [];
  const listener = (event: Event) => played.push((event as CustomEvent).detail);

  it('plays the preferred trailer in the saved mode, and saves the choices of its menu', () => {
    window.addEventListener(PLAY_URL_EVENT, listener);
    useSettingsStore.setState({ trailerSource: 'source', trailerPlayerMode: 'external' });
    try {
      render(<TrailerSplitButton kind="movie" title="Heat" trailers={{ sourceTrailerUrl: 'https://s', tmdbTrailerUrl: 'https://t', loading: false }} backdrop="b" />);
      fireEvent.click(screen.getByRole('button', { name: /Trailer$/ }));
      expect(played.at(-1)).toEqual({ url: 'https://s', title: 'Heat - Trailer', backdropUrl: 'b', logoUrl: undefined, targetMode: 'external' });

      fireEvent.click(screen.getByRole('button', { name: 'Trailer options' }));
      fireEvent.click(screen.getByRole('menuitemradio', { name: 'TMDB' }));
      expect(useSettingsStore.getState().trailerSource).toBe('tmdb');
      fireEvent.click(screen.getByRole('button', { name: 'Trailer options' }));
      fireEvent.click(screen.getByRole('menuitemradio', { name: 'Embedded Player' }));
      expect(useSettingsStore.getState().trailerPlayerMode).toBe('embedded');
      fireEvent.click(screen.getByRole('button', { name: /Trailer$/ }));
      expect(played.at(-1)).toMatchObject({ url: 'https://t', targetMode: 'embedded' });
    } finally {
      window.removeEventListener(PLAY_URL_EVENT, listener);
    }
  });

  it('offers no source choice with one kind, and says so when there is no trailer', () => {
    render(<TrailerSplitButton kind="series" title="Show" trailers={{ loading: false }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Trailer options' }));
    expect(screen.queryByRole('menuitemradio', { name: 'TMDB' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Trailer$/ }));
    expect(useToastStore.getState().toasts.at(-1)?.message).toBe('No trailer available for this series');
  });
});
