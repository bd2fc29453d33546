// The hub over the fake sports service and the real schema: a team's name on
// a live card or a favourite's card opens that team's page over the tab
// (without opening the game), its roster opens a player's profile, and its
// breadcrumbs lead back to the tab.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { fixture, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { useSportsFavoritesStore } from '../preferences/favoritesStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { useSportsUI } from '../uiSlice';
import { favoriteDetailsCache } from './favorites/favoriteDetails';
import { SportsHub } from './SportsHub';

const NOW = new Date('2026-03-14T15:00:00Z');
const NBA = '/apis/site/v2/sports/basketball/nba/scoreboard';
const fake = useFakeSportsService(NOW);
useTestDatabase(() => {
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState(), enabledLeagues: ['nba'], liveLeagues: ['nba'], loaded: true });
  useSportsFavoritesStore.setState({ favorites: [], repairPromptDismissed: true });
});
beforeEach(() => {
  // The live list is page-wide; every test starts without one.
  for (const key of ['__sportsCache', '__sportsCacheListeners', '__sportsFetching', '__sportsLeaguesCache']) Reflect.deleteProperty(window, key);
});
afterEach(() => {
  cleanup();
  favoriteDetailsCache().clear();
});

function renderHub(tab: string) {
  useSportsUI.setState({ sportsSelectedTab: tab });
  fake.route('site', NBA, { body: fixture('scoreboard_nba.json') });
  render(<SportsHub visible onClose={vi.fn()} onSearchChannels={vi.fn()} onPlayChannel={vi.fn()} onPlayStream={vi.fn()} />);
}

// The fake service answers over real HTTP, which can take past the one-second default on a busy machine.
const ANSWER_WAIT = { timeout: 10_000 };

const crumbs = () => screen.getByRole('navigation', { name: 'Breadcrumb' });
const teamAsked = (id: string) => fake.requestsTo('site').some((url) => url.includes(`/basketball/nba/teams/${id}`));

describe('the team page opened from a team name', () => {
  it('opens from a live card without opening the game, and "← Live Scores" returns to the cards', async () => {
    renderHub('live');
    const hawks = await screen.findByRole('button', { name: 'Valley Hawks' }, ANSWER_WAIT);
    fireEvent.click(hawks);
    await act(async () => undefined);
    expect(crumbs().textContent).toBe('← Live Scores›NBA›Valley Hawks');
    await waitFor(() => expect(teamAsked('8')).toBe(true));
    // The card's own open-game never fired, and the tab is hidden under the page.
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Ridge Foxes' })).toBeNull();

    fireEvent.click(within(crumbs()).getByRole('button', { name: /Live Scores/ }));
    expect(document.querySelector('.tp-page')).toBeNull();
    expect(screen.getByRole('button', { name: 'Ridge Foxes' })).toBeTruthy();
  });

  it('opens a roster player\'s profile over the team page', async () => {
    fake.route('site', '/apis/site/v2/sports/basketball/nba/teams/8?enable=roster', { body: fixture('team_nba.json') });
    fake.route('site', '/apis/common/v3/sports/basketball/nba/athletes/3101', { body: fixture('athlete_profile.json') });
    renderHub('live');
    fireEvent.click(await screen.findByRole('button', { name: 'Valley Hawks' }, ANSWER_WAIT));
    fireEvent.click(await screen.findByRole('tab', { name: /Roster/ }, ANSWER_WAIT));
    fireEvent.click(screen.getAllByRole('button', { name: /Cam Ford/ })[0]);
    expect(await screen.findByRole('dialog', { name: 'Cam Ford' }, ANSWER_WAIT)).toBeTruthy();
    // The team page (under the fixture's own name for the team) stays under the profile.
    expect(document.querySelector('.tp-page .tp-name')?.textContent).toBe('Brooklyn Nets');
  });

  it('closes when another tab is chosen', async () => {
    renderHub('live');
    fireEvent.click(await screen.findByRole('button', { name: 'Ridge Foxes' }, ANSWER_WAIT));
    expect(crumbs().textContent).toBe('← Live Scores›NBA›Ridge Foxes');
    fireEvent.click(screen.getByRole('button', { name: 'Upcoming' }));
    expect(document.querySelector('.tp-page')).toBeNull();
  });

  it('opens a favourite\'s page from its card, and the league breadcrumb returns to the favourites', async () => {
    useSportsFavoritesStore.setState({ favorites: [{ id: '20', name: 'Bayside Comets', leagueId: 'nba', addedAt: 1, needsLeagueResolution: false }] });
    renderHub('favorites');
    const name = screen.getByText('Bayside Comets', { selector: '.fav-card strong' });
    const head = name.closest('button');
    expect(head).not.toBeNull();
    fireEvent.click(head!);
    await act(async () => undefined);
    expect(crumbs().textContent).toBe('← Favorites›NBA›Bayside Comets');
    await waitFor(() => expect(teamAsked('20')).toBe(true));
    fireEvent.click(within(crumbs()).getByRole('button', { name: 'NBA' }));
    expect(document.querySelector('.tp-page')).toBeNull();
    expect(screen.getByText('Bayside Comets', { selector: '.fav-card strong' })).toBeTruthy();
  });
});
