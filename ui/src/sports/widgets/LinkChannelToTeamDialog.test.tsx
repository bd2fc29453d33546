// Linking the playing channel to a team over the real schema: with one
// enabled league the sport and league choose themselves, a team with two
// links offers three slots, and the chosen slot puts the channel there.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useToastStore } from '../../common/toastStore';
import type { Channel } from '../../live';
import { TEAMS_CACHE_PREFIX } from '../data/leagueTeams';
import { teamLinksOf, useTeamChannelLinksStore } from '../links/linksStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { LinkChannelToTeamDialog } from './LinkChannelToTeamDialog';

const PLAYING = { stream_id: 's1_new', name: 'Lakers Extra', alias: 'Lakers Extra HD', source_id: 's1', direct_url: 'http://127.0.0.1:9/x.ts' } as Channel;

useTestDatabase(async () => {
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  useSportsPrefsStore.setState({ enabledLeagues: ['nba'] });
  window.localStorage.setItem(
    `${TEAMS_CACHE_PREFIX}nba`,
    JSON.stringify({ data: [{ id: '13', name: 'Los Angeles Lakers', shortName: 'Lakers', leagueId: 'nba' }, { id: '2', name: 'Boston Celtics', shortName: 'Celtics', leagueId: 'nba' }], timestamp: Date.now() }),
  );
  await db.channels.bulkAdd([{ ...PLAYING }]);
  const store = useTeamChannelLinksStore.getState();
  await store.linkTeam({ league_id: 'nba', team_id: '13', stream_id: 's1_a', channel_name: 'Spectrum Lakers', source_id: 's1' });
  await store.linkTeam({ league_id: 'nba', team_id: '13', stream_id: 's1_b', channel_name: 'NBA TV', source_id: 's1' });
});
afterEach(cleanup);

describe('LinkChannelToTeamDialog', () => {
  it('offers the two links and an empty backup slot, and links the channel into the chosen one', async () => {
    const close = vi.fn();
    render(<LinkChannelToTeamDialog channel={PLAYING} onClose={close} />);
    expect(screen.getByText('Pick a team, then choose where Lakers Extra HD plays in its channel list.')).toBeTruthy();
    // One enabled league: no sport or league to pick.
    expect(screen.queryByText('Sport')).toBeNull();
    fireEvent.click(await screen.findByRole('button', { name: 'Lakers' }));
    await waitFor(() => expect(document.querySelectorAll('.lct-slot')).toHaveLength(3));
    const slots = [...document.querySelectorAll('.lct-slot')];
    expect(slots.map((slot) => slot.textContent)).toEqual(['PrimarySpectrum LakersLink Here', 'Backup 1NBA TVLink Here', 'Backup 2+ Add Backup Channel']);
    fireEvent.click(slots[1]);
    await waitFor(() => expect(close).toHaveBeenCalledTimes(1));
    expect(teamLinksOf(useTeamChannelLinksStore.getState().links, 'nba', '13').map((link) => [link.stream_id, link.channel_name, link.priority])).toEqual([
      ['s1_a', 'Spectrum Lakers', 0],
      ['s1_new', 'Lakers Extra HD', 1],
      ['s1_b', 'NBA TV', 2],
    ]);
    expect(useToastStore.getState().toasts.at(-1)).toMatchObject({ message: 'Linked Los Angeles Lakers to Lakers Extra HD', type: 'success' });
  });

  it('marks the slot the channel already holds and offers no empty one', async () => {
    render(<LinkChannelToTeamDialog channel={{ ...PLAYING, stream_id: 's1_b', alias: null, name: 'NBA TV' }} onClose={vi.fn()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Lakers' }));
    await waitFor(() => expect(document.querySelectorAll('.lct-slot')).toHaveLength(2));
    const current = document.querySelector<HTMLButtonElement>('.lct-slot.current')!;
    expect([current.textContent, current.disabled]).toEqual(['Backup 1NBA TV● In this spot', true]);
  });
});
