// The queue a Jellyfin item came with, against the fake Jellyfin server:
// entries without names are named from the saved server in one request
// that carries the key in its header only; another server gets nothing.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { resetPage } from '../common/settings/__fixtures__/fakeDesktop';
import { type FakeJellyfin, installLoopbackFetchProxy, startFakeJellyfin } from './__fixtures__/fakeJellyfin';
import { installJellyfinDesktop } from './__fixtures__/jellyfinDesktop';
import { JellyfinQueueDialog } from './JellyfinQueueDialog';
import { queueEntrySubtitle, queueEntryTitle } from './queueEntries';

let server: FakeJellyfin;
let proxy: ReturnType<typeof installLoopbackFetchProxy>;
const TOKEN = 'tok-alice-5f2c';

beforeAll(async () => {
  server = await startFakeJellyfin();
});
afterAll(() => server.stop());
beforeEach(() => {
  installJellyfinDesktop({ jellyfinServerUrl: server.origin });
  proxy = installLoopbackFetchProxy();
});
afterEach(() => {
  cleanup();
  resetPage();
});

const queueItem = (serverUrl: string) => ({
  url: `${serverUrl}/Videos/q-known/stream`,
  source_id: 'jellyfin',
  jellyfinServerUrl: `${serverUrl}//`,
  jellyfinApiKey: TOKEN,
  jellyfinUserId: 'u-alice',
  jellyfinItemId: 'q-known',
  jellyfinQueueName: 'Evening <b>queue</b>',
  jellyfinQueue: [
    { id: 'q-known', name: 'Already Named', type: 'Movie' },
    { id: 'q-ep-a', rawId: 'q-ep-a' },
    { id: 'q-movie-b' },
  ],
});

describe('the Jellyfin queue dialog', () => {
  it('names entries without names from the saved server, with the key in the header only', async () => {
    const play = vi.fn();
    render(<JellyfinQueueDialog isOpen onClose={() => {}} vodInfo={queueItem(server.origin)} onPlayItem={play} />);
    expect(screen.getByRole('dialog', { name: 'Evening <b>queue</b>' })).toBeTruthy();
    expect(await screen.findByText('The Queue Pilot')).toBeTruthy();
    expect(screen.getByText('Queue Show · S1 E1')).toBeTruthy();
    expect(screen.getByText('Queued Feature')).toBeTruthy();
    const lookups = proxy.sent.filter((r) => r.url.includes('/Users/'));
    expect(lookups).toHaveLength(1);
    expect(lookups[0].url).toBe(`${server.origin}/Users/u-alice/Items?Ids=q-ep-a,q-movie-b&Fields=SeriesInfo`);
    expect(lookups[0].headers['X-Emby-Token']).toBe(TOKEN);
    const posters = [...document.querySelectorAll('img')].map((img) => img.getAttribute('src') ?? '');
    expect(posters[1]).toBe(`${server.origin}/Items/q-ep-a/Images/Primary?maxWidth=300`);
    expect(posters.some((src) => src.includes(TOKEN))).toBe(false);
    fireEvent.click(screen.getAllByRole('button', { name: 'Play' })[1]);
    expect(play).toHaveBeenCalledWith(expect.objectContaining({ id: 'q-movie-b', queueIndex: 2 }));
  });

  it('sends nothing to a server other than the saved one and shows the entries as received', async () => {
    render(<JellyfinQueueDialog isOpen onClose={() => {}} vodInfo={queueItem('http://127.0.0.1:9')} onPlayItem={() => {}} />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(proxy.sent).toEqual([]);
    expect(screen.getAllByText('Loading…')).toHaveLength(2);
  });
});

describe('queue entry texts', () => {
  it.each([
    [{ id: 'a', name: 'Named', type: 'Movie' }, 'Named', 'Movie'],
    [{ id: 'b', indexNumber: 4, parentIndexNumber: 2, seriesName: 'Show' }, 'S2 E4', 'Show · S2 E4'],
    [{ id: 'c', indexNumber: 4 }, 'E4', 'E4'],
    [{ id: 'd', seriesName: 'Show' }, 'Show', 'Show'],
    [{ id: 'e' }, 'Loading…', ''],
  ])('%o', (entry, title, subtitle) => {
    expect(queueEntryTitle(entry, 'Loading…')).toBe(title);
    expect(queueEntrySubtitle(entry)).toBe(subtitle);
  });
});
