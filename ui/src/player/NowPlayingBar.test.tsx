// The now-playing bar as the user meets it: what shows without a channel,
// what waits for the player, the live state under time-shift and a click on
// an archive channel's bar.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { ProgramRow } from '../epg';
import { NowPlayingBar, type NowPlayingBarProps } from './NowPlayingBar';
import type { Playback } from './usePlayback';

const current: { program: ProgramRow | null } = { program: null };
vi.mock('../epg', async (actual) => ({ ...(await actual<typeof import('../epg')>()), useCurrentProgram: () => current.program }));

const NOW = Date.UTC(2026, 5, 1, 20, 40);
const channel = { stream_id: 's1', name: 'One News', source_id: 'src', direct_url: 'http://127.0.0.1:1/one.ts' };

function playbackWith(patch: Partial<Playback>): Playback {
  return {
    currentChannel: channel, playing: true, position: 0, duration: 0, volume: 80, muted: false, error: null, mpvReady: true,
    isCatchup: false, vodInfo: null, catchupInfo: null, requested: null, volumeDraggingRef: { current: false },
    handleSeek: vi.fn(), handleCatchupSeek: vi.fn(async () => true), handleTogglePlay: vi.fn(), handleToggleMute: vi.fn(),
    handleVolumeChange: vi.fn(), handleToggleStats: vi.fn(), handleToggleFullscreen: vi.fn(),
    ...patch,
  } as unknown as Playback;
}

function show(patch: Partial<Playback> = {}, props: Partial<NowPlayingBarProps> = {}) {
  const playback = playbackWith(patch);
  const handlers = { onStop: vi.fn(), onReplayStream: vi.fn(), onTimeshiftCatchUp: vi.fn(), onChannelStep: vi.fn(), onSetAspectRatio: vi.fn() };
  const view = render(<NowPlayingBar playback={playback} visible timeshift={null} aspectRatio="fit" {...handlers} {...props} />);
  return { playback, handlers, bar: view.container.querySelector('section')! };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  current.program = null;
  useSettingsStore.setState({ playerControlDesign: 'clean', showVolumePercent: true, showHdrQuickToggle: false });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const names = (bar: Element) => [...bar.querySelectorAll('button, input')].map((e) => e.getAttribute('aria-label') ?? e.getAttribute('title') ?? e.textContent);

describe('NowPlayingBar', () => {
  it('without a channel shows only the volume group and fullscreen', () => {
    const { bar } = show({ currentChannel: null, error: 'gone' });
    expect(names(bar)).toEqual(['Mute (M)', 'Volume', 'Toggle fullscreen (F)']);
    expect(bar.querySelector('.now-playing-volume-value')?.textContent).toBe('80');
  });

  it('disables the playing controls until the player is ready, but not what works without it', () => {
    const { bar } = show({ mpvReady: false });
    const disabled = [...bar.querySelectorAll('button, input')].filter((e) => (e as HTMLButtonElement).disabled).map((e) => e.className.split(' ')[0]);
    expect(disabled).toEqual(expect.arrayContaining(['player-chrome-mute', 'player-chrome-volume', 'now-playing-previous', 'now-playing-next', 'player-chrome-play', 'now-playing-reload', 'player-chrome-stop', 'now-playing-stats', 'now-playing-fullscreen']));
  });

  it('shows a live channel with a LIVE badge and no information row in the clean layout', () => {
    const { bar } = show();
    expect(bar.querySelector('.now-playing-info')).toBeNull();
    expect(bar.querySelector('.now-playing-live-badge')?.textContent).toBe('LIVE');
    expect(bar.querySelector('.now-playing-live-button')).toBeNull();
  });

  it('12 s behind under time-shift: the time behind and a LIVE button that catches up', () => {
    const timeshift = { cacheStart: 100, cacheEnd: 160, timePos: 148, behindLive: 12, cachedDuration: 60 };
    const { bar, handlers } = show({}, { timeshift });
    expect(bar.querySelector('.now-playing-behind')?.textContent).toBe('−0:12 behind live');
    expect(bar.querySelector('.now-playing-remaining')?.textContent).toBe('−0:12');
    fireEvent.click(screen.getByTitle('Catch up to live'));
    expect(handlers.onTimeshiftCatchUp).toHaveBeenCalledOnce();
  });

  it('the classic layout names the channel in its information row and the time buffered', () => {
    useSettingsStore.setState({ playerControlDesign: 'classic', channelInfoOverlayEnabled: false });
    const timeshift = { cacheStart: 100, cacheEnd: 160, timePos: 148, behindLive: 12, cachedDuration: 60 };
    const { bar } = show({}, { timeshift });
    expect(bar.querySelector('.now-playing-info .player-chrome-title')?.textContent).toBe('One News');
    expect(bar.querySelector('.now-playing-program')?.textContent).toBe('No program info');
    expect(bar.querySelector('.now-playing-buffered')?.textContent).toBe('↩ 1:00 buffered');
    expect(screen.getByRole('button', { name: 'Previous Channel (Up)' })).toBeTruthy();
  });

  it('a click in the middle of an archive channel starts catch-up 20 minutes into the programme', () => {
    current.program = {
      id: 'p', stream_id: 's1', title: 'Evening', subtitle: null, description: 'Tonight', is_custom: 0, source_id: 'src',
      start: new Date(NOW - 40 * 60_000).toISOString(), end: new Date(NOW + 20 * 60_000).toISOString(), raw_start: null,
    };
    const { bar, playback } = show({ currentChannel: { ...channel, tv_archive: 1 } as Playback['currentChannel'] });
    const line = bar.querySelector('.now-playing-seek') as HTMLElement;
    line.getBoundingClientRect = () => ({ left: 0, width: 400, top: 0, height: 6, right: 400, bottom: 6, x: 0, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(line, { clientX: 200, pointerId: 1 });
    fireEvent.pointerUp(line, { clientX: 200, pointerId: 1 });
    expect(playback.handleCatchupSeek).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1' }), 'Evening', NOW - 40 * 60_000, 40, 1200, 'Tonight');
  });

  it('the aspect menu lists the modes, marks the current one and closes on a choice', () => {
    const { handlers } = show();
    fireEvent.click(screen.getByRole('button', { name: 'Aspect ratio' }));
    expect(screen.getAllByRole('menuitemradio').map((e) => e.textContent)).toEqual(['Fit', 'Fill', 'Stretch', '4:3', '16:9']);
    expect(screen.getByRole('menuitemradio', { name: 'Fit' }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('menuitemradio', { name: '16:9' }));
    expect(handlers.onSetAspectRatio).toHaveBeenCalledWith('16:9');
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
