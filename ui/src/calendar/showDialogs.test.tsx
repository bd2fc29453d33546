// The show dialogs over a real library database and a stand-in desktop: the
// channel search takes its text literally and needs two characters, a
// summary's markup is shown as text, auto-add is refused without a channel,
// and the notifications dialog adds an episode only once.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { ShowDetailsModal } from './ShowDetailsModal';
import { ShowNotificationsModal } from './ShowNotificationsModal';
import { channelNamed, episodeProgram, searchChannels, stripNetworkSuffix } from './showDialogsData';

const h = useTestDatabase();

const future = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString().slice(0, 10);
const invoke = vi.fn(async (command: string, _args?: Record<string, unknown>): Promise<unknown> => {
  switch (command) {
    case 'get_show_watchlist_settings':
      return { auto_add_to_watchlist: false };
    case 'get_show_details_with_episodes':
      return {
        details: { id: 7, name: 'Harbour Lights', status: 'Running', summary: '<p>Storms <img src=x onerror="window.hit=1"> ahead</p>', genres: ['Drama'] },
        episodes: [{ id: 70, name: 'Arrival', season: 2, number: 3, airdate: future(3), runtime: 45, summary: '<b>Boats</b>' }],
      };
    case 'update_show_watchlist_settings':
      return null;
    default:
      throw new Error(`unexpected ${command}`);
  }
});

beforeEach(() => {
  invoke.mockClear();
  window.__SHELL_INTERNALS__ = { invoke: (command: string, args?: Record<string, unknown>) => invoke(command, args), transformCallback: () => 1 } as never;
  h.t.connection.raw.exec(`INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) VALUES
    ('s_1', 's', '100%_x', '["c1"]', 1), ('s_2', 's', '100abx', '["c1"]', 1), ('s_3', 's', '100% x', '["c1"]', 1),
    ('s_4', 's', 'Net One', '["c1"]', 1), ('s_5', 's', '100%_x HD', '["c1"]', 0), ('o_1', 'other', '100%_x', '["c9"]', 1)`);
});
afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

describe('the channel of a show', () => {
  it.each([
    ['one character finds nothing', '1', []],
    ['"%" and "_" are taken literally', '100%_x', ['s_1']],
    ['every word must be in the name', '100 x', ['s_1', 's_2', 's_3']],
  ])('%s', async (_name, text, ids) => {
    const found = await searchChannels(text, ['s'], new Set(['c1']), 1000);
    expect(found.map((channel) => channel.stream_id).sort()).toEqual(ids);
  });

  it('is looked up by its name in any case, one row only, and the network loses its country', async () => {
    expect((await channelNamed('net one'))?.stream_id).toBe('s_4');
    expect(await channelNamed('Net Two')).toBeNull();
    expect(stripNetworkSuffix(' HBO (US) ')).toBe('HBO');
  });
});

describe('the show details dialog', () => {
  it('shows the summaries as text and refuses auto-add without a channel', async () => {
    render(<ShowDetailsModal show={{ tvmaze_id: 7, show_name: 'Harbour Lights', channel_name: null }} onClose={() => undefined} onChannelChanged={() => undefined} />);
    const about = await screen.findByRole('region', { name: 'About' });
    expect(about.textContent).toContain('Storms  ahead');
    expect(document.querySelector('.tv-details img[src="x"]')).toBeNull();
    expect((window as { hit?: number }).hit).toBeUndefined();
    expect(screen.getByText('Arrival · S2E3')).toBeTruthy();
    const box = screen.getByRole('checkbox', { name: 'Auto-Add to Watchlist' }) as HTMLInputElement;
    fireEvent.click(box);
    await screen.findByText('Please set a channel for this show first');
    expect(box.checked).toBe(false);
    expect(invoke.mock.calls.some(([command]) => command === 'update_show_watchlist_settings')).toBe(false);
  });
});

describe('the notifications dialog', () => {
  const episodes = [{ id: 70, name: 'Arrival', season: 2, number: 3, airdate: future(3), runtime: 45 }];
  it('adds the upcoming episodes on the linked channel once, however often it is confirmed', async () => {
    const onConfirm = vi.fn();
    const { unmount } = render(<ShowNotificationsModal showName="Harbour Lights" channelName="NET ONE" episodes={episodes} onConfirm={onConfirm} onCancel={() => undefined} />);
    const add = await screen.findByRole('button', { name: 'Add 1 Episode to Watchlist' });
    await waitFor(() => expect((add as HTMLButtonElement).disabled).toBe(false));
    fireEvent.change(screen.getByLabelText('Remind me'), { target: { value: '500' } });
    expect((screen.getByLabelText('Remind me') as HTMLInputElement).value).toBe('120');
    fireEvent.click(add);
    await waitFor(() => expect(onConfirm).toHaveBeenCalledWith({ count: 1, values: { reminder_enabled: true, reminder_minutes: 120, autoswitch_enabled: false, autoswitch_seconds_before: 30 } }));
    unmount();
    render(<ShowNotificationsModal showName="Harbour Lights" channelName="Net One" episodes={episodes} onConfirm={onConfirm} onCancel={() => undefined} />);
    const again = await screen.findByRole('button', { name: 'Add 1 Episode to Watchlist' });
    await waitFor(() => expect((again as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(again);
    await waitFor(() => expect(onConfirm).toHaveBeenLastCalledWith(expect.objectContaining({ count: 0 })));
    const rows = await db.query<{ program_id: string; channel_id: string; program_title: string }>('SELECT program_id, channel_id, program_title FROM watchlist');
    expect(rows).toEqual([{ program_id: episodeProgram('Harbour Lights', episodes[0], 0).id, channel_id: 's_4', program_title: '*NEW* Harbour Lights - Arrival (From My Shows)' }]);
  });

  it('names a linked channel the library does not hold', async () => {
    render(<ShowNotificationsModal showName="Harbour Lights" channelName="Gone TV" episodes={episodes} onConfirm={() => undefined} onCancel={() => undefined} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Channel "Gone TV" not found. Please set a valid channel first.');
    expect((within(document.body).getByRole('button', { name: 'Add 1 Episode to Watchlist' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
