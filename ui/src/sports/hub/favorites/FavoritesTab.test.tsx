// The favourites tab over the fake sports service and the real schema: a
// favourite saved without a league is shown for confirmation, fetched for
// nothing, and confirmed through the repair dialog, which closes after the
// last one; the cards follow the stored order with the pinned team first.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../i18n/setup';
import { useTestDatabase } from '../../../data/testing/testDatabase';
import { useFakeSportsService } from '../../__fixtures__/fakeSportsService';
import { useSportsFavoritesStore, type FavoriteTeam } from '../../preferences/favoritesStore';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { favoriteDetailsCache } from './favoriteDetails';
import { FavoritesTab } from './FavoritesTab';

const fake = useFakeSportsService();
useTestDatabase(() => {
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState(), enabledLeagues: ['nba'], liveLeagues: ['nba'], loaded: true });
});
afterEach(() => {
  cleanup();
  favoriteDetailsCache().clear();
});

const team = (id: string, name: string, leagueId?: string, extra: Partial<FavoriteTeam> = {}): FavoriteTeam => ({
  id,
  name,
  ...(leagueId === undefined ? {} : { leagueId }),
  needsLeagueResolution: leagueId === undefined,
  addedAt: Number(id),
  ...extra,
});

const renderTab = () =>
  render(<FavoritesTab onSearchChannels={() => undefined} onPlayChannel={() => undefined} onOpenGame={() => undefined} onOpenTeam={() => undefined} />);

describe('FavoritesTab', () => {
  it('asks to confirm the league of a favourite saved without one, and closes the dialog after the last', async () => {
    fake.route('site', '/apis/site/v2/sports/basketball/nba/teams', {
      body: { sports: [{ leagues: [{ teams: [{ team: { id: '31', displayName: 'Springfield Isotopes', shortDisplayName: 'Isotopes' } }] }] }] },
    });
    useSportsFavoritesStore.setState({ favorites: [team('31', 'Springfield Isotopes')], repairPromptDismissed: false });
    renderTab();
    expect(screen.getByText('1 favorite teams need league confirmation so games are never mixed between sports.')).toBeTruthy();
    const dialog = await screen.findByRole('dialog', { name: 'Confirm favorite teams' });
    expect(within(dialog).getByText('1 of 1')).toBeTruthy();
    expect(within(screen.getByText('Springfield Isotopes', { selector: '.fav-card strong' }).closest('.fav-card') as HTMLElement).getByText('Confirm League')).toBeTruthy();
    fireEvent.change(within(dialog).getByRole('combobox'), { target: { value: 'nba' } });
    const candidate = await within(dialog).findByRole('button', { name: /Springfield Isotopes #31/ });
    // Until it is confirmed, the team's details are never asked for.
    expect(fake.requestsTo('site').some((url) => /\/teams\/31(\?|\/|$)/.test(url))).toBe(false);
    fireEvent.click(candidate);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const [stored] = useSportsFavoritesStore.getState().favorites;
    expect([stored.leagueId, stored.needsLeagueResolution]).toEqual(['nba', false]);
    expect(useSportsFavoritesStore.getState().repairPromptDismissed).toBe(true);
  });

  it('draws the pinned team first, the others in stored order, and stores the shown order after a move', async () => {
    useSportsFavoritesStore.setState({
      favorites: [team('1', 'Alpha', 'nba'), team('2', 'Bravo', 'nba'), team('3', 'Charlie', 'nba', { isPinned: true })],
      repairPromptDismissed: true,
    });
    const { container } = renderTab();
    const order = () => [...container.querySelectorAll<HTMLElement>('.fav-card[data-team]')].map((card) => card.dataset.team);
    expect(order()).toEqual(['3', '1', '2']);
    // Alt+Down on Alpha stores the order as shown, with it after Bravo.
    fireEvent.keyDown(container.querySelector('.fav-card[data-team="1"]')!, { key: 'ArrowDown', altKey: true });
    expect(useSportsFavoritesStore.getState().favorites.map((f) => f.id)).toEqual(['3', '2', '1']);
    expect(order()).toEqual(['3', '2', '1']);
    // Dragging Charlie over Alpha marks below it; dropping there stores the shown order, pinned card included.
    const card = (id: string) => container.querySelector<HTMLElement>(`.fav-card[data-team="${id}"]`)!;
    fireEvent.dragStart(card('3'));
    fireEvent.dragEnter(card('1'));
    expect([card('1').classList.contains('drop-below'), card('3').classList.contains('is-dragging')]).toEqual([true, true]);
    fireEvent.drop(card('1'));
    expect(useSportsFavoritesStore.getState().favorites.map((f) => f.id)).toEqual(['2', '1', '3']);
    expect(card('1').classList.contains('drop-below')).toBe(false);
  });
});
