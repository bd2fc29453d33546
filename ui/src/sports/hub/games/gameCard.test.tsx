// The game card over the real schema: its texts by sport, the golf scores'
// look, the linked channels' play button and menu, and the keyboard.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import { db } from '../../../data/database';
import { useTestDatabase } from '../../../data/testing/testDatabase';
import { fixture } from '../../__fixtures__/fakeSportsService';
import { normalizeEvent, type SportsEvent } from '../../data';
import { useTeamChannelLinksStore } from '../../links/linksStore';
import { groupByLeague } from '../scores/LiveScoresTab';
import { GameCard } from './GameCard';
import { formatUpdatedAgo, gameStatusText } from './gameStatus';
import { menuPlacement } from './TeamPlayButton';

const board = (name: string, league: string) =>
  (fixture(name) as { events: unknown[] }).events.map((event) => normalizeEvent(event, league));
const nbaLive = () => board('scoreboard_nba.json', 'nba').find((event) => event.id === '9004')!;

useTestDatabase(async () => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  await db.channels.bulkAdd([
    { stream_id: 'h1', name: 'Hawks One', source_id: 's1' },
    { stream_id: 'h2', name: 'Hawks Two', source_id: 's1' },
    { stream_id: 'h3', name: 'Hawks Three', source_id: 's1' },
    { stream_id: 'f1', name: 'Foxes One', source_id: 's1' },
  ]);
  const store = useTeamChannelLinksStore.getState();
  for (const [team, stream, name] of [['8', 'h1', 'Hawks One'], ['8', 'h2', 'Hawks Two'], ['8', 'h3', 'Hawks Three'], ['11', 'f1', 'Foxes One']]) {
    await store.linkTeam({ league_id: 'nba', team_id: team, stream_id: stream, channel_name: name, source_id: 's1' });
  }
});
afterEach(cleanup);

const game = (sport: string, fields: Partial<SportsEvent>): SportsEvent => ({
  ...nbaLive(),
  league: { id: 'x', name: 'X', sport },
  status: 'live',
  period: undefined,
  timeElapsed: undefined,
  ...fields,
});

describe('the status text of a card', () => {
  it.each([
    ['basketball', { period: '3', timeElapsed: '4:12' }, 'Q3 · 4:12'],
    ['football', {}, 'Q-'],
    ['baseball', { period: '2' }, '2nd'],
    ['baseball', { period: '7', timeElapsed: 'Top' }, '7th · Top'],
    ['hockey', { period: '4' }, 'OT'],
    ['hockey', { period: '5' }, 'SO'],
    ['hockey', { period: '6' }, '3OT'],
    ['soccer', { timeElapsed: "67'" }, "67'"],
    ['soccer', {}, ''],
    ['mma', {}, 'LIVE'],
    ['mma', { status: 'finished' as const }, 'FINAL'],
    ['rugby', { timeElapsed: "54'" }, "54'"],
    ['basketball', { status: 'scheduled' as const, period: '1' }, ''],
  ])('%s %o reads "%s"', (sport, fields, text) => {
    expect(gameStatusText(game(sport, fields), { live: 'LIVE', final: 'FINAL' })).toBe(text);
  });
});

describe('how long ago a list was fetched', () => {
  const now = new Date(2026, 2, 14, 15, 0, 0).getTime();
  it.each([
    [9_000, 'Just now'],
    [10_000, '10s ago'],
    [59_000, '59s ago'],
    [60_000, '1m ago'],
    [59 * 60_000, '59m ago'],
  ])('%i ms ago reads "%s"', (ago, text) => {
    expect(formatUpdatedAgo(now - ago, true, now)).toBe(text);
  });

  it('an hour or more ago reads the time of day', () => {
    expect(formatUpdatedAgo(new Date(2026, 2, 14, 13, 5).getTime(), false, now)).toMatch(/13:05/);
  });
});

describe('the backup menu of a team', () => {
  const view = { width: 1000, height: 800 };
  it.each([
    ['below the button, centred on it', { left: 400, top: 100, bottom: 130, width: 100 }, { left: 350, top: 136 }],
    ['above it when it would pass the bottom edge', { left: 400, top: 700, bottom: 730, width: 100 }, { left: 350, top: 494 }],
    ['8 px from the top when it fits neither way', { left: 400, top: 150, bottom: 780, width: 100 }, { left: 350, top: 8 }],
    ['8 px from the left side', { left: 0, top: 100, bottom: 130, width: 40 }, { left: 8, top: 136 }],
    ['8 px from the right side', { left: 960, top: 100, bottom: 130, width: 40 }, { left: 792, top: 136 }],
  ])('sits %s', (_, anchor, place) => {
    expect(menuPlacement(anchor, { width: 200, height: 200 }, view)).toEqual(place);
  });
});

describe('a game card', () => {
  it('plays a team with one link from its single button, and lists Primary, Backup 1 and Backup 2 for three', async () => {
    const play = vi.fn();
    render(<GameCard event={nbaLive()} onPlayChannel={play} />);
    const foxes = await screen.findByRole('button', { name: /Foxes One/ });
    expect(foxes.getAttribute('title')).toBe('Watch on: Foxes One');
    expect(screen.getAllByRole('button', { name: /Backup Channels/ })).toHaveLength(1);
    fireEvent.click(foxes);
    await waitFor(() => expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'f1', name: 'Foxes One' })));

    fireEvent.click(screen.getByRole('button', { name: 'Hawks One (+2 Backup Channels)' }));
    const menu = screen.getByRole('menu');
    expect(within(menu).getAllByRole('menuitem').map((row) => row.textContent)).toEqual(['PrimaryHawks One', 'Backup 1Hawks Two', 'Backup 2Hawks Three']);
    fireEvent.click(within(menu).getByRole('menuitem', { name: /Hawks Three/ }));
    await waitFor(() => expect(play).toHaveBeenLastCalledWith(expect.objectContaining({ stream_id: 'h3' })));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('opens on Enter or Space when focused itself, not from a button inside it', () => {
    const open = vi.fn();
    const event = nbaLive();
    render(<GameCard event={event} onClick={open} onSearchTeams={() => undefined} />);
    const card = screen.getByRole('button', { name: /^Ridge Foxes vs Valley Hawks, Live$/ });
    fireEvent.keyDown(card, { key: 'Enter' });
    fireEvent.keyDown(card, { key: ' ' });
    fireEvent.keyDown(within(card).getByRole('button', { name: 'Search' }), { key: 'Enter' });
    expect(open.mock.calls).toEqual([[event], [event]]);
  });

  it('styles golf scores under par, over par and even, an empty one as "E"', () => {
    const golf = board('scoreboard_pga.json', 'pga')[0]!;
    const rows = ['-4', '+2', '', 'E'].map((subtitle, index) => ({ ...golf.matches![0]!, id: `p${index}`, awayName: `Player ${index}`, subtitle }));
    const { container } = render(<GameCard event={{ ...golf, matches: rows }} />);
    expect([...container.querySelectorAll('.gc-golf-score')].map((cell) => [cell.textContent, cell.className])).toEqual([
      ['-4', 'gc-golf-score gc-golf-under'],
      ['+2', 'gc-golf-score gc-golf-over'],
      ['E', 'gc-golf-score gc-golf-even'],
      ['E', 'gc-golf-score gc-golf-even'],
    ]);
  });
});

describe('the live list by league', () => {
  it('puts first a league whose scheduled game has passed its start, the others by name', () => {
    const now = new Date('2026-03-14T15:00:00Z').getTime();
    const at = (id: string, league: string, status: SportsEvent['status'], start: string) => ({
      ...nbaLive(), id, status, league: { id: league, name: league, sport: 'x' }, startTime: new Date(start),
    });
    const groups = groupByLeague([
      at('1', 'Bravo', 'finished', '2026-03-14T12:00:00Z'),
      at('2', 'Alpha', 'scheduled', '2026-03-14T18:00:00Z'),
      at('3', 'Zulu', 'scheduled', '2026-03-14T14:59:00Z'),
    ], now);
    expect(groups.map((group) => [group.name, group.live])).toEqual([['Zulu', true], ['Alpha', false], ['Bravo', false]]);
  });
});
