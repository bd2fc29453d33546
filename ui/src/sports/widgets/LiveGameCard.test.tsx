// A live game card over the real schema: the team's channel control with one
// link and with backups, a linked channel that left the library still
// playing as a live channel, and the stream search with its cached results.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { setCachedGameStreams } from '../channels/gameStreamSearch';
import type { SportsEvent } from '../data/types';
import { useTeamChannelLinksStore, type TeamChannelLink } from '../links/linksStore';
import { LiveGameCard } from './LiveGameCard';
import { TeamPlayControl } from './TeamPlayControl';
import { cardStreamKeys } from './useCardStreams';

const GAME: SportsEvent = {
  id: '401',
  title: 'Boston Celtics at Los Angeles Lakers',
  homeTeam: { id: '13', name: 'Los Angeles Lakers', shortName: 'Lakers' },
  awayTeam: { id: '2', name: 'Boston Celtics', shortName: 'Celtics' },
  league: { id: 'nba', name: 'NBA', sport: 'basketball' },
  startTime: new Date(Date.now() - 3_600_000),
  status: 'live',
  homeScore: 95,
  awayScore: 98,
  period: '3',
  timeElapsed: '4:12',
  channels: [],
};

useTestDatabase(async () => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  await db.channels.bulkAdd([
    { stream_id: 's1_a', name: 'Spectrum Lakers', source_id: 's1', direct_url: 'http://127.0.0.1:9/a.ts' },
    { stream_id: 's1_b', name: 'NBA TV', source_id: 's1', direct_url: 'http://127.0.0.1:9/b.ts' },
    { stream_id: 's1_renamed', name: 'Celtics Live', source_id: 's1', direct_url: 'http://127.0.0.1:9/c.ts' },
  ]);
  const store = useTeamChannelLinksStore.getState();
  const rows: [string, string, string][] = [
    ['13', 's1_a', 'Spectrum Lakers'],
    ['13', 's1_b', 'NBA TV'],
    ['13', 's1_gone', 'Lakers Gone'],
    // A sync gave this channel a new id; the link still knows its name.
    ['2', 's1_old', 'Celtics Live'],
  ];
  for (const [team, stream, name] of rows) await store.linkTeam({ league_id: 'nba', team_id: team, stream_id: stream, channel_name: name, source_id: 's1' });
});
afterEach(cleanup);

const link = (stream: string, priority = 0): TeamChannelLink => ({
  id: `nba:1:${stream}`, league_id: 'nba', team_id: '1', stream_id: stream, channel_name: `Channel ${stream}`,
  source_id: 's1', auto: 0, confidence: 1, updated_at: 0, priority,
});

describe('TeamPlayControl', () => {
  it('with one link and no search shows only the play button', () => {
    render(<TeamPlayControl teamName="Lakers" links={[link('a')]} onPlayLink={vi.fn()} playingStreamId={null} />);
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('title'))).toEqual(['Watch on: Channel a']);
  });

  it('without links offers the search, else nothing', () => {
    const search = vi.fn();
    const { container, rerender } = render(<TeamPlayControl teamName="Lakers" links={[]} onPlayLink={vi.fn()} onSearch={search} playingStreamId={null} />);
    fireEvent.click(screen.getByRole('button', { name: 'Find Streams' }));
    expect(search).toHaveBeenCalledTimes(1);
    rerender(<TeamPlayControl teamName="Lakers" links={[]} onPlayLink={vi.fn()} playingStreamId={null} />);
    expect(container.innerHTML).toBe('');
  });

  it('with three links lists Primary, Backup 1 and Backup 2, marks the playing one, and plays the chosen link', () => {
    const play = vi.fn();
    render(<TeamPlayControl teamName="Lakers" links={[link('a', 0), link('b', 1), link('c', 2)]} onPlayLink={play} playingStreamId="b" />);
    const caret = screen.getByRole('button', { name: 'Channel a (+2 Backup Channels)' });
    expect(caret.closest('.team-play-control')!.className).toBe('team-play-control has-backups');
    fireEvent.click(caret);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((item) => item.textContent)).toEqual(['PrimaryChannel a', 'Backup 1Channel b●', 'Backup 2Channel c']);
    fireEvent.click(items[2]);
    expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'c' }));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('LiveGameCard', () => {
  const rowOf = (name: string) => screen.getByTitle(name).closest('.lgc-team') as HTMLElement;

  it('shows both teams away first with their scores, the leader marked', async () => {
    render(<LiveGameCard onOpen={vi.fn()} event={GAME} onPlay={vi.fn()} playingStreamId={null} />);
    await waitFor(() => expect(useTeamChannelLinksStore.getState().loaded).toBe(true));
    const rows = [...document.querySelectorAll('.lgc-team')];
    expect(rows.map((row) => [row.querySelector('.lgc-team-name')?.textContent, row.querySelector('.lgc-score')?.textContent, row.classList.contains('winning')])).toEqual([
      ['Celtics', '98', true],
      ['Lakers', '95', false],
    ]);
    expect(document.querySelector('.lgc-status')?.textContent).toBe('Q3 4:12');
  });

  it('a linked channel missing from the library plays as a live channel made from the link', async () => {
    const play = vi.fn();
    await useTeamChannelLinksStore.getState().ensureLoaded();
    render(<LiveGameCard onOpen={vi.fn()} event={GAME} onPlay={play} playingStreamId={null} />);
    fireEvent.click(within(rowOf('Los Angeles Lakers')).getByRole('button', { name: 'Spectrum Lakers (+2 Backup Channels)' }));
    fireEvent.click(screen.getByRole('menuitem', { name: /Lakers Gone/ }));
    await waitFor(() => expect(play).toHaveBeenCalledTimes(1));
    expect(play.mock.calls[0][0]).toMatchObject({ stream_id: 's1_gone', name: 'Lakers Gone', source_id: 's1', direct_url: '', stream_type: 'live' });
  });

  it('a link whose channel came back under another id plays the library channel of its name', async () => {
    const play = vi.fn();
    await useTeamChannelLinksStore.getState().ensureLoaded();
    render(<LiveGameCard onOpen={vi.fn()} event={GAME} onPlay={play} playingStreamId={null} />);
    fireEvent.click(within(rowOf('Boston Celtics')).getByTitle('Watch on: Celtics Live'));
    await waitFor(() => expect(play).toHaveBeenCalledTimes(1));
    expect(play.mock.calls[0][0]).toMatchObject({ stream_id: 's1_renamed', direct_url: 'http://127.0.0.1:9/c.ts' });
  });

  it('shows results the prefetch left at once, plays one, and hides them again', async () => {
    const play = vi.fn();
    setCachedGameStreams(cardStreamKeys(GAME).request, [{ stream_id: 's1_b', name: 'NBA TV', alias: 'NBA TV HD', source_id: 's1' }]);
    render(<LiveGameCard onOpen={vi.fn()} event={GAME} onPlay={play} playingStreamId="s1_b" />);
    fireEvent.click(document.querySelector('.lgc-find')!);
    const stream = screen.getByRole('button', { name: /NBA TV HD/ });
    expect(stream.className).toBe('lgc-stream active');
    fireEvent.click(stream);
    expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_b' }));
    fireEvent.click(screen.getByRole('button', { name: 'Hide search results' }));
    expect(screen.queryByText('Available Streams:')).toBeNull();
  });

  it('searches the library when nothing is cached and says when nothing is found', async () => {
    render(<LiveGameCard onOpen={vi.fn()} event={{ ...GAME, id: '402', homeTeam: { id: '9', name: 'Nowhere Nobodies' }, awayTeam: { id: '8', name: 'Zzyzx Quux' } }} onPlay={vi.fn()} playingStreamId={null} />);
    // A team's own search button runs the same search as the header's.
    fireEvent.click(within(rowOf('Zzyzx Quux')).getByRole('button', { name: 'Find Streams' }));
    expect(await screen.findByText('No streams found')).toBeTruthy();
    expect(document.querySelector('.lgc-find')?.textContent).toBe('Hide');
  });
});
