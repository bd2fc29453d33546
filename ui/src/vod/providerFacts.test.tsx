// The provider's own facts of a title: how its information answer (and a
// library row, which names its fields alike) is read, which source wins, and
// the movie and series pages showing them without a metadata key, against
// the fake provider on 127.0.0.1.
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import '../i18n/setup';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import type { VodItem } from './browse';
import { clearMediaInfoCache } from './MediaInfoCard';
import { MovieDetail } from './MovieDetail';
import { durationSeconds, firstFacts, lookedUpFacts, titleFactsOf } from './providerFacts';
import { clearProviderInfoCache } from './providerInfo';
import { SeriesDetail } from './SeriesDetail';

configure({ asyncUtilTimeout: 10_000 });

describe('a duration as providers send it', () => {
  it.each([
    ['01:52:00', 6720],
    ['1:05:09', 3909],
    [6720, 6720],
    ['6720', 6720],
    [' 2700.4 ', 2700],
    ['00:00:00', undefined],
    [0, undefined],
    ['', undefined],
    [null, undefined],
    ['01:75:00', undefined],
    ['112 min', undefined],
    [Number.NaN, undefined],
  ])('%j is %j seconds', (value, seconds) => {
    expect(durationSeconds(value)).toBe(seconds);
  });
});

describe("a provider's information of a title", () => {
  it('reads the fields a full answer gives, numbers as text included', () => {
    expect(
      titleFactsOf({
        plot: ' A night train crosses the border. ',
        genre: 'Thriller, Drama',
        duration_secs: '6720',
        duration: '01:50:00',
        cast: 'Mara Lind, Otto Brenner',
        director: 'Ilse Vogt',
        releasedate: '2019-05-01',
        rating: '7.4',
        backdrop_path: ['', 'http://127.0.0.1:9/back.jpg'],
      }),
    ).toEqual({
      plot: 'A night train crosses the border.',
      genre: 'Thriller, Drama',
      durationSeconds: 6720,
      cast: 'Mara Lind, Otto Brenner',
      director: 'Ilse Vogt',
      year: 2019,
      rating: 7.4,
      backdrop: 'http://127.0.0.1:9/back.jpg',
    });
  });

  it('takes the other names providers use, and leaves out what is empty or zero', () => {
    const facts = titleFactsOf({ description: 'Plot', actors: 'A, B', duration: '00:45:00', rating: 0, genre: '', director: null, backdrop_path: [] });
    expect(facts).toEqual({ plot: 'Plot', cast: 'A, B', durationSeconds: 2700 });
    expect(titleFactsOf({})).toEqual({});
    expect(titleFactsOf({ rating: '"8.1"', releaseDate: '2021-03-01', year: '' })).toEqual({ rating: 8.1, year: 2021 });
  });

  it('fills only what the row and the look-up lack', () => {
    const row = titleFactsOf({ plot: 'Row plot', rating: '' });
    const lookup = lookedUpFacts({ plot: 'Service plot', genre: 'Drama', rating: 7.1, cast: [], castText: 'C' });
    const provider = titleFactsOf({ plot: 'Provider plot', genre: 'Crime', rating: '5', director: 'D', duration_secs: 60 });
    expect(firstFacts(row, lookup, provider)).toEqual({
      plot: 'Row plot',
      genre: 'Drama',
      rating: 7.1,
      cast: 'C',
      director: 'D',
      durationSeconds: 60,
    });
    expect(firstFacts(row, lookedUpFacts(null), null, provider).genre).toBe('Crime');
  });
});

/** Fresh caches, the desktop's HTTP plugin on loopback and the stored Xtream source "x" of the fake provider. */
function openWithSource(providerUrl: string): ReturnType<typeof installLoopbackHttpPlugin> {
  clearDbQueryCache();
  clearProviderInfoCache();
  clearMediaInfoCache();
  const http = installLoopbackHttpPlugin();
  const source = { id: 'x', name: 'X', type: 'xtream', url: providerUrl, username: 'alice', password: 'pw', enabled: true };
  window.storage = { getSource: async () => ({ success: true, data: source }) } as unknown as Window['storage'];
  return http;
}

function closeSource(http: ReturnType<typeof installLoopbackHttpPlugin>): void {
  cleanup();
  http.uninstall();
  window.storage = undefined;
}

describe('the detail pages without a metadata key', () => {
  let provider: FakeProvider;
  let http: ReturnType<typeof installLoopbackHttpPlugin>;
  const h = useTestDatabase();
  const info = {
    plot: 'A night train crosses the border.',
    genre: 'Thriller, Drama',
    duration: '01:52:00',
    cast: 'Mara Lind, Otto Brenner',
    director: 'Ilse Vogt',
    releasedate: '2019-05-01',
  };

  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'pw',
          actions: {
            'get_vod_info?vod_id=501': { json: { info, movie_data: { stream_id: 501, container_extension: 'mkv' } } },
            'get_vod_info?vod_id=502': { status: 500, body: 'down' },
            get_series_info: { json: { info: { plot: 'A port town at night.', director: 'Ann Berg' }, episodes: {} } },
          },
        },
      },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });
  beforeEach(() => {
    http = openWithSource(provider.url);
  });
  afterEach(() => closeSource(http));

  const movie = (id: string, fields: Record<string, unknown> = {}): VodItem => {
    const row = { stream_id: `x_${id}`, source_id: 'x', name: `Film ${id}`, direct_url: `${provider.url}/movie/alice/pw/${id}.mkv`, ...fields };
    h.t.connection.raw.prepare('INSERT INTO vodMovies (stream_id, source_id, name, direct_url, genre) VALUES (?, ?, ?, ?, ?)').run(
      row.stream_id,
      row.source_id,
      row.name,
      row.direct_url,
      (fields.genre as string | undefined) ?? null,
    );
    return row;
  };
  const asked = (action: string) => http.urls.filter((url) => url.includes(`action=${action}`));

  it("shows a movie's plot, genre, duration, cast, director and year from one request, saying it loads meanwhile", async () => {
    const { container } = render(<MovieDetail row={movie('501')} onClose={() => {}} onPlay={() => {}} />);
    const page = container.querySelector('.vod-detail') as HTMLElement;
    expect(within(page).getByRole('status').textContent).toBe('Loading details...');
    await within(page).findByText(info.plot);
    expect(within(page).queryByText('Loading details...')).toBeNull();
    expect(within(page).getByText('Thriller · Drama')).toBeTruthy();
    expect(within(page).getByText('1 h 52 min')).toBeTruthy();
    expect(within(page).getByText('2019')).toBeTruthy();
    const credits = [...page.querySelectorAll('.vod-detail-credits dt, .vod-detail-credits dd')].map((n) => n.textContent);
    expect(credits).toEqual(['Director', 'Ilse Vogt', 'Cast', 'Mara Lind, Otto Brenner']);
    // The media data, the trailer and the facts share the one answer.
    await within(page).findByText('MKV');
    expect(asked('get_vod_info')).toHaveLength(1);
  }, 30_000);

  it('keeps the row\'s own facts first, and shows the page with them when the request fails', async () => {
    render(<MovieDetail row={movie('502', { genre: 'Western' })} onClose={() => {}} onPlay={() => {}} />);
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect(asked('get_vod_info')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'Film 502' })).toBeTruthy();
    expect(screen.getByText('Western')).toBeTruthy();
    expect(screen.getByRole('button', { name: '▶ Play' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.vod-detail-plot')).toBeNull();
  }, 30_000);

  it("fills what a series row lacks from its provider's information, and asks only for the episodes of a row that lacks nothing", async () => {
    const row = { series_id: 'x_701', source_id: 'x', name: 'Harbour Watch', genre: 'Crime', cast: 'E, F' } as VodItem;
    h.t.connection.raw.prepare("INSERT INTO vodSeries (series_id, source_id, name, genre, \"cast\") VALUES ('x_701', 'x', 'Harbour Watch', 'Crime', 'E, F')").run();
    render(<SeriesDetail row={row} onClose={() => {}} onPlayEpisode={() => {}} />);
    await screen.findByText('A port town at night.');
    expect(screen.getByText('Ann Berg')).toBeTruthy();
    expect(screen.getByText('E, F')).toBeTruthy();
    cleanup();

    const whole = { ...row, series_id: 'x_702', plot: 'Own plot', director: 'G', youtube_trailer: 'abc' } as VodItem;
    const before = asked('get_series_info').length;
    render(<SeriesDetail row={whole} onClose={() => {}} onPlayEpisode={() => {}} />);
    await screen.findByText('Own plot');
    // Only the episode list is fetched (the row names its trailer too).
    await waitFor(() => expect(asked('get_series_info').length).toBeGreaterThan(before));
    expect(asked('get_series_info').filter((url) => url.includes('series_id=702'))).toHaveLength(1);
  }, 30_000);
});

describe('a movie page with a metadata key', () => {
  let provider: FakeProvider;
  let metadata: FakeMetadata;
  let http: ReturnType<typeof installLoopbackHttpPlugin>;
  const h = useTestDatabase();

  beforeAll(async () => {
    metadata = await startFakeMetadata({
      token: 'k',
      details: {
        '/movie/77': { id: 77, overview: 'From the service.', genres: [{ id: 1, name: 'Drama' }] },
        '/movie/77/videos': { results: [{ key: 'abc', site: 'YouTube', type: 'Trailer' }] },
      },
    });
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'pw',
          actions: {
            get_vod_info: { json: { info: { tmdb_id: '77', video: { width: 1920, height: 1080 } }, movie_data: { stream_id: 601, container_extension: 'mkv' } } },
          },
        },
      },
    });
  });
  afterAll(async () => {
    await provider?.stop();
    await metadata?.stop();
  });
  beforeEach(() => {
    http = openWithSource(provider.url);
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: metadata.url } } as never;
  });
  afterEach(() => closeSource(http));

  it("asks the provider's information once for the facts' id, the trailer and the media data", async () => {
    h.t.connection.raw.prepare("INSERT INTO vodMovies (stream_id, source_id, name, direct_url) VALUES ('x_601', 'x', 'Film 601', ?)").run(`${provider.url}/movie/alice/pw/601.mkv`);
    const row = { stream_id: 'x_601', source_id: 'x', name: 'Film 601', direct_url: `${provider.url}/movie/alice/pw/601.mkv` } as VodItem;
    render(<MovieDetail row={row} onClose={() => {}} onPlay={() => {}} metadataKey="k" />);
    await screen.findByText('From the service.');
    await screen.findByText('1080p');
    await waitFor(() => expect(metadata.seen.some((c) => c.path === '/movie/77/videos')).toBe(true));
    expect(http.urls.filter((url) => url.includes('action=get_vod_info'))).toHaveLength(1);
  }, 30_000);
});
