// The score strip: when it shows, what hiding and restoring a match does, a
// broken hidden-matches text, and when it turns into a scrolling marquee.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import type { SportsEvent } from '../data/types';
import { LiveSportsTicker, MEASURE_DELAY_MS, ZONE_LEAVE_MS } from './LiveSportsTicker';
import { HIDDEN_EVENTS_KEY } from './widgetRules';

const game = (id: string, away: string, home: string, awayScore: number, homeScore: number): SportsEvent => ({
  id,
  title: `${away} at ${home}`,
  homeTeam: { id: `${id}h`, name: home, shortName: home },
  awayTeam: { id: `${id}a`, name: away, shortName: away },
  league: { id: 'nba', name: 'NBA', sport: 'basketball' },
  startTime: new Date(Date.now() - 3_600_000),
  status: 'live',
  homeScore,
  awayScore,
  period: '3',
  timeElapsed: '4:12',
  channels: [],
});

const CENTRE = { onChannelClickName: vi.fn(), onPlayStream: vi.fn() };
const GAMES = [game('1', 'BOS', 'LAL', 98, 95), game('2', 'NYK', 'MIA', 80, 88)];
const strip = () => document.querySelector('.live-sports-ticker');
const items = () => [...document.querySelectorAll('.ticker-slot:not(.ticker-copy-slot) .ticker-item')].map((item) => item.getAttribute('data-event-id'));

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('LiveSportsTicker', () => {
  it.each([
    { mode: 'autohide', showControls: false, activeView: 'none', shown: false },
    { mode: 'autohide', showControls: true, activeView: 'none', shown: true },
    { mode: 'persistent', showControls: false, activeView: 'none', shown: true },
    { mode: 'persistent', showControls: true, activeView: 'guide', shown: false },
  ] as const)('$mode with controls shown $showControls on view $activeView: strip $shown', ({ shown, ...props }) => {
    render(<LiveSportsTicker centre={CENTRE} events={GAMES} {...props} />);
    expect(strip() !== null).toBe(shown);
    if (shown) expect(strip()!.classList.contains('controls-hidden')).toBe(!props.showControls);
  });

  it('shows scores away first, marks the side ahead and the live clock', () => {
    render(<LiveSportsTicker centre={CENTRE} events={[GAMES[0]]} mode="persistent" showControls activeView="none" />);
    const item = document.querySelector('.ticker-item')!;
    expect(item.textContent).toBe('NBABOS98vs95LALQ3 4:12');
    expect(item.querySelector('.winning')?.textContent).toBe('BOS98');
  });

  it('hiding the only match removes the strip; restoring brings it back', () => {
    const first = render(<LiveSportsTicker centre={CENTRE} events={[GAMES[0]]} mode="persistent" showControls activeView="none" />);
    fireEvent.contextMenu(document.querySelector('.ticker-item')!, { clientX: 40, clientY: 50 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Hide match' }));
    expect(strip()).toBeNull();
    expect(window.localStorage.getItem(HIDDEN_EVENTS_KEY)).toBe('["1"]');
    // Kept across a restart.
    first.unmount();
    const again = render(<LiveSportsTicker centre={CENTRE} events={[GAMES[0]]} mode="persistent" showControls activeView="none" />);
    expect(strip()).toBeNull();
    again.unmount();

    // With another match on, the menu restores every hidden one.
    render(<LiveSportsTicker centre={CENTRE} events={GAMES} mode="persistent" showControls activeView="none" />);
    expect(items()).toEqual(['2']);
    fireEvent.contextMenu(document.querySelector('.ticker-item')!, { clientX: 40, clientY: 50 });
    fireEvent.click(screen.getByRole('menuitem', { name: 'Restore all hidden' }));
    expect(items()).toEqual(['1', '2']);
    expect(window.localStorage.getItem(HIDDEN_EVENTS_KEY)).toBeNull();
  });

  it('a hidden-matches text that is not JSON shows every match', () => {
    window.localStorage.setItem(HIDDEN_EVENTS_KEY, '["1"');
    render(<LiveSportsTicker centre={CENTRE} events={GAMES} mode="persistent" showControls activeView="none" />);
    expect(items()).toEqual(['1', '2']);
    fireEvent.contextMenu(document.querySelector('.ticker-item')!, { clientX: 40, clientY: 50 });
    expect(screen.queryByRole('menuitem', { name: 'Restore all hidden' })).toBeNull();
  });

  it.each([
    { count: 5, scrolls: true },
    { count: 4, scrolls: false },
  ])('$count items of 200 px in a 900 px strip: scrolling $scrolls', ({ count, scrolls }) => {
    vi.useFakeTimers();
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('ticker-slot') ? 200 : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('live-sports-ticker') ? 900 : 0;
    });
    const events = Array.from({ length: count }, (_, i) => game(String(i + 1), `A${i}`, `H${i}`, 1, 0));
    render(<LiveSportsTicker centre={CENTRE} events={events} mode="persistent" showControls activeView="none" />);
    act(() => vi.advanceTimersByTime(MEASURE_DELAY_MS));
    expect(strip()!.classList.contains('marquee')).toBe(scrolls);
    expect((strip() as HTMLElement).style.getPropertyValue('--marquee-duration')).toBe(scrolls ? '20s' : '');
    // Scrolling draws the items twice in a row, so the strip never runs empty.
    expect(document.querySelectorAll('.ticker-item')).toHaveLength(scrolls ? count * 2 : count);
  });

  it('offers the restore button in the right-most 200 px of the strip while matches are hidden', () => {
    vi.useFakeTimers();
    window.localStorage.setItem(HIDDEN_EVENTS_KEY, '["1"]');
    render(<LiveSportsTicker centre={CENTRE} events={GAMES} mode="persistent" showControls activeView="none" />);
    vi.spyOn(strip()!, 'getBoundingClientRect').mockReturnValue({ left: 0, right: 1000, top: 0, bottom: 40, width: 1000, height: 40 } as DOMRect);
    fireEvent.mouseMove(strip()!, { clientX: 700 });
    expect(screen.queryByTitle('Restore hidden matches')).toBeNull();
    fireEvent.mouseMove(strip()!, { clientX: 850 });
    expect(screen.getByTitle('Restore hidden matches').textContent).toBe('Restore (1)');
    fireEvent.mouseMove(strip()!, { clientX: 300 });
    act(() => vi.advanceTimersByTime(ZONE_LEAVE_MS));
    expect(screen.queryByTitle('Restore hidden matches')).toBeNull();
    fireEvent.mouseMove(strip()!, { clientX: 990 });
    fireEvent.click(screen.getByTitle('Restore hidden matches'));
    expect(items()).toEqual(['1', '2']);
    expect(window.localStorage.getItem(HIDDEN_EVENTS_KEY)).toBeNull();
  });
});
