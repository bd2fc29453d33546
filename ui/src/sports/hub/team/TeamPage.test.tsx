// The team page over fake data loaders: the breadcrumb names the league from
// the league table, the depth chart only for its leagues and loaded once,
// a won series shows its pill, and a team of no known league says so.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import type { SportsEvent } from '../../data';
import { TeamPage } from './TeamPage';

const loaders = vi.hoisted(() => ({
  fetchTeamDetails: vi.fn(),
  fetchTeamSchedule: vi.fn(),
  fetchDepthChart: vi.fn(),
  fetchTeamInjuries: vi.fn(),
  fetchTeamLeaders: vi.fn(),
  fetchTeamNews: vi.fn(),
}));
vi.mock('../../data', async (original) => ({ ...(await original<typeof import('../../data')>()), ...loaders }));

const DAY = 86_400_000;
const game = (id: string, daysAgo: number, home: string, away: string, homeScore?: number, awayScore?: number): SportsEvent => ({
  id,
  title: id,
  homeTeam: { id: home, name: home === 't' ? 'Arsenal' : 'Chelsea', shortName: home === 't' ? 'ARS' : 'CHE' },
  awayTeam: { id: away, name: away === 't' ? 'Arsenal' : 'Chelsea', shortName: away === 't' ? 'ARS' : 'CHE' },
  league: { id: 'soccer-eng.1', name: 'Premier League', sport: 'soccer' },
  startTime: new Date(Date.now() - daysAgo * DAY),
  status: homeScore === undefined ? 'scheduled' : 'finished',
  homeScore,
  awayScore,
  channels: [],
});

beforeEach(() => {
  for (const loader of Object.values(loaders)) loader.mockReset();
  loaders.fetchTeamDetails.mockResolvedValue({ id: 't', name: 'Arsenal', athletes: [] });
  loaders.fetchTeamSchedule.mockResolvedValue({ upcoming: [], past: [] });
  loaders.fetchDepthChart.mockResolvedValue([]);
});
afterEach(cleanup);

async function open(team: Parameters<typeof TeamPage>[0]['team'], onClose = vi.fn()) {
  render(<TeamPage team={team} onClose={onClose} onSearchChannels={vi.fn()} />);
  await act(async () => undefined);
  return onClose;
}

describe('the team page', () => {
  it('names the league from the league table and has no depth chart outside its leagues', async () => {
    await open({ id: 't', name: 'Arsenal', leagueId: 'soccer-eng.1' });
    const crumbs = screen.getByRole('navigation');
    expect(crumbs.textContent).toContain('Premier League');
    expect(crumbs.textContent).not.toContain('SOCCER-ENG.1');
    expect(screen.queryByRole('tab', { name: 'Depth Chart' })).toBeNull();
    expect(loaders.fetchTeamDetails).toHaveBeenCalledWith('t', 'soccer-eng.1', true);
  });

  it('loads the depth chart of an NBA team when its tab is first opened, and only once', async () => {
    await open({ id: '17', name: 'Brooklyn Nets', leagueId: 'nba' });
    expect(loaders.fetchDepthChart).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('tab', { name: 'Depth Chart' }));
    await act(async () => undefined);
    expect(screen.getByText('No depth chart available for this team.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Schedule (0)' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Depth Chart' }));
    await act(async () => undefined);
    expect(loaders.fetchDepthChart).toHaveBeenCalledTimes(1);
  });

  it('folds three games against one opponent into a series, won 2-1', async () => {
    loaders.fetchTeamSchedule.mockResolvedValue({
      upcoming: [],
      past: [game('g3', 1, 't', 'o', 2, 1), game('g2', 2, 't', 'o', 0, 1), game('g1', 3, 't', 'o', 3, 0)],
    });
    await open({ id: 't', name: 'Arsenal', leagueId: 'soccer-eng.1' });
    fireEvent.click(screen.getByRole('button', { name: 'View Full Schedule (3 Games)' }));
    const pill = screen.getByText('2-1');
    expect(pill.className).toContain('win');
    expect(screen.getByText(/3 Games$/)).toBeTruthy();
  });

  it('says when the league cannot be told, and closes', async () => {
    const onClose = await open({ id: 'x', name: 'Nobody United' });
    expect(screen.getByText('Unable to determine the league for this team.')).toBeTruthy();
    expect(loaders.fetchTeamDetails).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalled();
  });
});
