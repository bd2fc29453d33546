// The sports settings tab over the real schema: a category's "All" switch
// turns every league of it off, and reads on only while all are on; the World
// Cup switch is stored; "Manage Team Channels" opens the team channels dialog.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../../i18n/setup';
import { db } from '../../../data/database';
import { useTestDatabase } from '../../../data/testing/testDatabase';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { SportsSettingsTab } from './SportsSettingsTab';

useTestDatabase(() => {
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState(), enabledLeagues: ['nfl', 'nba', 'wnba'], loaded: true });
});
afterEach(cleanup);

const stored = async (key: string) => JSON.parse(String((await db.prefs.get(key))?.value));

describe('SportsSettingsTab', () => {
  it('switches a whole category, and shows "All" on only while every league of it is on', async () => {
    const { container } = render(<SportsSettingsTab />);
    const basketball = within(container.querySelector<HTMLElement>('[data-category="basketball"]')!);
    const all = basketball.getByRole('switch', { name: 'All' }) as HTMLInputElement;
    expect(all.checked).toBe(false);
    for (const name of ['NCAAM', 'NCAAW']) fireEvent.click(basketball.getByRole('switch', { name }));
    await waitFor(() => expect(all.checked).toBe(true));
    fireEvent.click(all);
    await waitFor(() => expect(all.checked).toBe(false));
    expect(useSportsPrefsStore.getState().enabledLeagues).toEqual(['nfl']);
    await waitFor(async () => expect(await stored('sports_enabled_leagues')).toEqual(['nfl']));
  });

  it('stores the World Cup switch and opens the team channels dialog', async () => {
    render(<SportsSettingsTab />);
    fireEvent.click(screen.getByRole('switch', { name: 'Show World Cup tab' }));
    await waitFor(async () => expect(await stored('sports_show_worldcup')).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'Manage Team Channels' }));
    expect(await screen.findByRole('dialog', { name: 'Team Channels' })).toBeTruthy();
  });
});
