// The player bar's team streams menu over the real schema: hidden for a team
// with one link and for what is not a library channel; for a team with a
// backup it lists both channels and switches to the other.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { TEAMS_CACHE_PREFIX } from '../data/leagueTeams';
import { useTeamChannelLinksStore } from '../links/linksStore';
import { TeamStreamsMenu } from './TeamStreamsMenu';
import { withoutLeadingTags } from './teamStreams';

useTestDatabase(async () => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  window.localStorage.setItem(
    `${TEAMS_CACHE_PREFIX}nba`,
    JSON.stringify({ data: [{ id: '13', name: 'Los Angeles Lakers', shortName: 'Lakers', leagueId: 'nba' }], timestamp: Date.now() }),
  );
  await db.channels.bulkAdd([
    { stream_id: 's1_a', name: 'Spectrum Lakers', source_id: 's1' },
    { stream_id: 's1_b', name: 'NBA TV Lakers', source_id: 's1' },
    { stream_id: 's1_solo', name: 'Celtics One', source_id: 's1' },
  ]);
  const store = useTeamChannelLinksStore.getState();
  for (const [team, stream, name] of [['13', 's1_a', 'Spectrum Lakers'], ['13', 's1_b', 'NBA TV Lakers'], ['2', 's1_solo', 'Celtics One']]) {
    await store.linkTeam({ league_id: 'nba', team_id: team, stream_id: stream, channel_name: name, source_id: 's1' });
  }
});
afterEach(cleanup);

describe('TeamStreamsMenu', () => {
  it('lists both channels of a team with a backup and switches to the other', async () => {
    const play = vi.fn();
    render(<TeamStreamsMenu channel={{ stream_id: 's1_a' }} onPlayChannel={play} />);
    const trigger = await screen.findByRole('button', { name: 'Team Streams: Los Angeles Lakers (2 available)' });
    fireEvent.click(trigger);
    expect(screen.getByText('2 connected channels')).toBeTruthy();
    const rows = screen.getAllByRole('menuitem');
    expect(rows.map((r) => [r.querySelector('.tco-name')?.textContent, r.querySelector('.tco-pill')?.textContent, (r as HTMLButtonElement).disabled]))
      .toEqual([['Spectrum Lakers', 'Primary', true], ['NBA TV Lakers', 'Backup 1', false]]);
    fireEvent.click(rows[1]);
    await waitFor(() => expect(play).toHaveBeenCalledTimes(1));
    expect(play.mock.calls[0][0]).toMatchObject({ stream_id: 's1_b', name: 'NBA TV Lakers' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([['a team with one link', 's1_solo'], ['a film', 'vod'], ['a recording', 'recording_4']])('shows nothing for %s', async (_what, streamId) => {
    const { container } = render(<TeamStreamsMenu channel={{ stream_id: streamId }} onPlayChannel={vi.fn()} />);
    await waitFor(() => expect(useTeamChannelLinksStore.getState().loaded).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(container.innerHTML).toBe('');
  });

  it.each([
    ['HD | US: Lakers Live', 'Lakers Live'],
    ['Canal+ Sport', 'Canal+ Sport'],
    ['FHD-UK - Sky Sports', 'Sky Sports'],
  ])('the fallback name of %s is %s', (name, plain) => {
    expect(withoutLeadingTags(name)).toBe(plain);
  });
});
