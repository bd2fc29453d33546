// The TV Calendar view against a stand-in desktop holding the tracked shows:
// the month lists three episodes of a busy day and counts the rest, a show
// found in the search is tracked and listed in My Shows with its next
// episode, and the day schedule is read from a fake TVmaze on 127.0.0.1.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { loopbackFetch } from '../sources/testing/loopbackFetch';
import { fetchSchedule, reloadEpisodeCache } from './calendarData';
import type { CalendarEpisode, TrackedShow } from './calendarRules';
import { TvCalendarPage } from './TvCalendarPage';

const now = new Date();
const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
const day = `${month}-14`;
const nextYear = now.getFullYear() + 1;

let tracked: TrackedShow[] = [];
let calendar: CalendarEpisode[] = [];
const invoke = vi.fn(async (command: string, args?: Record<string, unknown>): Promise<unknown> => {
  switch (command) {
    case 'get_calendar_episodes':
      return args?.month === month ? calendar : [];
    case 'get_tracked_shows':
      return tracked;
    case 'search_tvmaze':
      return [{ score: 1, show: { id: 7, name: 'Harbour Lights', status: 'Running', network: { name: 'Net One' }, summary: '<p>Boats <b>and</b> storms.</p><img src=x onerror="window.hit=1">' } }];
    case 'add_tv_favorite':
      tracked = [...tracked, { tvmaze_id: Number(args?.tvmazeId), show_name: String(args?.showName), channel_name: args?.channelName as string, status: args?.status as string }];
      return null;
    case 'get_show_details_with_episodes':
      return { details: { id: args?.tvmazeId }, episodes: [{ id: 1, name: 'Past', season: 1, number: 1, airdate: '2020-01-01' }, { id: 2, name: 'Arrival', season: 2, number: 3, airdate: `${nextYear}-01-05` }] };
    default:
      throw new Error(`unexpected ${command}`);
  }
});

beforeEach(() => {
  localStorage.clear();
  reloadEpisodeCache();
  tracked = [];
  calendar = [];
  invoke.mockClear();
  window.__SHELL_INTERNALS__ = { invoke: (command: string, args?: Record<string, unknown>) => invoke(command, args), transformCallback: () => 1 } as never;
});
afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

const episode = (show: string, airtime?: string): CalendarEpisode => ({ show_name: show, airdate: day, airtime, season: 1, episode: 2 });

describe('the TV Calendar view', () => {
  it('opens on the month: a busy day lists three, the one without a time first, and counts the rest', async () => {
    calendar = [episode('Late', '21:00'), episode('Early', '08:00'), episode('Noon', '12:00'), episode('Night', '23:00'), episode('No Time')];
    render(<TvCalendarPage onClose={() => undefined} />);
    const cell = await waitFor(() => {
      const found = document.querySelector(`[data-date="${day}"]`);
      expect(found?.textContent).toContain('No Time');
      return found as HTMLElement;
    });
    expect([...cell.querySelectorAll('.tv-calendar-episode-show')].map((e) => e.textContent)).toEqual(['No Time', 'Early', 'Noon']);
    expect(within(cell).getByText('+2 more')).toBeTruthy();
    expect(within(cell).getAllByRole('button')[0].textContent).toBe('TBANo Time');
    expect(invoke).toHaveBeenCalledWith('get_calendar_episodes', { month });
    expect(screen.getByRole('tab', { name: 'Calendar' }).className).toContain('active');
  });

  it('tracks a show from the search and lists it in My Shows with its next episode', async () => {
    render(<TvCalendarPage onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Search Shows' }));
    fireEvent.change(screen.getByLabelText('Search for a TV show...'), { target: { value: '  harbour ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    const card = (await screen.findByText('Harbour Lights')).closest('li') as HTMLElement;
    expect(invoke).toHaveBeenCalledWith('search_tvmaze', { query: 'harbour' });
    // The summary is text: its markup never runs.
    expect(within(card).getByText('Boats and storms....')).toBeTruthy();
    expect((window as { hit?: number }).hit).toBeUndefined();
    fireEvent.click(within(card).getByRole('button', { name: 'Track Show' }));
    await waitFor(() => expect(screen.getByRole('tab', { name: /My Shows/ }).className).toContain('active'));
    expect(invoke).toHaveBeenCalledWith('add_tv_favorite', { tvmazeId: 7, showName: 'Harbour Lights', showImage: null, channelName: 'Net One', channelId: null, status: 'Running' });
    const shows = screen.getByRole('list', { name: 'My Shows' });
    await within(shows).findByText('Arrival · S2E3');
    expect(screen.getByRole('tab', { name: /My Shows/ }).textContent).toBe('My Shows1');
    // Kept for a day: opening the tab again asks TVmaze nothing.
    fireEvent.click(screen.getByRole('tab', { name: 'Calendar' }));
    fireEvent.click(screen.getByRole('tab', { name: /My Shows/ }));
    await within(screen.getByRole('list', { name: 'My Shows' })).findByText('Arrival · S2E3');
    expect(invoke.mock.calls.filter(([command]) => command === 'get_show_details_with_episodes')).toHaveLength(1);
  });

  it('removes a tracked show only once the removal is confirmed', async () => {
    tracked = [{ tvmaze_id: 7, show_name: 'Harbour Lights', status: 'Ended' }];
    render(<TvCalendarPage onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('tab', { name: /My Shows/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Remove' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Cancel' }));
    expect(screen.getByText('Harbour Lights')).toBeTruthy();
    expect(invoke.mock.calls.some(([command]) => command === 'remove_tv_favorite')).toBe(false);
  });
});

describe('the day schedule', () => {
  let server: Server;
  const asked: string[] = [];
  beforeAll(async () => {
    server = createServer((request, response) => {
      asked.push(request.url ?? '');
      if (request.url === '/schedule?country=US&date=2026-12-20') {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify([{ id: 1, show: { id: 1, name: 'Drama', type: 'Scripted', language: 'English' } }, { id: 2, show: { id: 2, name: 'Tonight', type: 'News' } }]));
        return;
      }
      response.writeHead(503);
      response.end();
    });
    await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  });
  afterAll(() => new Promise((done) => server.close(done)));

  it('is asked of the TVmaze the test run names, and fails with the date when it is not answered', async () => {
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1, metadata: { testEndpoints: { tvmaze: base } } } as never;
    expect((await fetchSchedule('2026-12-20', loopbackFetch)).map((entry) => entry.id)).toEqual([1, 2]);
    await expect(fetchSchedule('2026-12-21', loopbackFetch)).rejects.toThrow('Failed to fetch schedule for 2026-12-21');
    expect(asked).toEqual(['/schedule?country=US&date=2026-12-20', '/schedule?country=US&date=2026-12-21']);
  });
});
