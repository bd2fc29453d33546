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

const evening: ProgramRow = {
  id: 'p', stream_id: 's1', title: 'Evening', subtitle: null, description: 'Tonight', is_custom: 0, source_id: 'src',
  start: new Date(NOW - 40 * 60_000).toISOString(), end: new Date(NOW + 20 * 60_000).toISOString(), raw_start: null,
};

/** A click at the middle of the bar's seek line, 400 px wide. */
function clickMiddle(bar: Element) {
  const line = bar.querySelector('.now-playing-seek') as HTMLElement;
  line.getBoundingClientRect = () => ({ left: 0, width: 400, top: 0, height: 6, right: 400, bottom: 6, x: 0, y: 0, toJSON: () => ({}) });
  fireEvent.pointerDown(line, { clientX: 200, pointerId: 1 });
  fireEvent.pointerUp(line, { clientX: 200, pointerId: 1 });
}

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
    expect(disabled).toEqual(expect.arrayContaining(['player-chrome-mute', 'player-chrome-volume', 'now-playing-previous', 'now-playing-next', 'player-chrome-play', 'now-playing-reload', 'player-chrome-stop', 'now-playing-stats', 'now-playing-connection-info', 'now-playing-fullscreen']));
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
    current.program = evening;
    const { bar, playback } = show({ currentChannel: { ...channel, tv_archive: 1 } as Playback['currentChannel'] });
    clickMiddle(bar);
    expect(playback.handleCatchupSeek).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1' }), 'Evening', NOW - 40 * 60_000, 40, 1200, 'Tonight');
  });

  it.each([
    ['a live channel, clean', 'clean', {}, ['Audio / Language (A)', 'Subtitles / Tracks (J)', 'Quick record / DVR']],
    ['a live channel, classic', 'classic', {}, ['Select audio track (A)', 'Select subtitle (J)', 'Quick record']],
    ['an on-demand item', 'clean', { vodInfo: { url: 'http://127.0.0.1:1/film.mkv', title: 'Film', type: 'movie' } }, ['Audio / Language (A)', 'Subtitles / Tracks (J)']],
  ] as const)('the track and record buttons of %s', (_name, design, patch, wanted) => {
    useSettingsStore.setState({ playerControlDesign: design, channelInfoOverlayEnabled: false });
    const onShowAudioModal = vi.fn();
    const onShowSubtitleModal = vi.fn();
    const { bar } = show(patch as Partial<Playback>, { onShowAudioModal, onShowSubtitleModal });
    const shown = names(bar).filter((n) => /audio|subtitle|record/i.test(String(n)));
    expect(shown.sort()).toEqual([...wanted].sort());
    fireEvent.click(screen.getByRole('button', { name: wanted[0] }));
    expect(onShowAudioModal).toHaveBeenCalledOnce();
  });

  it('marks the audio button while the channel has a saved audio delay', () => {
    useSettingsStore.setState({ channelAudioDelays: { src_s1: 0.3 } });
    show({}, { onShowAudioModal: vi.fn() });
    expect(screen.getByRole('button', { name: 'Audio / Language (A)' }).className).toContain('marked');
    cleanup();
    useSettingsStore.setState({ channelAudioDelays: { src_other: 0.3 } });
    show({}, { onShowAudioModal: vi.fn() });
    expect(screen.getByRole('button', { name: 'Audio / Language (A)' }).className).not.toContain('marked');
  });

  it('its connection button toggles the connection-info panel in both layouts', () => {
    const heard = vi.fn();
    window.addEventListener('zelmo:toggle-connection-info', heard);
    try {
      for (const design of ['clean', 'classic']) {
        useSettingsStore.setState({ playerControlDesign: design });
        show();
        fireEvent.click(screen.getByRole('button', { name: 'Toggle connection info (O)' }));
        cleanup();
      }
      expect(heard).toHaveBeenCalledTimes(2);
    } finally {
      window.removeEventListener('zelmo:toggle-connection-info', heard);
    }
  });

  it('a live channel offers its star and, with the shell’s handler, the transparent guide; a film neither', () => {
    const onToggleTransparentGuide = vi.fn();
    const { bar } = show({ currentChannel: { ...channel, is_favorite: 1 } as Playback['currentChannel'] }, { onToggleTransparentGuide, guideTransparent: true });
    expect(bar.querySelector('.now-playing-favourite .favorite-btn')?.getAttribute('aria-pressed')).toBe('true');
    const toggle = screen.getByRole('button', { name: 'Toggle transparent EPG guide (Z)' });
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(toggle);
    expect(onToggleTransparentGuide).toHaveBeenCalledOnce();
    cleanup();
    const film = show({ currentChannel: { ...channel, stream_id: 'vod' }, vodInfo: { url: 'http://127.0.0.1:1/f.mp4', title: 'Film' } }, { onToggleTransparentGuide });
    expect(film.bar.querySelector('.favorite-btn')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Toggle transparent EPG guide (Z)' })).toBeNull();
    cleanup();
    show();
    expect(screen.queryByRole('button', { name: 'Toggle transparent EPG guide (Z)' })).toBeNull();
  });
});

describe('NowPlayingBar, classic layout', () => {
  const timeshift = { cacheStart: 100, cacheEnd: 160, timePos: 148, behindLive: 12, cachedDuration: 60 };
  beforeEach(() => useSettingsStore.setState({ playerControlDesign: 'classic', channelInfoOverlayEnabled: false }));
  const text = (bar: Element, selector: string) => bar.querySelector(selector)?.textContent ?? null;

  it('at the live edge says ● LIVE; 12 s behind the time behind and a Live button that catches up', () => {
    const atEdge = show({}, { timeshift: { ...timeshift, behindLive: 2 } });
    expect(text(atEdge.bar, '.now-playing-live-badge')).toBe('● LIVE');
    expect(text(atEdge.bar, '.now-playing-remaining')).toBe('−0:02');
    expect(atEdge.bar.querySelector('.now-playing-live-skip')).toBeNull();
    cleanup();
    const { bar, handlers } = show({}, { timeshift });
    expect(text(bar, '.now-playing-behind')).toBe('−0:12 behind live');
    expect(text(bar, '.now-playing-remaining')).toBe('−0:12');
    expect(bar.querySelector('.now-playing-seek-edge')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^Live$/ }));
    expect(screen.getByRole('button', { name: /^Live$/ }).title).toBe('Catch up to live');
    expect(handlers.onTimeshiftCatchUp).toHaveBeenCalledOnce();
  });

  it('switches an archive channel under time-shift to EPG catch-up and back', () => {
    current.program = evening;
    const { bar, playback } = show({ currentChannel: { ...channel, tv_archive: 1 } as Playback['currentChannel'] }, { timeshift });
    expect(text(bar, '.now-playing-time')).toBe('0:48');
    fireEvent.click(screen.getByTitle('Switch to EPG catch-up mode'));
    expect(text(bar, '.now-playing-time')).toBe('40:00');
    expect(text(bar, '.now-playing-remaining')).toBe('-0:00');
    expect(bar.querySelector('.now-playing-buffered')).toBeNull();
    clickMiddle(bar);
    expect(playback.handleCatchupSeek).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1' }), 'Evening', NOW - 40 * 60_000, 40, 1200, 'Tonight');
    expect(playback.handleSeek).not.toHaveBeenCalled();
    const back = screen.getByTitle('Switch back to TimeShift mode');
    expect(back.textContent).toBe('⏮ TimeShift');
    fireEvent.click(back);
    expect(text(bar, '.now-playing-buffered')).toBe('↩ 1:00 buffered');
    expect(screen.getByTitle('Switch to EPG catch-up mode').textContent).toContain('EPG Catchup');
  });

  it('names the programme with its subtitle and description, and shows what is left of it', () => {
    current.program = { ...evening, subtitle: 'Part two' };
    const { bar } = show();
    expect(text(bar, '.now-playing-program')).toBe('Evening');
    expect(text(bar, '.now-playing-program-subtitle')).toBe('Part two');
    expect(text(bar, '.now-playing-description')).toBe('Tonight');
    expect(text(bar, '.now-playing-remaining')).toBe('-20m left');
  });

  it.each([
    ['a film gets its year', { title: 'Night Train', year: 2019, plot: 'A porter waits.' }, 'Night Train (2019)', null, 'A porter waits.'],
    ['a title that carries its year keeps it once', { title: 'Night Train (2019)', year: '2019' }, 'Night Train (2019)', null, null],
    ['an episode names itself', { title: 'The Show', type: 'series', episodeInfo: 'S1 E2 · Pilot' }, 'The Show', 'S1 E2 · Pilot', null],
  ])('%s', (_name, vodInfo, title, episode, description) => {
    const { bar } = show({ currentChannel: { ...channel, stream_id: 'vod' }, vodInfo: { url: 'http://127.0.0.1:1/f.mp4', ...vodInfo }, duration: 100, position: 10 });
    expect(text(bar, '.now-playing-info .player-chrome-title')).toBe(title);
    expect(text(bar, '.now-playing-episode')).toBe(episode);
    expect(text(bar, '.now-playing-description')).toBe(description);
    expect(text(bar, '.now-playing-remaining')).toBe('-1:30');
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
