// The game centre over the fake sports service: each layout with its tabs or
// sections, the players falling back to the home team, the ways to watch,
// and the rules it decides by.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import { db } from '../../../data/database';
import { useTestDatabase } from '../../../data/testing/testDatabase';
import { useSyncUI } from '../../../sources';
import { fixture, useFakeSportsService } from '../../__fixtures__/fakeSportsService';
import { normalizeEvent, type SportsEvent } from '../../data';
import { useTeamChannelLinksStore } from '../../links/linksStore';
import { golfScore } from '../games/gameStatus';
import { detailVariantOf, matchEventIcon, shownPlayersSide } from './detailRules';
import { GameDetailModal } from './GameDetailModal';

const fake = useFakeSportsService();
useTestDatabase(() => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
});
afterEach(cleanup);

const eventOf = (file: string, league: string, index = 0): SportsEvent =>
  normalizeEvent((fixture(file) as { events: unknown[] }).events[index], league);
const NBA_LIVE = () => eventOf('scoreboard_nba.json', 'nba', 3);
const NBA_SUMMARY = '/apis/site/v2/sports/basketball/nba/summary?event=9004';
const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.textContent);
const openTab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const panel = () => screen.getByRole('tabpanel');
const settled = () => waitFor(() => expect(screen.getByRole('dialog').querySelector('[aria-busy="true"]')).toBeNull());

describe('the layout of a game', () => {
  it.each([
    ['ufc', 'MMA', 'fight'],
    ['f1', 'Racing', 'race'],
    ['nascar', 'Racing', 'race'],
    ['indycar', 'Racing', 'race'],
    ['pga', 'Golf', 'golf'],
    ['lpga', 'Golf', 'golf'],
    ['atp', 'Tennis', 'tennis'],
    ['wta', 'Tennis', 'tennis'],
    ['rugby-180659', 'rugby', 'rugby'],
    ['rugby-league-3', 'rugby-league', 'team'],
    ['nba', 'basketball', 'team'],
    ['soccer-eng.1', 'soccer', 'team'],
  ])('%s (%s) is a %s layout', (id, sport, variant) => {
    expect(detailVariantOf({ league: { id, name: id, sport } })).toBe(variant);
  });

  it.each([
    ['-4', '-4', 'under'],
    ['+2', '+2', 'over'],
    ['', 'E', 'even'],
    [undefined, 'E', 'even'],
    ['E', 'E', 'even'],
  ])('golf score %s shows as %s (%s par)', (score, text, kind) => {
    expect(golfScore(score)).toEqual({ text, kind });
  });

  const group = { name: 'g', text: 'G', labels: [], descriptions: [], athletes: [] };
  it.each([
    ['away', [], [group], 'home'],
    ['home', [group], [], 'away'],
    ['away', [group], [group], 'away'],
    ['home', [group], [group], 'home'],
    ['away', [], [], 'away'],
  ] as const)('players asked for the %s side show the %s… side', (asked, away, home, shown) => {
    expect(shownPlayersSide(asked, away, home)).toBe(shown);
  });

  it.each([
    ['Try', '🏉'],
    ['Penalty Try', '🏉'],
    ['Conversion', '✓'],
    ['penalty goal', '🥅'],
    ['Drop Goal', '⬇️'],
    ['Yellow Card', '🟨'],
    ['Red Card', '🟥'],
    ['Substitution', '↔️'],
    ['Kick Off', '•'],
  ])('a rugby %s shows %s', (type, icon) => {
    expect(matchEventIcon(type)).toBe(icon);
  });
});

describe('a game between two teams', () => {
  it('shows the scoreboard and four tabs over the summary, the players on the home side when the away side has none', async () => {
    fake.route('site', NBA_SUMMARY, { body: fixture('summary_nba.json') });
    render(<GameDetailModal event={NBA_LIVE()} onClose={vi.fn()} />);
    const dialog = screen.getByRole('dialog', { name: 'Ridge Foxes at Valley Hawks' });
    expect(within(dialog).getByText('BASKETBALL')).toBeTruthy();
    expect(within(dialog).getByText('NBA')).toBeTruthy();
    expect(tabNames()).toEqual(['Team Stats', 'Players', 'Scoring Plays', 'Game Info']);
    await settled();
    expect(dialog.querySelector('.gd-team-home .gd-team-record')?.textContent).toBe('40-22');
    expect(dialog.querySelector('.gd-winner .gd-team-name')?.textContent).toBe('Valley Hawks');
    expect(dialog.querySelector('.gd-centre')?.textContent).toBe('LiveQ3 · 4:12Valley Dome');

    // Away values are matched by label; the home team's rows lead.
    const rows = within(panel()).getAllByRole('row').map((row) => [...row.children].map((cell) => cell.textContent));
    expect(rows).toEqual([
      ['RDG', 'Stat', 'VAL'],
      ['-', 'Field Goal %', '48.1'],
      ['30', 'Rebounds', '36'],
      ['14', 'Assists', '19'],
    ]);

    openTab('Players');
    const sides = within(panel()).getAllByRole('radio');
    expect(sides.map((side) => [side.textContent, side.getAttribute('aria-checked'), (side as HTMLButtonElement).disabled])).toEqual([
      ['Ridge Foxes', 'false', true],
      ['Valley Hawks', 'true', false],
    ]);
    expect(within(panel()).getByText('Starters')).toBeTruthy();
    expect(within(panel()).getByRole('columnheader', { name: 'PTS' }).getAttribute('title')).toBe('Points');
    const ford = within(panel()).getByRole('button', { name: /Cam Ford/ });
    expect(ford.textContent).toBe('CF#1Cam Ford');

    openTab('Scoring Plays');
    const plays = within(panel()).getAllByRole('listitem').map((item) => item.textContent);
    expect(plays).toEqual(['Q3 5:01VALFord three-pointerThree Point64 - 71', 'Q3 4:40RDGLane layupLayup66 - 71']);

    openTab('Game Info');
    const facts = within(panel()).getAllByRole('definition').map((dd) => dd.textContent);
    expect(facts).toEqual(['Valley Dome, Riverton', '18,250', 'P. Whistle, L. Line', 'Court One']);
  });

  it('says what is missing on every tab when the service has no summary', async () => {
    render(<GameDetailModal event={NBA_LIVE()} onClose={vi.fn()} />);
    await settled();
    expect(fake.requestsTo('site')).toContain(NBA_SUMMARY);
    for (const [tab, text] of [
      ['Team Stats', 'Team stats are not available.'],
      ['Players', 'Player stats are not available.'],
      ['Scoring Plays', 'No scoring plays yet.'],
    ]) {
      openTab(tab);
      expect(panel().textContent).toBe(text);
    }
  });

  it('opens a player card from the players tab', async () => {
    fake.route('site', NBA_SUMMARY, { body: fixture('summary_nba.json') });
    fake.route('site', '/apis/common/v3/sports/basketball/nba/athletes/3101', { body: fixture('athlete_profile.json') });
    render(<GameDetailModal event={NBA_LIVE()} onClose={vi.fn()} />);
    await settled();
    openTab('Players');
    fireEvent.click(within(panel()).getByRole('button', { name: /Cam Ford/ }));
    const card = await screen.findByRole('dialog', { name: 'Cam Ford' });
    expect(fake.requestsTo('site')).toContain('/apis/common/v3/sports/basketball/nba/athletes/3101/gamelog');
    fireEvent.keyDown(card, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Cam Ford' })).toBeNull());
    expect(screen.getByRole('dialog', { name: 'Ridge Foxes at Valley Hawks' })).toBeTruthy();
  });

  it("plays a team's linked channels and hands a broadcaster to the host's search", async () => {
    await useTeamChannelLinksStore.getState().ensureLoaded();
    const store = useTeamChannelLinksStore.getState();
    await store.linkTeam({ league_id: 'nba', team_id: '17', stream_id: 's1_owls', channel_name: 'Owls TV', source_id: 's1' });
    await store.linkTeam({ league_id: 'nba', team_id: '17', stream_id: 's1_owls2', channel_name: 'Owls TV 2', source_id: 's1' });
    const watch = vi.fn();
    const search = vi.fn();
    const event = eventOf('scoreboard_nba.json', 'nba', 0);
    render(<GameDetailModal event={event} onClose={vi.fn()} onWatch={watch} onChannelClick={search} />);
    await settled();
    const watching = screen.getByRole('region', { name: 'Watch on' });
    const buttons = within(watching).getAllByRole('button').map((button) => button.textContent);
    expect(buttons).toEqual(['▶ Watch on: Owls TV', '▶ Watch on: Owls TV 2', 'Watch on Court One (national)', 'Watch on Hoops Plus', '🔍 List streams here']);
    fireEvent.click(within(watching).getByRole('button', { name: '▶ Watch on: Owls TV 2' }));
    expect(watch).toHaveBeenCalledWith('s1_owls2');
    fireEvent.click(within(watching).getByRole('button', { name: 'Watch on Hoops Plus' }));
    expect(search).toHaveBeenCalledWith('Hoops Plus');
  });

  it('lists the channels found for the game, plays one, and finds a broadcaster by name without a host search', async () => {
    window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }] }) } as unknown as typeof window.storage;
    useSyncUI.setState({ channelSyncing: true });
    useSyncUI.setState({ channelSyncing: false });
    await db.categories.bulkAdd([{ category_id: 'sports', source_id: 's1', category_name: 'Sports' }]);
    await db.channels.bulkAdd([
      { stream_id: 'c_game', name: 'Owls Gulls HD', source_id: 's1', category_ids: '["sports"]' },
      { stream_id: 'c_court', name: 'Court One', source_id: 's1', category_ids: '["sports"]' },
      { stream_id: 'c_other', name: 'Weather Now', source_id: 's1', category_ids: '["sports"]' },
    ]);
    const watch = vi.fn();
    render(<GameDetailModal event={eventOf('scoreboard_nba.json', 'nba', 0)} onClose={vi.fn()} onWatch={watch} />);
    await settled();
    const watching = screen.getByRole('region', { name: 'Watch on' });
    const search = within(watching).getByRole('button', { name: '🔍 List streams here' });
    fireEvent.click(search);
    fireEvent.click(await within(watching).findByRole('button', { name: '▶ Owls Gulls HD' }));
    expect(watch).toHaveBeenCalledWith('c_game');
    expect(search.getAttribute('title')).toBe('Hide search results');
    fireEvent.click(search);
    expect(within(watching).queryByRole('button', { name: '▶ Owls Gulls HD' })).toBeNull();

    fireEvent.click(within(watching).getByRole('button', { name: /^Watch on Court One/ }));
    const hits = await within(watching).findAllByRole('button', { name: /^▶ / });
    expect(hits.map((hit) => hit.textContent)).toEqual(['▶ Court One']);
  });

  it('drops a summary that answers after the centre moved to another game', async () => {
    fake.route('site', NBA_SUMMARY, { body: fixture('summary_nba.json') });
    const { rerender } = render(<GameDetailModal event={NBA_LIVE()} onClose={vi.fn()} />);
    // A league the client does not know answers at once with no summary; the first game's arrives later.
    const other: SportsEvent = { ...NBA_LIVE(), id: '1', league: { id: 'unknown', name: 'Unknown', sport: 'basketball' } };
    rerender(<GameDetailModal event={other} onClose={vi.fn()} />);
    await settled();
    await waitFor(() => expect(fake.requestsTo('site')).toContain(NBA_SUMMARY));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(panel().textContent).toBe('Team stats are not available.');
  });

  it('closes on Escape and on its close button', () => {
    const close = vi.fn();
    render(<GameDetailModal event={NBA_LIVE()} onClose={close} />);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(close).toHaveBeenCalledTimes(2);
  });
});

describe('rugby', () => {
  it('shows the match events, both line-ups (away first) and the facts on three tabs', async () => {
    fake.route('site', '/apis/site/v2/sports/rugby/180659/summary?event=6001', { body: fixture('summary_rugby.json') });
    render(<GameDetailModal event={eventOf('scoreboard_rugby.json', 'rugby-180659')} onClose={vi.fn()} />);
    expect(tabNames()).toEqual(['Timeline', 'Lineups', 'Info']);
    await settled();
    expect(screen.getByRole('dialog').querySelector('.gd-clock')?.textContent).toBe("62'");
    const moments = within(panel()).getAllByRole('listitem');
    expect(moments.map((item) => item.querySelector('.gd-moment-icon')?.textContent)).toEqual(['🏉', '🟨', '🥅']);
    expect(moments[0].textContent).toBe("12' 1st Half🏉HighlandTry — A. Kerr0 - 5");
    expect(moments[0].getAttribute('data-side')).toBe('home');

    openTab('Lineups');
    const teams = within(panel()).getAllByRole('heading', { level: 4 }).map((h) => h.textContent);
    expect(teams).toEqual(['I Islanders', 'H Highland']);
    expect(within(panel()).getByText('(C) [FH] Ari Kerr')).toBeTruthy();
  });

  it('says so when the match has no events and no line-ups', async () => {
    render(<GameDetailModal event={eventOf('scoreboard_rugby.json', 'rugby-180659')} onClose={vi.fn()} />);
    await settled();
    expect(panel().textContent).toBe('Match events are not available.');
    openTab('Lineups');
    expect(panel().textContent).toBe('Lineups are not available for this match.');
  });
});

describe('the individual sports', () => {
  it('shows a fight card with the main event last', () => {
    render(<GameDetailModal event={eventOf('scoreboard_ufc.json', 'ufc')} onClose={vi.fn()} />);
    expect(screen.queryAllByRole('tab')).toEqual([]);
    const main = screen.getByRole('region', { name: 'Main Event' });
    expect([...main.querySelectorAll('.gd-team-name')].map((n) => n.textContent)).toEqual(['Dana Stone', 'Marco Reyes']);
    expect(main.querySelector('.gd-weight')?.textContent).toBe('LW');
    const bouts = screen.getByRole('heading', { name: 'Fight Card' }).nextElementSibling!;
    expect([...bouts.children].map((li) => li.textContent)).toEqual([
      '1Li Wen vs TBDFW',
      '2Dana Stone (20-1-0) vs Marco Reyes (15-3-0)LWMain Event',
    ]);
  });

  it('shows a race podium and the results, the top three marked', () => {
    render(<GameDetailModal event={eventOf('scoreboard_f1.json', 'f1')} onClose={vi.fn()} />);
    const podium = [...document.querySelectorAll('.gd-podium-step')].map((step) => [step.className.split(' ')[1], step.querySelector('.gd-team-name')?.textContent]);
    expect(podium).toEqual([
      ['gd-podium-gold', 'Kai Berg'],
      ['gd-podium-silver', 'Ana Costa'],
      ['gd-podium-bronze', 'Unknown'],
    ]);
    const table = screen.getByRole('heading', { name: 'Race Results' }).nextElementSibling!;
    const rows = within(table as HTMLElement).getAllByRole('row').map((row) => [...row.children].map((c) => c.textContent));
    expect(rows[0]).toEqual(['POS', 'Driver', 'Team', 'Time / Interval', 'PTS']);
    expect(rows[1]).toEqual(['1', 'Kai Berg', 'Red Comet', '1:32:10', '25']);
    expect(rows.at(-1)).toEqual(['3', 'Unknown', 'Unknown', 'DNF', '-']);
  });

  it('shows a golf leaderboard with a column per round of the leader and the scores against par', () => {
    render(<GameDetailModal event={eventOf('scoreboard_pga.json', 'pga')} onClose={vi.fn()} />);
    const rows = screen.getAllByRole('row').map((row) => [...row.children].map((c) => c.textContent));
    expect(rows).toEqual([
      ['POS', 'Player', 'R1', 'R2', 'R3', 'Total'],
      ['1', 'Rory Vale', '66', '67', '-', '-12'],
      ['2', 'Sam Hollis', '68', '70', '-', '-9'],
    ]);
    expect(document.querySelector('.gd-par')?.className).toBe('gd-par gd-par-under');
  });

  it('shows the tennis matches under their draw', () => {
    render(<GameDetailModal event={eventOf('scoreboard_atp.json', 'atp')} onClose={vi.fn()} />);
    expect(screen.getByRole('heading', { name: "Men's Singles" })).toBeTruthy();
    const first = document.querySelector('.gd-tennis-match')!;
    expect(first.textContent).toBe('Ivo MarshvsT. Lund6 4Final');
  });

  it.each([
    ['f1', 'Race results are not available.'],
    ['pga', 'The leaderboard is not available.'],
    ['atp', 'Matches are not available.'],
  ])('a %s event without rows says so', (league, text) => {
    const event: SportsEvent = { ...eventOf('scoreboard_nba.json', 'nba'), league: { id: league, name: league, sport: 'x' }, matches: [] };
    render(<GameDetailModal event={event} onClose={vi.fn()} />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
