// The player area over the video: what it shows while an item loads and
// after it failed, where it lies, and its way out by keyboard.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { reportVideoPlace } from './videoRect';
import { PlayerOverlay } from './PlayerOverlay';

afterEach(() => {
  cleanup();
  reportVideoPlace(null);
});

const item = { name: 'Good News', logo: 'http://127.0.0.1:1/good.png' };

describe('PlayerOverlay', () => {
  it('names the item loading with its logo, over the whole window', () => {
    render(<PlayerOverlay screen={{ kind: 'loading', item }} onRetry={() => undefined} />);
    const status = screen.getByRole('status');
    expect(status.textContent).toContain('Good News');
    expect(status.textContent).toContain('Loading…');
    expect(status.querySelector('img')?.getAttribute('src')).toBe(item.logo);
    expect(status.classList.contains('player-overlay-fill')).toBe(true);
  });

  it('shows the first letter of the name when the logo fails or there is none', () => {
    const { rerender } = render(<PlayerOverlay screen={{ kind: 'loading', item }} onRetry={() => undefined} />);
    fireEvent.error(screen.getByRole('status').querySelector('img')!);
    expect(screen.getByRole('status').querySelector('.player-overlay-logo-letter')?.textContent).toBe('G');
    rerender(<PlayerOverlay screen={{ kind: 'loading', item: { name: 'éclair', logo: null } }} onRetry={() => undefined} />);
    expect(screen.getByRole('status').querySelector('.player-overlay-logo-letter')?.textContent).toBe('É');
  });

  it('shows the error in plain words with Try again, which takes the focus', () => {
    const onRetry = vi.fn();
    render(<PlayerOverlay screen={{ kind: 'error', item, error: 'Stream Not Found (404)' }} onRetry={onRetry} />);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('The stream was not found (404). The provider may have removed this channel.');
    expect(alert.textContent).not.toContain('Error details');
    const retry = screen.getByRole('button', { name: 'Try again' });
    expect(document.activeElement).toBe(retry);
    fireEvent.click(retry);
    expect(onRetry).toHaveBeenCalledTimes(1);
  });

  it('gives the detail of an error no rule knows', () => {
    render(<PlayerOverlay screen={{ kind: 'error', item, error: 'Stream Error: odd' }} onRetry={() => undefined} />);
    expect(screen.getByRole('alert').textContent).toContain('Error details: Stream Error: odd');
  });

  it('lies over the pane that draws the video, and leaves the focus where it is there', () => {
    act(() => reportVideoPlace({ left: 10, top: 60, width: 640, height: 360 }));
    render(<PlayerOverlay screen={{ kind: 'error', item, error: 'Timeout' }} onRetry={() => undefined} />);
    const alert = screen.getByRole('alert');
    expect(alert.classList.contains('player-overlay-fill')).toBe(false);
    expect([alert.style.left, alert.style.top, alert.style.width, alert.style.height]).toEqual(['10px', '60px', '640px', '360px']);
    expect(document.activeElement).not.toBe(screen.getByRole('button', { name: 'Try again' }));
    // The pane goes: the whole window again.
    act(() => reportVideoPlace(null));
    expect(screen.getByRole('alert').classList.contains('player-overlay-fill')).toBe(true);
  });

  it.each([['none'], ['playing']] as const)('shows nothing while %s', (kind) => {
    const { container } = render(
      <PlayerOverlay screen={kind === 'none' ? { kind } : { kind, item }} onRetry={() => undefined} />,
    );
    expect(container.innerHTML).toBe('');
  });
});
