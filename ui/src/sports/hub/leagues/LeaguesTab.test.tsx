// The leagues tab over fake data loaders: a sport's leagues, a league's teams
// in division columns, the games of the chosen day in start order, and a
// team's page whose first breadcrumb leads back to all leagues.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import type { SportsEvent, SportsTeam } from '../../data';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { useSportsUI } from '../../uiSlice';
import { SportsHub } from '../SportsHub';
import { LeaguesTab } from './LeaguesTab';

const loaders = vi.hoisted(() => ({
  fetchLeagueLogos: vi.fn(),
  fetchLeagueTeams: vi.fn(),
  fetchScoreboard: vi.fn(),
  fetchStandings: vi.fn(),
  fetchTeamDetails: vi.fn(),
  fetchTeamSchedule: vi.fn(),
}));
vi.mock('../../data', async (original) => ({ ...(await original<typeof import('../../data')>()), ...loaders }));

const team = (id: string, location: string, shortName: string): SportsTeam => ({ id, name: `${location} ${shortName}`, location, shortName, leagueId: 'nba' });
const at = (hours: number, dayOffset = 0) => {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + dayOffset, hours, 30);
};
const game = (id: string, start: Date): SportsEvent => ({
  id,
  title: id,
  homeTeam: { id: `${id}-h`, name: `${id} Home`, shortName: 'HOM' },
  awayTeam: { id: `${id}-a`, name: `${id} Away`, shortName: 'AWY' },
  league: { id: 'nba', name: 'NBA', sport: 'basketball' },
  startTime: start,
  status: 'scheduled',
  channels: [{ name: `Net ${id}` }],
});

beforeEach(() => {
  for (const loader of Object.values(loaders)) loader.mockReset();
  loaders.fetchLeagueLogos.mockResolvedValue({});
  loaders.fetchLeagueTeams.mockResolvedValue([team('30', 'Charlotte', 'Hornets'), team('17', 'Brooklyn', 'Nets'), team('2', 'Boston', 'Celtics')]);
  loaders.fetchScoreboard.mockResolvedValue([game('late', at(21)), game('tomorrow', at(1, 1)), game('early', at(12))]);
  loaders.fetchTeamDetails.mockResolvedValue(null);
  loaders.fetchTeamSchedule.mockResolvedValue({ upcoming: [], past: [] });
  useSportsPrefsStore.setState({ loaded: true, enabledLeagues: ['nfl', 'nba', 'wnba', 'soccer-eng.1'] });
});
afterEach(cleanup);

// Through the hub where the team page is drawn (over the tab), else the tab alone.
async function openNba(inHub = false) {
  const onSearchChannels = vi.fn();
  if (inHub) {
    useSportsUI.setState({ sportsSelectedTab: 'leagues' });
    render(<SportsHub visible onClose={vi.fn()} onSearchChannels={onSearchChannels} onPlayChannel={vi.fn()} onPlayStream={vi.fn()} />);
  } else {
    render(<LeaguesTab onSearchChannels={onSearchChannels} onPlayChannel={vi.fn()} onOpenGame={vi.fn()} onOpenTeam={vi.fn()} />);
  }
  await act(async () => undefined);
  fireEvent.click(screen.getByRole('button', { name: /Basketball/ }));
  fireEvent.click(screen.getByRole('button', { name: /^NBA/ }));
  await act(async () => undefined);
  return onSearchChannels;
}

describe('the leagues tab', () => {
  it('lists the enabled leagues by sport, football first', async () => {
    render(<LeaguesTab onSearchChannels={vi.fn()} onPlayChannel={vi.fn()} onOpenGame={vi.fn()} onOpenTeam={vi.fn()} />);
    await act(async () => undefined);
    const rail = screen.getByRole('navigation');
    expect([...rail.querySelectorAll('button')].map((b) => b.dataset.key)).toEqual(['football', 'basketball', 'soccer']);
    fireEvent.click(within(rail).getByRole('button', { name: /Basketball/ }));
    expect([...document.querySelectorAll('.lt-league-card')].map((card) => (card as HTMLElement).dataset.key)).toEqual(['nba', 'wnba']);
    expect(screen.getByText('2 Leagues')).toBeTruthy();
  });

  it('shows a league\'s teams in division columns', async () => {
    await openNba();
    expect(loaders.fetchLeagueTeams).toHaveBeenCalledWith('nba');
    const columns = [...document.querySelectorAll('.lt-division')].map((column) => [
      column.querySelector('.lt-division-name')?.firstChild?.textContent,
      [...column.querySelectorAll('.lt-team-name')].map((name) => name.textContent),
    ]);
    expect(columns).toEqual([
      ['Atlantic Division', ['Brooklyn Nets', 'Boston Celtics']],
      ['Southeast Division', ['Charlotte Hornets']],
    ]);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'char' } });
    expect([...document.querySelectorAll('.lt-team-name')].map((name) => name.textContent)).toEqual(['Charlotte Hornets']);
  });

  it('shows only the chosen day\'s games, in start order, and searches a network', async () => {
    const onSearchChannels = await openNba();
    fireEvent.click(screen.getByRole('button', { name: 'Games' }));
    await act(async () => undefined);
    expect(loaders.fetchScoreboard).toHaveBeenCalledTimes(1);
    expect((loaders.fetchScoreboard.mock.calls[0][1] as Date).toDateString()).toBe(new Date().toDateString());
    const networks = [...document.querySelectorAll('.lt-channel')].map((button) => button.textContent);
    expect(networks).toEqual(['Net early', 'Net late']);
    fireEvent.click(screen.getByRole('button', { name: 'Net late' }));
    expect(onSearchChannels).toHaveBeenCalledWith('Net late');
  });

  it('opens a team page whose first breadcrumb returns to all leagues', async () => {
    await openNba(true);
    fireEvent.click(screen.getByText('Brooklyn Nets'));
    await act(async () => undefined);
    const crumbs = screen.getByRole('navigation', { name: 'Breadcrumb' });
    expect(crumbs.textContent).toBe('← Leagues›NBA›Brooklyn Nets');
    expect(loaders.fetchTeamDetails).toHaveBeenCalledWith('17', 'nba', true);
    fireEvent.click(within(crumbs).getByRole('button', { name: /Leagues/ }));
    expect(document.querySelector('.tp-page')).toBeNull();
    expect(screen.getByRole('navigation', { name: 'Sport' })).toBeTruthy();
  });

  it('keeps the league open when the team page closes on the league breadcrumb', async () => {
    await openNba(true);
    fireEvent.click(screen.getByText('Brooklyn Nets'));
    await act(async () => undefined);
    fireEvent.click(within(screen.getByRole('navigation', { name: 'Breadcrumb' })).getByRole('button', { name: 'NBA' }));
    expect(document.querySelector('.tp-page')).toBeNull();
    expect(screen.getByText('Charlotte Hornets')).toBeTruthy();
  });
});
