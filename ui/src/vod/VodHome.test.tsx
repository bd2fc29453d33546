// The home view: the hero's rotation, and a Cinemeta title chosen from a row,
// served by a fake Cinemeta addon on 127.0.0.1 through the addon client and
// searched for in the library on the real schema.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { resetAddonClientForTests } from '../addons/addonClient';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import { fetchProxyShim } from '../sports/__fixtures__/fakeSportsService';
import type { VodItem } from './browse';
import { HERO_FADE_MS, HERO_ROTATE_MS, HeroCarousel } from './HeroCarousel';
import { useVodUI } from './uiSlice';
import { VodPage } from './VodPage';

configure({ asyncUtilTimeout: 10_000 });

const slide = (n: number): VodItem => ({ stream_id: `cinemeta-movie-tt${n}`, name: `Slide ${n}`, source_id: 'cinemeta', _cinemetaBackground: `http://127.0.0.1/b${n}.jpg` });

describe('the hero', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
  const shownIndex = (container: HTMLElement) => container.querySelector('.vod-hero')?.getAttribute('data-hero-index');

  it('moves on every 8 s while more than one title is there and the pointer is not over it', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const { container, rerender } = render(<HeroCarousel items={[slide(1), slide(2), slide(3)]} type="movie" onPlay={() => {}} onMoreInfo={() => {}} />);
    expect(shownIndex(container)).toBe('0');
    act(() => void vi.advanceTimersByTime(HERO_ROTATE_MS - 1));
    expect(shownIndex(container)).toBe('0');
    act(() => void vi.advanceTimersByTime(1 + HERO_FADE_MS));
    expect(shownIndex(container)).toBe('1');
    expect(screen.getByRole('heading').textContent).toBe('Slide 2');

    fireEvent.mouseEnter(container.querySelector('.vod-hero')!);
    act(() => void vi.advanceTimersByTime(HERO_ROTATE_MS * 3));
    expect(shownIndex(container)).toBe('1');
    fireEvent.mouseLeave(container.querySelector('.vod-hero')!);
    act(() => void vi.advanceTimersByTime(HERO_ROTATE_MS + HERO_FADE_MS));
    expect(shownIndex(container)).toBe('2');

    rerender(<HeroCarousel items={[slide(1)]} type="movie" onPlay={() => {}} onMoreInfo={() => {}} />);
    act(() => void vi.advanceTimersByTime(HERO_ROTATE_MS * 3));
    expect(shownIndex(container)).toBe('0');
    expect(container.querySelector('.vod-hero-dots')).toBeNull();
  });

  it('shows the catalogue texts as text and only web images', () => {
    const hostile = { ...slide(1), name: '<b>Bold</b>', plot: '<img src=x onerror=alert(1)>', _cinemetaLogo: 'javascript:alert(1)' };
    const { container } = render(<HeroCarousel items={[hostile]} type="movie" onPlay={() => {}} onMoreInfo={() => {}} />);
    expect(screen.getByRole('heading').textContent).toBe('<b>Bold</b>');
    expect(container.querySelector('b')).toBeNull();
    expect([...container.querySelectorAll('img')].map((img) => img.getAttribute('src'))).toEqual(['http://127.0.0.1/b1.jpg']);
  });
});

describe('a Cinemeta title on the home view', () => {
  const h = useTestDatabase();
  let server: Server;
  let base = '';
  const asked: string[] = [];
  const META = { id: 'tt0001', type: 'movie', name: 'Harbour Lights', poster: 'http://127.0.0.1/p.jpg', background: 'http://127.0.0.1/b.jpg', imdbRating: '7.4', genres: ['Drama'] };

  beforeAll(async () => {
    server = createServer((request, response) => {
      asked.push(request.url ?? '');
      const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
      response.writeHead(200, { 'Content-Type': 'application/json' });
      if (path === '/meta/movie/tt0001.json') return response.end(JSON.stringify({ meta: { ...META, description: '<b>Keeper</b> returns.', cast: ['Rae Lane', 'Bo'] } }));
      response.end(JSON.stringify(path.startsWith('/catalog/movie/top/') ? { metas: [META] } : { metas: [] }));
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise((done) => server.close(done)));
  const uiAtStart = useVodUI.getState();
  beforeEach(() => {
    clearDbQueryCache();
    resetAddonClientForTests();
    useVodUI.setState(uiAtStart, true);
    asked.length = 0;
    window.fetchProxy = fetchProxyShim;
    window.localStorage.setItem('stremio-addons', JSON.stringify([{ id: 'com.linvo.cinemeta', baseUrl: base, manifest: { id: 'com.linvo.cinemeta', resources: ['catalog', 'meta'] }, installedAt: 1 }]));
    const source = { id: 'src', name: 'Box', type: 'm3u', enabled: true };
    window.storage = { getSources: async () => ({ success: true, data: [source] }), getSource: async () => ({ success: true, data: source }) } as unknown as Window['storage'];
    h.t.connection.raw.exec(`INSERT INTO vodMovies (stream_id, source_id, name, category_ids) VALUES ('m1', 'src', 'Harbour Lights (2019)', '[]'), ('m2', 'src', 'Other', '[]')`);
  });
  afterEach(() => {
    cleanup();
    window.localStorage.clear();
    Reflect.deleteProperty(window, 'fetchProxy');
    window.storage = undefined;
  });

  it('becomes the search text with the category "all", and Back returns home', async () => {
    const { container } = render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    const popular = await screen.findByRole('region', { name: 'Popular' });
    fireEvent.click(await within(popular).findByText('Harbour Lights'));
    expect(useVodUI.getState()).toMatchObject({ moviesSearchQuery: 'Harbour Lights', moviesSelectedCategory: 'all', moviesSelectedItem: null });
    await waitFor(() => expect([...container.querySelectorAll('.vod-browse .media-card-title')].map((n) => n.textContent)).toEqual(['Harbour Lights (2019)']));
    expect(asked.some((url) => url.startsWith('/catalog/movie/top/limit=20.json'))).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Go back' }));
    expect(useVodUI.getState()).toMatchObject({ moviesSearchQuery: '', moviesSelectedCategory: null });
  }, 30_000);

  it('shows the hover card of a catalogue title a moment after the pointer rests on it, its texts as text', async () => {
    const { container } = render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    const popular = await screen.findByRole('region', { name: 'Popular' });
    const card = (await within(popular).findByText('Harbour Lights')).closest('.vod-row-card') as HTMLElement;
    fireEvent.mouseEnter(card, { clientY: 100 });
    const hover = await screen.findByRole('tooltip');
    await within(hover).findByText('<b>Keeper</b> returns.');
    expect(asked).toContain('/meta/movie/tt0001.json');
    expect([...hover.querySelectorAll('.vod-hover-cast li')].map((li) => li.textContent)).toEqual(['RLRae Lane', 'BOBo']);
    expect(container.querySelector('b')).toBeNull();
    fireEvent.mouseLeave(card);
    await waitFor(() => expect(screen.queryByRole('tooltip')).toBeNull());
  }, 30_000);

  it('stays empty without the addon', async () => {
    window.localStorage.removeItem('stremio-addons');
    render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    expect(await screen.findByText('Nothing to show yet')).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Popular' })).toBeNull();
    expect(asked).toEqual([]);
  }, 30_000);
});
