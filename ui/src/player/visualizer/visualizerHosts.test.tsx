// Where the visualiser and the status notices show, with the texts a user reads.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import type { Channel } from '../../live';
import { publishMainPlayerStatus } from '../mainPlayerStatus';
import { PlayerOverlay } from '../PlayerOverlay';
import { reportVideoPlace } from '../videoRect';
import { AudioVisualizer } from './AudioVisualizer';
import { MainVisualizer, PreviewVisualizer } from './PlayerVisualizers';
import { ChannelLoadingOverlay, PlayerStatusOverlay, StreamRetryOverlay } from './StatusOverlays';
import { VISUALIZER_MODE_KEY, storedVisualizerMode, useVisualizerMode } from './visualizerMode';

const radio: Channel = {
  stream_id: 'r1',
  name: 'Jazz FM',
  source_id: 's1',
  direct_url: 'http://127.0.0.1:1/jazz',
  stream_icon: null,
  category_ids: ['[VIP] Radio'],
};

const silent = () => () => undefined;

beforeEach(() => {
  // jsdom draws nothing; the canvas modes still mount and animate.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  reportVideoPlace(null);
  window.localStorage.clear();
  act(() => useVisualizerMode.setState({ mode: 'spectrum' }));
  publishMainPlayerStatus({ channel: null, audioOnly: false, playing: false });
});

describe('AudioVisualizer', () => {
  it('shows the channel without a decorated group name, and its programme under the live badge', () => {
    const { container } = render(<AudioVisualizer mode="spectrum" channel={radio} playing programTitle="Late Night Jazz" source={silent} />);
    const root = container.querySelector('.zelmo-audio-visualizer')!;
    expect(root.classList.contains('mode-spectrum')).toBe(true);
    expect(root.querySelector('canvas')).not.toBeNull();
    expect(root.querySelector('.zelmo-visualizer-group')).toBeNull();
    expect(root.querySelector('.zelmo-visualizer-name')?.textContent).toBe('Jazz FM');
    expect(root.querySelector('.zelmo-visualizer-program')?.textContent).toBe('LIVE AUDIO' + 'Late Night Jazz');
  });

  it('names an unnamed channel a radio station and shows a readable group', () => {
    const { container } = render(<AudioVisualizer mode="vinyl" channel={{ ...radio, name: '' }} categoryName="Smooth Jazz" playing={false} source={silent} />);
    expect(container.querySelector('.zelmo-visualizer-name')?.textContent).toBe('Radio Station');
    expect(container.querySelector('.zelmo-visualizer-group')?.textContent).toBe('Smooth Jazz');
    expect(container.querySelector('.zelmo-vinyl')?.classList.contains('spinning')).toBe(false);
    expect(container.querySelector('.zelmo-vinyl-hub')?.textContent).toBe('🎵');
  });

  it('subscribes once to its source and lets go when it goes', () => {
    const stop = vi.fn();
    const source = vi.fn(() => stop);
    const { rerender, unmount } = render(<AudioVisualizer mode="spectrum" channel={radio} playing source={source} />);
    rerender(<AudioVisualizer mode="wave" channel={radio} playing={false} source={source} />);
    expect(source).toHaveBeenCalledTimes(1);
    unmount();
    expect(stop).toHaveBeenCalledTimes(1);
  });
});

describe('visualiser hosts', () => {
  it('mode "off" hides the main visualiser while the preview keeps its picker, which switches it back on', () => {
    act(() => useVisualizerMode.getState().setMode('off'));
    expect(window.localStorage.getItem(VISUALIZER_MODE_KEY)).toBe('off');
    const main = render(<MainVisualizer channel={radio} playing audioOnly />);
    expect(main.container.innerHTML).toBe('');
    main.unmount();

    publishMainPlayerStatus({ channel: radio, audioOnly: true, playing: true });
    render(<PreviewVisualizer streamId="r1" />);
    const off = screen.getByRole('button', { name: 'Visualizer off' });
    expect(off.classList.contains('active')).toBe(true);
    const outside = vi.fn();
    document.body.addEventListener('click', outside);
    fireEvent.click(screen.getByRole('button', { name: 'Spectrum Bars' }));
    document.body.removeEventListener('click', outside);
    expect(outside).not.toHaveBeenCalled();
    expect(useVisualizerMode.getState().mode).toBe('spectrum');
    expect(storedVisualizerMode()).toBe('spectrum');
    expect(document.querySelector('.zelmo-audio-visualizer.compact-visualizer canvas')).not.toBeNull();
  });

  it('shows the main visualiser only for a playing stream without video in the full window', () => {
    const { container, rerender } = render(<MainVisualizer channel={radio} playing audioOnly />);
    expect(container.querySelector('.zelmo-audio-visualizer.zelmo-visualizer-fill')).not.toBeNull();
    rerender(<MainVisualizer channel={radio} playing audioOnly={false} />);
    expect(container.innerHTML).toBe('');
    rerender(<MainVisualizer channel={radio} playing audioOnly />);
    act(() => reportVideoPlace({ top: 60, left: 10, width: 640, height: 360 }));
    expect(container.innerHTML).toBe('');
  });

  it('shows the preview visualiser only for the channel that plays', () => {
    publishMainPlayerStatus({ channel: radio, audioOnly: true, playing: true });
    const { container } = render(<PreviewVisualizer streamId="other" />);
    expect(container.innerHTML).toBe('');
  });

  it('reads an unknown stored mode as spectrum', () => {
    window.localStorage.setItem(VISUALIZER_MODE_KEY, 'lasers');
    expect(storedVisualizerMode()).toBe('spectrum');
  });
});

describe('status overlays', () => {
  it('counts the retry down, then says it reconnects', () => {
    const { rerender, container } = render(<StreamRetryOverlay retryState={{ countdown: 3, attempt: 2, maxRetries: 5 }} />);
    expect(container.textContent).toContain('Stream disconnected');
    expect(container.textContent).toContain('Retrying in 3s');
    expect(container.textContent).toContain('Attempt 2 of 5');
    rerender(<StreamRetryOverlay retryState={{ countdown: 2, attempt: 2, maxRetries: 5 }} />);
    expect(container.textContent).toContain('Retrying in 2s');
    rerender(<StreamRetryOverlay retryState={{ countdown: 0, attempt: 2, maxRetries: 5 }} isSmall />);
    expect(container.textContent).toContain('Reconnecting…');
    expect(container.querySelector('.stream-retry-overlay')?.classList.contains('small')).toBe(true);
  });

  it.each([
    ['loading', "'Jazz FM' Working on it...", false],
    ['buffering', "'Jazz FM' Buffering...", false],
    ['unavailable', "'Jazz FM' is currently unavailable", true],
  ] as const)('loading state %s', (state, text, unavailable) => {
    const { container } = render(<ChannelLoadingOverlay channelName="Jazz FM" loadingState={state} />);
    expect(container.querySelector(`.state-${state}`)).not.toBeNull();
    expect(container.textContent).toContain(text);
    expect(container.textContent?.includes('Unable to reach stream.')).toBe(unavailable);
    expect(container.querySelector('.zelmo-status-spinner') === null).toBe(unavailable);
  });

  it('puts the backup notice over the video in place of the loading notice, small over the preview', () => {
    const input = {
      retryState: null,
      failoverState: { isFailingOver: true as const, fromChannelName: 'Jazz FM', toChannelName: 'Jazz FM Backup', attempt: 2 },
      loadingState: 'loading' as const,
      channelName: 'Jazz FM',
    };
    act(() => reportVideoPlace({ top: 60, left: 10, width: 640, height: 360 }));
    const { container } = render(<PlayerStatusOverlay input={input} cardShown={false} />);
    expect(container.textContent).toContain('Switching to backup stream');
    expect(container.textContent).toContain('↳ Jazz FM Backup');
    expect(container.textContent).toContain('Backup #2');
    expect(container.textContent).not.toContain('Working on it');
    expect(container.querySelector('.failover-overlay.small')).not.toBeNull();
  });

  it('leaves the loading notice to the item’s own card while that shows', () => {
    const input = { retryState: null, failoverState: null, loadingState: 'loading' as const, channelName: null };
    const { container, rerender } = render(<PlayerStatusOverlay input={input} cardShown />);
    expect(container.innerHTML).toBe('');
    rerender(<PlayerStatusOverlay input={input} cardShown={false} />);
    expect(container.textContent).toContain("'Channel' Working on it...");
  });

  it('names an error by its text on the error card', () => {
    render(<PlayerOverlay screen={{ kind: 'error', item: { name: 'Jazz FM', logo: null }, error: 'HTTP 403 Forbidden' }} onRetry={() => undefined} />);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Access Forbidden');
    expect(alert.textContent).toContain('Your provider may be blocking this stream');
  });
});
