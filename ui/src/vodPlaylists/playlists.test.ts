import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useToastStore } from '../common/toastStore';
import { duplicatesIn, playlistItemToPlayInfo } from './playlistItems';
import { recordQueueItemProgress, useVodPlaylistProgressStore } from './playlistProgress';
import { useVodPlaylistsStore, type NewPlaylistItem } from './playlistsStore';
import { usePlayQueueStore } from './playQueueStore';
import { finishQueueItem, startPlaylistQueue } from './queuePlayback';
import type { VodPlaylist } from './playlistTypes';

const h = useTestDatabase();

const movie = (n: number): NewPlaylistItem => ({
  itemType: 'movie',
  mediaId: `m${n}`,
  title: `Movie ${n}`,
  directUrl: `http://127.0.0.1:9/movie/${n}.mp4`,
  sourceId: 'src',
  duration: 5700,
});

function playlistWith(count: number, name = 'Weekend'): VodPlaylist {
  const store = useVodPlaylistsStore.getState();
  const playlist = store.createPlaylist(name);
  store.addItemsToPlaylist(playlist.id, Array.from({ length: count }, (_, i) => movie(i + 1)));
  return current(playlist.id);
}
const current = (id: string) => useVodPlaylistsStore.getState().playlists.find((p) => p.id === id)!;
const titles = (id: string) => current(id).items.map((i) => i.title);

beforeEach(() => {
  localStorage.clear();
  useVodPlaylistsStore.setState({ playlists: [], randomizeHistory: {} });
  useVodPlaylistProgressStore.setState({ byItemId: {} });
  usePlayQueueStore.getState().stopPlayback();
  useToastStore.setState({ toasts: [] } as never);
});
afterEach(() => vi.restoreAllMocks());

describe('the playlists store', () => {
  it('names a blank playlist, puts the newest first and keeps the lists in page storage', () => {
    const first = useVodPlaylistsStore.getState().createPlaylist('  ');
    const second = useVodPlaylistsStore.getState().createPlaylist(' Weekend ');
    expect(first.name).toBe('My Playlist');
    expect(useVodPlaylistsStore.getState().playlists.map((p) => p.name)).toEqual(['Weekend', 'My Playlist']);
    useVodPlaylistsStore.getState().addItemsToPlaylist(second.id, [movie(1), movie(2)]);
    const stored = JSON.parse(localStorage.getItem('vod-playlists-store')!);
    expect(stored.state.playlists[0].items.map((i: { title: string }) => i.title)).toEqual(['Movie 1', 'Movie 2']);
    expect(stored.state.randomizeHistory).toBeUndefined();
    const [a, b] = current(second.id).items;
    expect(b.addedAt).toBe(a.addedAt + 1);
    expect(a.id).not.toBe(b.id);
  });

  it('undoing a randomise twice restores the order before the first; items added between stay at the end', () => {
    const playlist = playlistWith(6);
    const before = titles(playlist.id);
    const store = useVodPlaylistsStore.getState();
    store.randomizePlaylistItems(playlist.id);
    store.addItemToPlaylist(playlist.id, movie(7));
    store.randomizePlaylistItems(playlist.id);
    store.addItemToPlaylist(playlist.id, movie(8));
    expect(useVodPlaylistsStore.getState().randomizeHistory[playlist.id]).toHaveLength(2);
    store.undoRandomizePlaylistItems(playlist.id);
    store.undoRandomizePlaylistItems(playlist.id);
    expect(titles(playlist.id).slice(0, 6)).toEqual(before);
    expect(titles(playlist.id).slice(6).sort()).toEqual(['Movie 7', 'Movie 8']);
    expect(useVodPlaylistsStore.getState().randomizeHistory[playlist.id]).toEqual([]);
  });

  it('ignores moves out of range and an empty randomise', () => {
    const playlist = playlistWith(2);
    const empty = useVodPlaylistsStore.getState().createPlaylist('Empty');
    useVodPlaylistsStore.getState().reorderPlaylistItems(playlist.id, 0, 5);
    useVodPlaylistsStore.getState().randomizePlaylistItems(empty.id);
    expect(titles(playlist.id)).toEqual(['Movie 1', 'Movie 2']);
    expect(useVodPlaylistsStore.getState().randomizeHistory[empty.id]).toBeUndefined();
  });
});

describe('duplicates', () => {
  const episode = (over: Partial<NewPlaylistItem>): NewPlaylistItem => ({
    itemType: 'episode',
    mediaId: 'e1',
    seriesId: 'S1',
    seasonNum: 1,
    episodeNum: 2,
    title: 'Show - S1E2',
    directUrl: 'http://127.0.0.1:9/series/e1.mkv',
    sourceId: 'src',
    ...over,
  });

  it.each([
    ['the same episode under another URL and id', episode({ mediaId: 'e9', directUrl: 'http://127.0.0.1:9/other.mkv' }), true],
    ['the same address written otherwise', episode({ mediaId: 'x', seriesId: 'S2', directUrl: ' HTTP://127.0.0.1:9/SERIES/e1.mkv ' }), true],
    ['the same id of another source', episode({ seriesId: 'S2', sourceId: 'other', directUrl: 'http://127.0.0.1:9/b.mkv' }), false],
    ['another episode of the series', episode({ mediaId: 'e3', episodeNum: 3, directUrl: 'http://127.0.0.1:9/c.mkv' }), false],
  ])('%s', (_name, candidate, duplicate) => {
    const playlist = useVodPlaylistsStore.getState().createPlaylist('Shows');
    useVodPlaylistsStore.getState().addItemToPlaylist(playlist.id, episode({}));
    expect(duplicatesIn(current(playlist.id).items, [candidate]).length > 0).toBe(duplicate);
  });
});

describe('the play queue', () => {
  it('shuffled, always plays the chosen item first', () => {
    const playlist = playlistWith(8);
    for (let round = 0; round < 20; round += 1) {
      const chosen = round % 8;
      const first = usePlayQueueStore.getState().startPlayback(playlist.id, playlist.name, playlist.items, chosen, true);
      const queue = usePlayQueueStore.getState();
      expect(first?.id).toBe(playlist.items[chosen].id);
      expect(queue.currentIndex).toBe(0);
      expect(queue.items.map((i) => i.id).sort()).toEqual(playlist.items.map((i) => i.id).sort());
    }
  });

  it('removing an item before the current one keeps the same item playing; removing the current one detaches the queue', () => {
    const playlist = playlistWith(4);
    usePlayQueueStore.getState().startPlayback(playlist.id, playlist.name, playlist.items, 2);
    usePlayQueueStore.getState().removeItem(0);
    expect(usePlayQueueStore.getState().items[usePlayQueueStore.getState().currentIndex].title).toBe('Movie 3');
    usePlayQueueStore.getState().moveItem(2, 0);
    expect(usePlayQueueStore.getState().items[usePlayQueueStore.getState().currentIndex].title).toBe('Movie 3');
    usePlayQueueStore.getState().removeItem(usePlayQueueStore.getState().currentIndex);
    expect(usePlayQueueStore.getState()).toMatchObject({ activePlaylistId: null, currentIndex: -1 });
    expect(usePlayQueueStore.getState().items).toHaveLength(2);
  });
});

describe('the end of a playlist item', () => {
  async function playFirst(playlist: VodPlaylist) {
    const request = await startPlaylistQueue(playlist.id, playlist.name, playlist.items, playlist.items[0], false);
    expect(request?.url).toBe(playlist.items[0].directUrl);
    return request!;
  }

  it('with "Remove after watching" and "Autoplay next": the item goes and the next plays', async () => {
    const playlist = playlistWith(3);
    useVodPlaylistsStore.getState().toggleRemoveAfterWatching(playlist.id);
    const request = await playFirst(playlist);
    const next = await finishQueueItem(request, 5699, 5700);
    expect(next?.title).toBe('Movie 2');
    expect(titles(playlist.id)).toEqual(['Movie 2', 'Movie 3']);
    expect(usePlayQueueStore.getState().items[usePlayQueueStore.getState().currentIndex].title).toBe('Movie 2');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain('Removed "Movie 1" from the playlist after watching');
    const history = h.t.connection.raw.prepare("SELECT media_id FROM vod_history WHERE media_type = 'movie' ORDER BY media_id").all();
    expect(history).toEqual([{ media_id: 'm1' }, { media_id: 'm2' }]);
  });

  it('with "Remove after watching" and autoplay off: the item goes, no item is current and nothing plays', async () => {
    const playlist = playlistWith(3);
    useVodPlaylistsStore.getState().toggleRemoveAfterWatching(playlist.id);
    useVodPlaylistsStore.getState().toggleAutoplayNext(playlist.id);
    const request = await playFirst(playlist);
    expect(await finishQueueItem(request, 5700, 5700)).toBeNull();
    expect(titles(playlist.id)).toEqual(['Movie 2', 'Movie 3']);
    expect(usePlayQueueStore.getState().currentIndex).toBe(-1);
  });

  it('of an item that is not the queue\'s stops the queue', async () => {
    const playlist = playlistWith(2);
    await playFirst(playlist);
    expect(await finishQueueItem({ mediaId: 'elsewhere' }, 100, 100)).toBeNull();
    expect(usePlayQueueStore.getState().activePlaylistId).toBeNull();
  });

  it('a 95-minute movie counts 5,700 s in the item, its kept progress and the queue; 90 % completes it', async () => {
    const playlist = playlistWith(2);
    const request = await playFirst(playlist);
    expect(usePlayQueueStore.getState().items[0].duration).toBe(5700);
    recordQueueItemProgress(request, 5130, 5700);
    expect(useVodPlaylistProgressStore.getState().byItemId[playlist.items[0].id]).toMatchObject({
      progressSeconds: 5130,
      totalDuration: 5700,
      completed: true,
    });
    recordQueueItemProgress(request, 5129, 5700);
    expect(useVodPlaylistProgressStore.getState().byItemId[playlist.items[0].id].completed).toBe(false);
  });
});

describe('an episode item as a play request', () => {
  it('plays under its series id and title and keeps its numbers', () => {
    const playlist = useVodPlaylistsStore.getState().createPlaylist('Shows');
    useVodPlaylistsStore.getState().addItemToPlaylist(playlist.id, {
      itemType: 'episode', mediaId: 'e7', seriesId: 'S1', seriesTitle: 'Show', seasonNum: 2, episodeNum: 3, episodeTitle: 'Three',
      title: 'Show - S2E3: Three', directUrl: 'http://127.0.0.1:9/e7.mkv', sourceId: 'src',
    });
    expect(playlistItemToPlayInfo(current(playlist.id).items[0])).toMatchObject({
      type: 'series', title: 'Show', mediaId: 'S1_ep_e7', episodeId: 'e7', seasonNum: 2, episodeNum: 3, episodeInfo: 'S2 E3 · Three',
    });
  });
});
