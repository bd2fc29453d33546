// The game centre opened from the widgets over the player, on the real schema
// and the fake sports service: the strip's items and the cards open it in its
// glass form, its broadcasters play the channel of that exact name (the
// playing channel's list first), its linked channels go through the same
// play-or-pick-a-screen as every widget, and the live-games dialog gives the
// focus back to the card the game came from.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { emitAppEvent } from '../../common/pageEvents';
import { getChannel } from '../../live';
import { fixture, useFakeSportsService } from '../__fixtures__/fakeSportsService';
import { normalizeEvent, type SportsEvent } from '../data';
import { writeLiveCache } from '../hub/liveGames/liveCache';
import { useTeamChannelLinksStore } from '../links/linksStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { channelForName } from './channelByName';
import { LiveGamesModal } from './LiveGamesModal';
import { LiveSportsWidgets, TOGGLE_LIVE_GAMES_EVENT, type WidgetMultiview } from './LiveSportsWidgets';
import { useSportsWidgetSettings } from './widgetSettings';

const liveOf = (index: number): SportsEvent => ({
  ...normalizeEvent((fixture('scoreboard_nba.json') as { events: unknown[] }).events[index], 'nba'),
  status: 'live',
  startTime: new Date(Date.now() - 3_600_000),
});
// Broadcasters "Court One" and "Hoops Plus"; the home side (team 17) is linked to "Owls TV", the away side (2) to a gone channel.
const GAME = liveOf(0);
const OTHER = { ...liveOf(1), id: 'other', title: 'The other game' };
const TITLE = 'Harbour City Gulls at Northfield Owls';

const MULTIVIEW = (layout: string): WidgetMultiview => ({
  layout,
  slots: [{ id: 2, active: false, channelName: null }],
  mainChannel: { channelName: 'Owls TV' },
  sendToSlot: vi.fn(),
});

useFakeSportsService();
useTestDatabase(async () => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  await db.channels.bulkAdd([
    // Same name in two playlists: the one of another playlist comes first in the library.
    { stream_id: 's2_hoops', name: 'Hoops Plus', source_id: 's2', category_ids: '["news"]', direct_url: 'http://127.0.0.1:9/s2h.ts' },
    { stream_id: 's1_owls', name: 'Owls TV', source_id: 's1', category_ids: '["sports"]', direct_url: 'http://127.0.0.1:9/o.ts' },
    { stream_id: 's1_hoops', name: 'Hoops Plus', source_id: 's1', category_ids: '["sports"]', direct_url: 'http://127.0.0.1:9/s1h.ts' },
    { stream_id: 's3_film', name: 'Film Four', source_id: 's3', category_ids: '["films"]', direct_url: 'http://127.0.0.1:9/f.ts' },
  ]);
  await useTeamChannelLinksStore.getState().ensureLoaded();
  await useTeamChannelLinksStore.getState().linkTeam({ league_id: 'nba', team_id: '17', stream_id: 's1_owls', channel_name: 'Owls TV', source_id: 's1' });
  // The away side's channel left the library; its link still knows the channel.
  await useTeamChannelLinksStore.getState().linkTeam({ league_id: 'nba', team_id: '2', stream_id: 's1_gone', channel_name: 'Gulls Gone', source_id: 's1' });
});

beforeEach(() => {
  useSportsPrefsStore.setState({ loaded: true, liveLeagues: ['nba'], enabledLeagues: ['nba'] });
  useSportsWidgetSettings.setState({ tickerMode: null, sidebarEnabled: false });
  writeLiveCache([GAME], Date.now(), ['nba']);
});
afterEach(cleanup);

function draw(props: Partial<Parameters<typeof LiveSportsWidgets>[0]> = {}) {
  const play = vi.fn();
  render(
    <LiveSportsWidgets
      activeView="none"
      showControls
      pictureInPicture={false}
      nowPlaying={{ streamId: 's1_owls', live: true, idle: false }}
      multiview={MULTIVIEW('main')}
      mainChannelPlay={{ current: play }}
      {...props}
    />,
  );
  return play;
}

const centre = () => screen.findByRole('dialog', { name: TITLE });
const watchOn = async (name: string) => {
  const region = await within(await centre()).findByRole('region', { name: 'Watch on' });
  fireEvent.click(await within(region).findByRole('button', { name }));
};

describe('the strip opens the game centre', () => {
  it.each([
    { how: 'a click', open: (item: Element) => fireEvent.click(item) },
    { how: 'Enter', open: (item: Element) => fireEvent.keyDown(item, { key: 'Enter' }) },
    { how: 'Space', open: (item: Element) => fireEvent.keyDown(item, { key: ' ' }) },
  ])('on $how, glass, and its broadcaster plays the channel of that name', async ({ open }) => {
    useSportsWidgetSettings.setState({ tickerMode: 'persistent' });
    const play = draw();
    const item = document.querySelector('.ticker-slot:not(.ticker-copy-slot) .ticker-item')!;
    expect(item.getAttribute('tabindex')).toBe('0');
    open(item);
    expect((await centre()).classList.contains('gd-glass')).toBe(true);
    await watchOn('Watch on Hoops Plus');
    // The playing channel's playlist has its own "Hoops Plus"; the other playlist's comes first in the library.
    await waitFor(() => expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_hoops' })));
  });

  it('other keys and leaving the player leave the centre closed or close it', async () => {
    useSportsWidgetSettings.setState({ tickerMode: 'persistent' });
    const play = vi.fn();
    const props = { showControls: true, pictureInPicture: false, nowPlaying: { streamId: null, live: false, idle: true }, multiview: MULTIVIEW('main'), mainChannelPlay: { current: play } };
    const view = render(<LiveSportsWidgets activeView="none" {...props} />);
    const item = document.querySelector('.ticker-item')!;
    fireEvent.keyDown(item, { key: 'a' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(item);
    await centre();
    view.rerender(<LiveSportsWidgets activeView="guide" {...props} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('a card opens the game centre', () => {
  it('from the sidebar: a click on the card opens it, a click on its controls does not; Escape closes the centre alone', async () => {
    useSportsWidgetSettings.setState({ sidebarEnabled: true });
    draw();
    fireEvent.click(screen.getByRole('button', { name: /Live Games/ }));
    const card = await screen.findByRole('article');
    fireEvent.click(card.querySelector('.lgc-find')!);
    expect(screen.queryByRole('dialog', { name: TITLE })).toBeNull();
    fireEvent.click(card.querySelector('.lgc-league')!);
    const dialog = await centre();
    expect(dialog.classList.contains('gd-glass')).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: TITLE })).toBeNull());
    expect(document.querySelector('.live-games-sidebar')!.classList.contains('open')).toBe(true);
  });

  it.each([
    { layout: 'main', link: 'Owls TV', plays: 's1_owls' },
    { layout: 'main', link: 'Gulls Gone', plays: 's1_gone' },
    { layout: 'sbs', link: 'Owls TV', plays: null },
  ])("from the live-games dialog in the $layout layout, the linked channel $link plays or asks for a screen", async ({ layout, link, plays }) => {
    const play = draw({ multiview: MULTIVIEW(layout) });
    act(() => emitAppEvent(TOGGLE_LIVE_GAMES_EVENT));
    fireEvent.click((await screen.findByRole('article')).querySelector('.lgc-league')!);
    await watchOn(`▶ Watch on: ${link}`);
    if (plays === null) {
      expect(await screen.findByRole('dialog', { name: 'Send to Screen' })).toBeTruthy();
      expect(play).not.toHaveBeenCalled();
    } else await waitFor(() => expect(play).toHaveBeenCalledWith(expect.objectContaining(plays === 's1_gone' ? { stream_id: plays, name: 'Gulls Gone', stream_type: 'live' } : { stream_id: plays })));
  });
});

describe('the live-games dialog and the game it opened', () => {
  const Modal = ({ events }: { events: SportsEvent[] }) => (
    <LiveGamesModal open onClose={vi.fn()} events={events} loading={false} onPlay={vi.fn()} playingChannel={null} centre={{ onChannelClickName: vi.fn(), onPlayStream: vi.fn() }} />
  );
  const card = (id: string) => document.querySelector<HTMLElement>(`.lgm-card[data-event-id="${id}"]`);

  it.each([
    { what: 'still shown', after: [OTHER, GAME], focused: GAME.id },
    // The centre then hands the focus back to what had it when it opened.
    { what: 'gone meanwhile', after: [OTHER], focused: OTHER.id },
  ])('closing the game gives the focus back to its card when it is $what', async ({ after, focused }) => {
    const view = render(<Modal events={[OTHER, GAME]} />);
    // The first card has the focus from the opening; the game comes from the second (a click that moves no focus).
    await waitFor(() => expect(document.activeElement).toBe(card(OTHER.id)));
    fireEvent.click(card(GAME.id)!.querySelector('.lgc-team-name')!);
    const dialog = await centre();
    view.rerender(<Modal events={after} />);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog', { name: TITLE })).toBeNull());
    expect(screen.getByRole('dialog', { name: 'Live Games' })).toBeTruthy();
    await waitFor(() => expect(document.activeElement?.getAttribute('data-event-id') ?? null).toBe(focused));
  });
});

describe('the channel of a broadcaster name', () => {
  it.each([
    { what: 'the playing channel\'s list first', name: 'Hoops Plus', playing: 's1_owls', found: 's1_hoops' },
    { what: 'else the first of the library', name: 'Hoops Plus', playing: 's3_film', found: 's2_hoops' },
    { what: 'the library when nothing plays', name: 'Hoops Plus', playing: null, found: 's2_hoops' },
    { what: 'only exactly that name', name: 'hoops plus', playing: 's1_owls', found: null },
    { what: 'nothing for no name', name: '', playing: 's1_owls', found: null },
  ])('$what', async ({ name, playing, found }) => {
    const channel = await channelForName(name, playing === null ? null : await getChannel(playing));
    expect(channel?.stream_id ?? null).toBe(found);
  });
});
