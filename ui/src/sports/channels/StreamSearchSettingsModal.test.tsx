// The stream search settings over the real schema: a league's category choice
// is saved for that league, and saving it emptied leaves no custom scope, so
// "Reset to Defaults" is off again.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { StreamSearchSettingsModal } from './StreamSearchSettingsModal';
import { useSportsSearchConfigStore } from './searchConfigStore';

useTestDatabase(async () => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home' }] }) } as unknown as typeof window.storage;
  useSportsSearchConfigStore.setState({ ...useSportsSearchConfigStore.getInitialState() });
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState(), enabledLeagues: ['nba'] });
  await db.categories.bulkAdd([
    { category_id: 'c1', source_id: 's1', category_name: 'US Sports', channel_count: 12 },
    { category_id: 'c2', source_id: 's1', category_name: 'Movies' },
  ]);
});
afterEach(cleanup);

describe('StreamSearchSettingsModal', () => {
  it('saves a league\'s categories, and an emptied choice is no custom scope', async () => {
    const { rerender } = render(<StreamSearchSettingsModal open onClose={() => undefined} initialLeague="nba" />);
    const dialog = await screen.findByRole('dialog', { name: 'Stream Search Settings: NBA' });
    fireEvent.click(within(dialog).getByRole('tab', { name: /Category Scope/ }));
    fireEvent.click(await within(dialog).findByRole('button', { name: /Sports Only/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(useSportsSearchConfigStore.getState().getConfig('nba')).toEqual({ sourceIds: [], categoryIds: ['c1'] }));
    const row = (await db.prefs.get('sports_search_configs_v1')) as { value: string };
    expect(JSON.parse(row.value)).toEqual({ nba: { sourceIds: [], categoryIds: ['c1'] } });

    rerender(<StreamSearchSettingsModal open={false} onClose={() => undefined} />);
    rerender(<StreamSearchSettingsModal open onClose={() => undefined} initialLeague="nba" />);
    const again = await screen.findByRole('dialog', { name: 'Stream Search Settings: NBA' });
    expect((within(again).getByRole('button', { name: 'Reset to Defaults' }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(within(again).getByRole('tab', { name: /Category Scope/ }));
    fireEvent.click(await within(again).findByRole('button', { name: 'All Categories' }));
    fireEvent.click(within(again).getByRole('button', { name: 'Save' }));
    expect(useSportsSearchConfigStore.getState().hasCustomConfig('nba')).toBe(false);
    rerender(<StreamSearchSettingsModal open={false} onClose={() => undefined} />);
    rerender(<StreamSearchSettingsModal open onClose={() => undefined} initialLeague="nba" />);
    const third = await screen.findByRole('dialog', { name: 'Stream Search Settings: NBA' });
    expect((within(third).getByRole('button', { name: 'Reset to Defaults' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
