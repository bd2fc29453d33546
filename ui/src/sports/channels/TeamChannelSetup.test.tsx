// The team channel setup over the real schema: the auto-swap switch refuses
// without a detection method, and two channels linked through the picker are
// put in a new order from the keyboard.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { TEAMS_CACHE_PREFIX } from '../data/leagueTeams';
import { useLeagueAutoLinkConfigStore } from '../links/autoLinkConfig';
import { teamLinksOf, useTeamChannelLinksStore } from '../links/linksStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { TeamChannelsModal } from './TeamChannelsModal';

useTestDatabase(async () => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home' }] }) } as unknown as typeof window.storage;
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  useLeagueAutoLinkConfigStore.setState({ ...useLeagueAutoLinkConfigStore.getInitialState() });
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState() });
  useSettingsStore.setState({ useEventBasedReconnect: false, stallDetectionEnabled: false });
  window.localStorage.setItem(
    `${TEAMS_CACHE_PREFIX}nba`,
    JSON.stringify({ data: [{ id: '13', name: 'Los Angeles Lakers', shortName: 'Lakers', leagueId: 'nba' }], timestamp: Date.now() }),
  );
  await db.channels.bulkAdd([
    { stream_id: 's1_a', name: 'Los Angeles Lakers HD', source_id: 's1', category_ids: '["1"]' },
    { stream_id: 's1_b', name: 'Lakers Extra', source_id: 's1', category_ids: '["1"]' },
  ]);
});
afterEach(cleanup);

async function openAtNba() {
  render(<TeamChannelsModal onClose={() => undefined} />);
  fireEvent.change(screen.getByRole('combobox', { name: 'Select League' }), { target: { value: 'nba' } });
  return screen.findByText('Lakers');
}

describe('TeamChannelSetup', () => {
  it('leaves auto-swap off without a detection method and says why', async () => {
    await openAtNba();
    fireEvent.click(screen.getByRole('switch'));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', expect.stringContaining('Auto-swap requires at least one detection method'));
    expect(useSportsPrefsStore.getState().autoSwapDeadStreams).toBe(false);

    act(() => useSettingsStore.setState({ stallDetectionEnabled: true }));
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(useSportsPrefsStore.getState().autoSwapDeadStreams).toBe(true));
  });

  it('links two channels through the picker and reorders them', async () => {
    await openAtNba();
    fireEvent.click(screen.getByRole('button', { name: 'Link Channel' }));
    const picker = await screen.findByRole('dialog', { name: 'Los Angeles Lakers' });
    const first = await within(picker).findByText('Los Angeles Lakers HD');
    fireEvent.click(within(first.closest('li')!).getByRole('button', { name: 'Link Channel' }));
    await waitFor(() => expect(teamLinksOf(useTeamChannelLinksStore.getState().links, 'nba', '13')).toHaveLength(1));
    const second = within(picker).getByText('Lakers Extra').closest('li')!;
    fireEvent.click(within(second).getByRole('button', { name: '+ Add Backup Channel' }));
    await waitFor(() => expect(teamLinksOf(useTeamChannelLinksStore.getState().links, 'nba', '13')).toHaveLength(2));
    fireEvent.click(within(picker).getByRole('button', { name: 'Done' }));

    const rows = () => [...document.querySelectorAll('.tcs-team .tcs-link')].map((row) => row.querySelector('.tcs-link-name')?.textContent);
    await waitFor(() => expect(rows()).toEqual(['Los Angeles Lakers HD', 'Lakers Extra']));
    fireEvent.keyDown(document.querySelector('.tcs-team .tcs-link')!, { key: 'ArrowDown', altKey: true });
    await waitFor(() => expect(rows()).toEqual(['Lakers Extra', 'Los Angeles Lakers HD']));
    const stored = (await db.teamChannelLinks.toArray()) as unknown as { stream_id: string; priority: number }[];
    expect(stored.sort((a, b) => a.priority - b.priority).map((l) => l.stream_id)).toEqual(['s1_b', 's1_a']);
  });

  it('saves a league\'s auto-link settings and links with them', async () => {
    await openAtNba();
    fireEvent.click(screen.getByRole('button', { name: /Auto-link Settings/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Auto-link Settings: NBA' });
    fireEvent.click(within(dialog).getByRole('radio', { name: /Nickname Only/ }));
    fireEvent.click(within(dialog).getByRole('checkbox', { name: /Show suggestions for review/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save & Auto-link' }));
    await waitFor(() => expect(teamLinksOf(useTeamChannelLinksStore.getState().links, 'nba', '13').length).toBeGreaterThan(0));
    const row = (await db.prefs.get('sports_autolink_configs_v1')) as { value: string };
    expect(JSON.parse(row.value).nba).toMatchObject({ matchMode: 'nickname', autoApply: true });
    expect(useLeagueAutoLinkConfigStore.getState().hasCustomConfig('nba')).toBe(true);
  });
});
