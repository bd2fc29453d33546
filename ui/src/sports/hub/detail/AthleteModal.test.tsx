// The player card over the fake sports service: who the player is, the three
// tabs, and news that leaves for the browser only over http or https.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import { fixture, recordShellCommands, useFakeSportsService } from '../../__fixtures__/fakeSportsService';
import { AthleteModal } from './AthleteModal';

const fake = useFakeSportsService();
const invoked = recordShellCommands();
afterEach(cleanup);

const ATHLETE = '/apis/common/v3/sports/basketball/nba/athletes/3101';
function routeAthlete(overview = 'athlete_news.json') {
  fake
    .route('site', ATHLETE, { body: fixture('athlete_profile.json') })
    .route('site', `${ATHLETE}/overview`, { body: fixture(overview) })
    .route('site', `${ATHLETE}/stats`, { body: fixture('athlete_stats.json') })
    .route('site', `${ATHLETE}/gamelog`, { body: fixture('athlete_gamelog.json') });
}
const panel = () => screen.getByRole('tabpanel');
const cells = (row: HTMLElement) => [...row.children].map((cell) => cell.textContent);

describe('AthleteModal', () => {
  it('shows who the player is and the three tabs, the game log counted', async () => {
    routeAthlete();
    render(<AthleteModal athleteId="3101" leagueId="nba" onClose={vi.fn()} />);
    expect(screen.getByRole('status').textContent).toBe('Loading player profile...');
    const card = await screen.findByRole('dialog', { name: 'Cam Ford' });
    expect(card.querySelector('.gd-athlete-line')?.textContent).toBe('#1•Guard•Brooklyn Nets');
    expect([...card.querySelectorAll('.gd-pill')].map((pill) => pill.textContent)).toEqual(['Exp: 3 yrs', 'Day-To-Day']);
    expect(within(card).getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Overview', 'Season Stats', 'Game Log (2)']);

    expect(within(panel()).getAllByRole('row').map(cells)).toEqual([
      ['', 'GP', 'PTS'],
      ['Regular Season', '50', '24.1'],
    ]);

    fireEvent.click(screen.getByRole('tab', { name: 'Season Stats' }));
    expect(within(panel()).getAllByRole('row').map(cells)).toEqual([
      ['', 'YEAR', 'TEAM', 'POS', 'GP', 'PTS'],
      ['2024-25', '2024-25', 'BROOKLYN NETS', 'G', '70', '18.2'],
      ['2026', '2026', '-', '-', '50', '24.1'],
    ]);

    fireEvent.click(screen.getByRole('tab', { name: 'Game Log (2)' }));
    const rows = within(panel()).getAllByRole('row');
    expect(cells(rows[0])).toEqual(['Date', 'Opponent', 'Result', 'MIN', 'PTS']);
    expect(cells(rows[1])).toEqual(['Mar 12', 'vsHarbour City Gulls', 'W 110-100', '36', '40']);
    expect(rows[1].children[2].className).toBe('gd-result gd-result-w');
    expect(cells(rows[2])).toEqual(['-', '@OOpponent', '', '30', '12']);
  });

  it('hands only a web link of the first three stories to the browser', async () => {
    routeAthlete();
    render(<AthleteModal athleteId="3101" leagueId="nba" onClose={vi.fn()} />);
    const news = (await screen.findByRole('heading', { name: 'Related News' })).parentElement!;
    expect(within(news).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Ford scores 40',
      "Ford's night in pictures",
      'Ford on the mend',
    ]);
    // The javascript: and file: stories are text, nothing to press.
    expect(within(news).getAllByRole('button').map((button) => button.textContent)).toEqual(['Ford scores 40']);
    fireEvent.click(within(news).getByText("Ford's night in pictures"));
    fireEvent.click(within(news).getByText('Ford on the mend'));
    fireEvent.click(within(news).getByRole('button', { name: 'Ford scores 40' }));
    await waitFor(() => expect(invoked).toEqual([['open_external_url', { url: 'https://news.test/n1' }]]));
  });

  it('says so when the service has no such player, and when a tab has nothing', async () => {
    render(<AthleteModal athleteId="404" leagueId="nba" onClose={vi.fn()} />);
    expect(screen.getByRole('dialog', { name: 'Player' })).toBeTruthy();
    expect(await screen.findByText('Player details are not available.')).toBeTruthy();
    expect(screen.queryByRole('tab')).toBeNull();

    cleanup();
    fake.route('site', ATHLETE, { body: fixture('athlete_profile.json') });
    render(<AthleteModal athleteId="3101" leagueId="nba" onClose={vi.fn()} />);
    await screen.findByRole('dialog', { name: 'Cam Ford' });
    expect(panel().textContent).toBe('Overview stats are not available.');
    fireEvent.click(screen.getByRole('tab', { name: 'Season Stats' }));
    expect(panel().textContent).toBe('Career stats are not available.');
    fireEvent.click(screen.getByRole('tab', { name: 'Game Log (0)' }));
    expect(panel().textContent).toBe('The game log is not available.');
  });

  it('asks as the nfl would when no league is given, and closes on its close button', async () => {
    const close = vi.fn();
    render(<AthleteModal athleteId="77" onClose={close} />);
    await screen.findByText('Player details are not available.');
    expect(fake.requestsTo('site')).toContain('/apis/common/v3/sports/football/nfl/athletes/77');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(close).toHaveBeenCalledTimes(1);
  });
});
