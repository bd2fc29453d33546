// The options dialog's fields and answers, the cards' own life (countdown,
// close, dismiss), and the Track Show dialog against a stand-in bridge.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import type { WatchlistNotice } from './scheduler';
import { TrackShowModal } from './TrackShowModal';
import { WatchlistNotifications } from './WatchlistNotifications';
import { WatchlistOptionsModal } from './WatchlistOptionsModal';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__SHELL_INTERNALS__;
});

const PROGRAM = { title: 'Evening News', start: Date.UTC(2026, 11, 19, 20), end: Date.UTC(2026, 11, 19, 20, 30) };

describe('WatchlistOptionsModal', () => {
  it('clamps what is typed and confirms the values: 500 -> 120, letters -> 0, 301 -> 300', () => {
    const onConfirm = vi.fn();
    render(<WatchlistOptionsModal isOpen program={PROGRAM} channel={{ name: 'News One' }} onConfirm={onConfirm} onCancel={() => {}} />);
    expect(screen.getByRole('dialog', { name: 'Add to Watchlist' })).toBeTruthy();
    const minutes = screen.getByLabelText('Remind me') as HTMLInputElement;
    fireEvent.change(minutes, { target: { value: '500' } });
    expect(minutes.value).toBe('120');
    fireEvent.change(minutes, { target: { value: 'abc' } });
    expect(minutes.value).toBe('0');
    expect(screen.getAllByText('(at program start time)')).toHaveLength(1);
    fireEvent.click(screen.getByLabelText(/Auto-Switch Channel/));
    const seconds = screen.getByLabelText('Auto-switch') as HTMLInputElement;
    fireEvent.change(seconds, { target: { value: '301' } });
    expect(seconds.value).toBe('300');
    expect(screen.getByText('Will switch to News One 300 seconds early')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add to Watchlist' }));
    expect(onConfirm).toHaveBeenCalledWith({ reminder_enabled: true, reminder_minutes: 0, autoswitch_enabled: true, autoswitch_seconds_before: 300 });
  });

  it('edits a listed row from its values and cancels on Escape', () => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const item = { id: 4, channel_id: 'c', start_time: PROGRAM.start, end_time: PROGRAM.end, reminder_enabled: false, reminder_minutes: 7, autoswitch_enabled: true, autoswitch_seconds_before: null };
    render(<WatchlistOptionsModal isOpen program={PROGRAM} channel={{ name: 'News One' }} existingItem={item} onConfirm={onConfirm} onCancel={onCancel} />);
    expect(screen.getByRole('dialog', { name: 'Edit Watchlist' })).toBeTruthy();
    expect((screen.getByLabelText('Auto-switch') as HTMLInputElement).value).toBe('0');
    // A value is kept while its box is off.
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    expect(onConfirm).toHaveBeenCalledWith({ reminder_enabled: false, reminder_minutes: 7, autoswitch_enabled: true, autoswitch_seconds_before: 0 });
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onCancel).toHaveBeenCalled();
  });
});

const NOTICE: WatchlistNotice = {
  id: 100, watchlistId: 1, programTitle: 'Evening News', channelName: 'News One', channelId: 's1_news', sourceId: 's1', startTime: PROGRAM.start, type: 'reminder',
};

describe('WatchlistNotifications', () => {
  it('draws nothing without cards, and a card per record with its texts', () => {
    const { container, rerender } = render(<WatchlistNotifications notifications={[]} onSwitch={() => {}} onDismiss={() => {}} />);
    expect(container.innerHTML).toBe('');
    rerender(<WatchlistNotifications notifications={[NOTICE, { ...NOTICE, id: 1101, type: 'autoswitch' }]} onSwitch={() => {}} onDismiss={() => {}} />);
    expect(screen.getByText('Program Starting')).toBeTruthy();
    expect(screen.getByText('Auto-Switched')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Switch Now/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Stay Here/ })).toBeTruthy();
    expect(screen.getAllByText(/^Starts at /)).toHaveLength(2);
  });

  it('closes by itself after ten seconds; Dismiss removes it 300 ms after the click; Switch Now switches and closes', () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    const onSwitch = vi.fn();
    render(<WatchlistNotifications notifications={[NOTICE]} onSwitch={onSwitch} onDismiss={onDismiss} />);
    act(() => void vi.advanceTimersByTime(9_900));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(100));
    expect(document.querySelector('.watchlist-notification.hiding')).not.toBeNull();
    act(() => void vi.advanceTimersByTime(300));
    expect(onDismiss).toHaveBeenCalledWith(100);
    cleanup();

    const dismissed = vi.fn();
    render(<WatchlistNotifications notifications={[NOTICE]} onSwitch={onSwitch} onDismiss={dismissed} />);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    act(() => void vi.advanceTimersByTime(299));
    expect(dismissed).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(dismissed).toHaveBeenCalledWith(100);
    cleanup();

    render(<WatchlistNotifications notifications={[NOTICE]} onSwitch={onSwitch} onDismiss={dismissed} />);
    fireEvent.click(screen.getByRole('button', { name: /Switch Now/ }));
    expect(onSwitch).toHaveBeenCalledWith(NOTICE);
  });
});

describe('TrackShowModal', () => {
  const hit = (id: number, status: string | null = 'Running') => ({ score: 1, show: { id, name: `Show ${id}`, image: null, network: { name: 'Net' }, status } });

  it('searches the title at once, shows at most six hits and tracks the chosen one on the channel', async () => {
    const invoke = vi.fn((cmd: string) => Promise.resolve(cmd === 'search_tvmaze' ? [1, 2, 3, 4, 5, 6, 7, 8].map((n) => hit(n)) : null));
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 } as never;
    const onClose = vi.fn();
    render(<TrackShowModal programTitle=" Harbour Lights " channelName="News One" channelId="s1_news" onClose={onClose} />);
    await waitFor(() => expect(document.querySelectorAll('.tvmaze-result')).toHaveLength(6));
    expect(invoke).toHaveBeenCalledWith('search_tvmaze', { query: 'Harbour Lights' });
    expect(screen.getAllByText('Net · Running')).toHaveLength(6);
    fireEvent.click(screen.getByRole('button', { name: /Show 3/ }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(invoke).toHaveBeenCalledWith('add_tv_favorite', { tvmazeId: 3, showName: 'Show 3', showImage: null, channelName: 'News One', channelId: 's1_news', status: 'Running' });
  });

  it('says what failed and stays open', async () => {
    const invoke = vi.fn((cmd: string) => (cmd === 'search_tvmaze' ? Promise.resolve([hit(1, null)]) : Promise.reject('')));
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 } as never;
    const onClose = vi.fn();
    render(<TrackShowModal programTitle="Harbour" onClose={onClose} />);
    fireEvent.click(await screen.findByRole('button', { name: /Show 1/ }));
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to add show');
    expect(onClose).not.toHaveBeenCalled();
    invoke.mockImplementation(() => Promise.reject('TVmaze HTTP 500'));
    fireEvent.keyDown(screen.getByLabelText('Search for a TV show...'), { key: 'Enter' });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('TVmaze HTTP 500'));
  });
});
