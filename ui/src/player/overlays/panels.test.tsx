// The panels over the player as they draw: the connection-info panel's
// countdown (5 s, paused under the pointer, 3 s after it leaves, Escape), and
// the channel-info overlay's progress through a catch-up programme.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { ChannelInfoOverlay } from './ChannelInfoOverlay';
import { ConnectionInfoPanel } from './ConnectionInfoPanel';
import { listPlacement } from './failoverStreams';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// A local file: its record needs no provider.
const channel = { stream_id: 'local_1', name: 'Home Video', source_id: 'local', direct_url: '' };

async function openPanel(onClose = vi.fn()) {
  render(<ConnectionInfoPanel isOpen onClose={onClose} channel={channel} vodInfo={null} catchupInfo={null} shortcutKey="O" />);
  await act(async () => undefined);
  return { onClose, panel: screen.getByRole('dialog', { name: 'Connection Info' }) };
}

const tick = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('ConnectionInfoPanel', () => {
  it('shows the record and closes by itself five seconds after opening', async () => {
    const { onClose, panel } = await openPanel();
    expect(panel.textContent).toContain('Local Storage');
    expect(panel.textContent).toContain('1 / ∞');
    expect(panel.textContent).toContain('Auto-dismisses in 5s · Press Esc or O to close');
    tick(4000);
    expect(panel.textContent).toContain('Auto-dismisses in 1s');
    expect(onClose).not.toHaveBeenCalled();
    tick(1000);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stops the countdown under the pointer and restarts it at 3 s when the pointer leaves', async () => {
    const { onClose, panel } = await openPanel();
    tick(2000);
    fireEvent.mouseEnter(panel);
    tick(10_000);
    expect(onClose).not.toHaveBeenCalled();
    expect(panel.textContent).toContain('Auto-dismisses in 3s');
    fireEvent.mouseLeave(panel);
    expect(panel.textContent).toContain('Auto-dismisses in 3s');
    tick(2000);
    expect(onClose).not.toHaveBeenCalled();
    tick(1000);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on Escape before the page hears it', async () => {
    const page = vi.fn();
    window.addEventListener('keydown', page);
    const { onClose } = await openPanel();
    fireEvent.keyDown(window, { key: 'Escape' });
    window.removeEventListener('keydown', page);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(page).not.toHaveBeenCalled();
  });

  it('says what to do with nothing playing', async () => {
    render(<ConnectionInfoPanel isOpen onClose={() => undefined} channel={null} vodInfo={null} catchupInfo={null} />);
    expect(screen.getByText('No Active Stream')).toBeTruthy();
    expect(screen.getByText('Play a channel or video to inspect provider connections.')).toBeTruthy();
    expect(screen.getByText('Auto-dismisses in 5s · Press Esc to close')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Refresh' })).toBeNull();
  });
});

describe('ChannelInfoOverlay', () => {
  const live = { stream_id: 'x1_100', name: 'Sport One', source_id: 'x1', direct_url: '' };
  const catchup = { channelId: 'x1_100', programTitle: 'Late <i>Match</i>', startTime: Date.UTC(2026, 0, 1, 20), duration: 60, programDesc: 'Both halves.' };

  it('shows a catch-up programme of 60 minutes at 1500 s as 35m left and 41.7 %', () => {
    render(<ChannelInfoOverlay channel={live} visible hideMetaBadge isCatchup catchupInfo={catchup} position={1500} duration={3600} />);
    const overlay = screen.getByRole('complementary', { name: 'Channel information' });
    expect(overlay.textContent).toContain('Sport One');
    expect(overlay.textContent).not.toContain('Late');
    tick(300);
    expect(overlay.textContent).toContain('Late <i>Match</i>');
    expect(overlay.querySelector('i')).toBeNull();
    expect(overlay.textContent).toContain('35m left');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('41.7');
    expect(overlay.textContent).toContain('Both halves.');
  });

  it('writes hours from an hour up, and hides the timer and summary when asked', () => {
    const { rerender } = render(<ChannelInfoOverlay channel={live} visible hideMetaBadge isCatchup catchupInfo={{ ...catchup, duration: 120 }} position={60} duration={7200} />);
    tick(300);
    expect(screen.getByRole('complementary').textContent).toContain('1h 59m left');
    rerender(<ChannelInfoOverlay channel={live} visible hideMetaBadge hideTimer hideDescription isCatchup catchupInfo={catchup} position={60} duration={3600} />);
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getByRole('complementary').textContent).not.toContain('Both halves.');
  });

  it('draws nothing for the on-demand placeholder', () => {
    render(<ChannelInfoOverlay channel={{ ...live, stream_id: 'vod' }} visible />);
    expect(screen.queryByRole('complementary')).toBeNull();
  });
});

describe('the failover list placement', () => {
  it.each([
    ['above a trigger low in the window', { top: 900, bottom: 936, right: 1200 }, { left: 840, bottom: 110 }],
    ['below a trigger near the top', { top: 68, bottom: 100, right: 1200 }, { left: 840, top: 110 }],
    ['inside the left edge', { top: 68, bottom: 100, right: 100 }, { left: 8, top: 110 }],
    ['inside the right edge', { top: 68, bottom: 100, right: 1600 }, { left: 1232, top: 110 }],
  ])('stands %s', (_, trigger, place) => {
    expect(listPlacement(trigger, { width: 1600, height: 1000 })).toEqual(place);
  });
});
