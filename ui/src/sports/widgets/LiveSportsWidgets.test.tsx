// The widgets as the shell draws them: over what they show, the controller's
// event toggling the live-games dialog, a chosen stream playing at once or
// asking for a screen in a multiview layout, and the sidebar's prefetch.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { emitAppEvent } from '../../common/pageEvents';
import { useSyncUI } from '../../sources';
import { prefetchGameStreams } from '../channels/gameStreamQueue';
import { setCachedGameStreams } from '../channels/gameStreamSearch';
import type { SportsEvent } from '../data/types';
import { writeLiveCache } from '../hub/liveGames/liveCache';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { LiveSportsWidgets, TOGGLE_LIVE_GAMES_EVENT, type WidgetMultiview } from './LiveSportsWidgets';
import { PREFETCH_DELAY_MS } from './streamPrefetch';
import { cardStreamKeys } from './useCardStreams';
import { useSportsWidgetSettings } from './widgetSettings';

vi.mock('../channels/gameStreamQueue', async (original) => ({ ...(await original<object>()), prefetchGameStreams: vi.fn() }));

const game = (id: string, home: string, away: string): SportsEvent => ({
  id,
  title: `${away} at ${home}`,
  homeTeam: { id: `${id}h`, name: home },
  awayTeam: { id: `${id}a`, name: away },
  league: { id: 'nba', name: 'NBA', sport: 'basketball' },
  startTime: new Date(Date.now() - 3_600_000),
  status: 'live',
  homeScore: 50,
  awayScore: 48,
  channels: [],
});
const LIVE = [game('1', 'Los Angeles Lakers', 'Boston Celtics'), game('2', 'Miami Heat', 'New York Knicks')];
const FINISHED = { ...game('3', 'Utah Jazz', 'Denver Nuggets'), status: 'finished' as const };
const STREAM = { stream_id: 's1_b', name: 'NBA TV', alias: 'NBA TV HD', source_id: 's1', direct_url: 'http://127.0.0.1:9/b.ts' };

const multiview = (layout: WidgetMultiview['layout'], sendToSlot = vi.fn()): WidgetMultiview => ({
  layout,
  slots: [
    { id: 2, active: true, channelName: 'Kids Zone' },
    { id: 3, active: false, channelName: null },
    { id: 4, active: false, channelName: null },
  ],
  mainChannel: { channelName: 'News 24' },
  sendToSlot,
});

function draw(props: Partial<Parameters<typeof LiveSportsWidgets>[0]> = {}) {
  const play = vi.fn();
  const all = {
    activeView: 'none',
    showControls: true,
    pictureInPicture: false,
    nowPlaying: { streamId: null, live: false, idle: true },
    multiview: multiview('main'),
    mainChannelPlay: { current: play },
    ...props,
  };
  const view = render(<LiveSportsWidgets {...all} />);
  return { play, rerender: (next: Partial<typeof all>) => view.rerender(<LiveSportsWidgets {...all} {...next} />) };
}

async function chooseStreamInDialog() {
  act(() => emitAppEvent(TOGGLE_LIVE_GAMES_EVENT));
  const card = (await screen.findAllByRole('article'))[0];
  fireEvent.click(card.querySelector('.lgc-find')!);
  fireEvent.click(screen.getByRole('button', { name: /NBA TV HD/ }));
}

beforeEach(() => {
  window.localStorage.clear();
  useSportsPrefsStore.setState({ loaded: true, liveLeagues: ['nba'], enabledLeagues: ['nba'] });
  useSportsWidgetSettings.setState({ tickerMode: null, sidebarEnabled: false });
  writeLiveCache([...LIVE, FINISHED], Date.now(), ['nba']);
  setCachedGameStreams(cardStreamKeys(LIVE[0]).request, [STREAM]);
  setCachedGameStreams(cardStreamKeys(LIVE[1]).request, [STREAM]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.mocked(prefetchGameStreams).mockClear();
  useSyncUI.setState({ channelSyncing: false });
});

describe('LiveSportsWidgets', () => {
  it.each([
    { what: 'a live channel', nowPlaying: { streamId: 's1_a', live: true, idle: false }, pictureInPicture: false, drawn: true },
    { what: 'nothing playing', nowPlaying: { streamId: null, live: false, idle: true }, pictureInPicture: false, drawn: true },
    { what: 'a film or a recording', nowPlaying: { streamId: null, live: false, idle: false }, pictureInPicture: false, drawn: false },
    { what: 'picture-in-picture', nowPlaying: { streamId: 's1_a', live: true, idle: false }, pictureInPicture: true, drawn: false },
  ])('over $what the strip and the sidebar drawn: $drawn', ({ nowPlaying, pictureInPicture, drawn }) => {
    useSportsWidgetSettings.setState({ tickerMode: 'persistent', sidebarEnabled: true });
    draw({ nowPlaying, pictureInPicture });
    expect(document.querySelector('.live-sports-ticker') !== null).toBe(drawn);
    expect(document.querySelector('.live-games-sidebar') !== null).toBe(drawn);
  });

  it('the strip lists the live games only', () => {
    useSportsWidgetSettings.setState({ tickerMode: 'persistent' });
    draw();
    expect([...document.querySelectorAll('.ticker-slot:not(.ticker-copy-slot) .ticker-item')].map((item) => item.getAttribute('data-event-id'))).toEqual(['1', '2']);
  });

  it("the controller's event toggles the live-games dialog, and another view closes it", async () => {
    const { rerender } = draw();
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => emitAppEvent(TOGGLE_LIVE_GAMES_EVENT));
    const dialog = await screen.findByRole('dialog', { name: 'Live Games' });
    expect(dialog.querySelectorAll('.lgm-card')).toHaveLength(2);
    // The first card takes the focus for the controller once it exists.
    await waitFor(() => expect(document.activeElement?.classList.contains('lgm-card')).toBe(true));
    act(() => emitAppEvent(TOGGLE_LIVE_GAMES_EVENT));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => emitAppEvent(TOGGLE_LIVE_GAMES_EVENT));
    await screen.findByRole('dialog', { name: 'Live Games' });
    rerender({ activeView: 'guide' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('in the main layout a chosen stream plays at once', async () => {
    const { play } = draw();
    await chooseStreamInDialog();
    expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_b' }));
    expect(screen.queryByRole('dialog', { name: 'Send to Screen' })).toBeNull();
  });

  it.each([
    { layout: 'sbs', targets: ['1Main Player — News 24', '2Screen 2 — Kids Zone'] },
    { layout: '2x2', targets: ['1Main Player — News 24', '2Screen 2 — Kids Zone', '3Screen 3', '4Screen 4'] },
  ] as const)('in the $layout layout a chosen stream asks for a screen', async ({ layout, targets }) => {
    const sendToSlot = vi.fn();
    const { play } = draw({ multiview: multiview(layout, sendToSlot) });
    await chooseStreamInDialog();
    const picker = screen.getByRole('dialog', { name: 'Send to Screen' });
    const buttons = [...picker.querySelectorAll('.mtp-target')];
    expect(buttons.map((button) => button.textContent)).toEqual(targets);
    fireEvent.click(buttons[1]);
    await waitFor(() => expect(sendToSlot).toHaveBeenCalledWith(2, 'NBA TV HD', 'http://127.0.0.1:9/b.ts', null));
    expect(play).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog', { name: 'Send to Screen' })).toBeNull();
  });

  it('the sidebar prefetches every live game 15 s after it appears, after a running channel sync', () => {
    vi.useFakeTimers();
    useSportsWidgetSettings.setState({ sidebarEnabled: true });
    useSyncUI.setState({ channelSyncing: true });
    draw({ nowPlaying: { streamId: 's1_a', live: true, idle: false } });
    act(() => vi.advanceTimersByTime(PREFETCH_DELAY_MS + 5_000));
    expect(prefetchGameStreams).not.toHaveBeenCalled();
    act(() => useSyncUI.setState({ channelSyncing: false }));
    expect(vi.mocked(prefetchGameStreams).mock.calls.map(([id, terms, league, limit]) => [id, terms, league, limit])).toEqual([
      ['1', cardStreamKeys(LIVE[0]).terms, 'nba', 15],
      ['2', cardStreamKeys(LIVE[1]).terms, 'nba', 15],
    ]);
  });
});
