// The live-games sidebar: pointing at its tab opens it and leaving it closes
// it a moment later unless the pointer reaches the drawer; the league filters
// when the games span leagues; the empty state while scores load.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useTestDatabase } from '../../data/testing/testDatabase';
import type { Channel } from '../../live';
import type { SportsEvent } from '../data/types';
import { CLOSE_DELAY_MS, LiveGamesSidebar } from './LiveGamesSidebar';

const game = (id: string, league: string): SportsEvent => ({
  id,
  title: id,
  homeTeam: { id: `${id}h`, name: `Home ${id}` },
  awayTeam: { id: `${id}a`, name: `Away ${id}` },
  league: { id: league, name: league.toUpperCase(), sport: 'basketball' },
  startTime: new Date(Date.now() - 3_600_000),
  status: 'live',
  channels: [],
});
const GAMES = [game('1', 'nba'), game('2', 'nhl'), game('3', 'nba')];

function Host({ events = GAMES, loading = false, playing = null }: { events?: SportsEvent[]; loading?: boolean; playing?: Channel | null }) {
  const [open, setOpen] = useState(false);
  return <LiveGamesSidebar events={events} loading={loading} open={open} onOpenChange={setOpen} onPlay={vi.fn()} playingChannel={playing} centre={{ onChannelClickName: vi.fn(), onPlayStream: vi.fn() }} />;
}

const isOpen = () => document.querySelector('.live-games-sidebar')!.classList.contains('open');
const cards = () => [...document.querySelectorAll('.live-game-card')].map((card) => card.getAttribute('data-event-id'));

useTestDatabase();
beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('LiveGamesSidebar', () => {
  it('opens when the tab is pointed at and closes 200 ms after the pointer leaves, unless it reaches the drawer', () => {
    render(<Host />);
    const tab = screen.getByTitle('Live Games Sidebar');
    expect(tab.textContent).toBe('Live Games3');
    fireEvent.mouseEnter(tab);
    expect(isOpen()).toBe(true);
    fireEvent.mouseLeave(tab);
    act(() => vi.advanceTimersByTime(CLOSE_DELAY_MS - 50));
    fireEvent.mouseEnter(document.querySelector('.lgs-drawer')!);
    act(() => vi.advanceTimersByTime(CLOSE_DELAY_MS));
    expect(isOpen()).toBe(true);
    fireEvent.mouseLeave(document.querySelector('.lgs-drawer')!);
    act(() => vi.advanceTimersByTime(CLOSE_DELAY_MS));
    expect(isOpen()).toBe(false);
  });

  it('a click toggles it and Escape closes it', () => {
    render(<Host />);
    fireEvent.click(screen.getByTitle('Live Games Sidebar'));
    expect(isOpen()).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(isOpen()).toBe(false);
  });

  it('filters by league in order of first appearance, with the counts', () => {
    render(<Host />);
    fireEvent.click(screen.getByTitle('Live Games Sidebar'));
    expect([...document.querySelectorAll('.lg-filter')].map((button) => button.textContent)).toEqual(['All (3)', 'NBA (2)', 'NHL (1)']);
    expect(cards()).toEqual(['1', '2', '3']);
    fireEvent.click(screen.getByRole('button', { name: 'NHL (1)' }));
    expect(cards()).toEqual(['2']);
  });

  it('offers the link of the playing channel, and says when scores are still loading', () => {
    const playing = { stream_id: 's1', name: 'Sports One', alias: null, source_id: 's', direct_url: '' } as Channel;
    render(<Host events={[]} loading playing={playing} />);
    fireEvent.click(screen.getByTitle('Live Games Sidebar'));
    expect(screen.getByRole('button', { name: 'Link Current Channel to Team' })).toBeTruthy();
    expect(document.querySelector('.lgs-channel')?.textContent).toBe('Sports One');
    expect(document.querySelector('.lg-empty')?.textContent).toBe('🏆No Live GamesLoading live scores...');
    expect(document.querySelector('.lg-filters')).toBeNull();
  });
});
