// Jellyfin items in the player, over a recording desktop and the fake
// Jellyfin server: the other items of the server (stream address, track
// choice, what the requests carry), the outside ids, which play requests are
// played at all, and the way back to the Jellyfin view.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { resetPage } from '../common/settings/__fixtures__/fakeDesktop';
import { resetPageLogger, startPageLogger } from '../common/logger';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import { type FakeJellyfin, installLoopbackFetchProxy, startFakeJellyfin } from './__fixtures__/fakeJellyfin';
import { installJellyfinDesktop, type JellyfinDesktop } from './__fixtures__/jellyfinDesktop';
import { type JellyfinPlayItem, providerIds } from './items';
import { type JellyfinPlayer, LEAVE_AFTER_END_MS, useJellyfinPlayback, viewAfterJellyfin } from './useJellyfinPlayback';

let server: FakeJellyfin;
let jf: JellyfinDesktop;
let proxy: ReturnType<typeof installLoopbackFetchProxy>;
const TOKEN = 'tok-alice-5f2c';

beforeAll(async () => {
  server = await startFakeJellyfin();
});
afterAll(() => server.stop());
beforeEach(() => {
  jf = installJellyfinDesktop({ jellyfinServerUrl: server.origin });
  proxy = installLoopbackFetchProxy();
  useSettingsStore.setState({ jellyfinEnabled: true });
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  resetPage();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

/** A player that starts whatever it is given and records it. */
function fakePlayer(current: JellyfinPlayItem | null = null) {
  const player: JellyfinPlayer & { played: JellyfinPlayItem[]; stops: number } = {
    vodInfo: current,
    position: 0,
    played: [],
    stops: 0,
    async handlePlayVod(item, onStarted) {
      player.played.push(item);
      player.vodInfo = item;
      onStarted?.();
      return true;
    },
    patchVodInfo(patch, accept) {
      if (player.vodInfo !== null && (accept === undefined || accept(player.vodInfo))) player.vodInfo = { ...player.vodInfo, ...patch };
    },
    handleStop() {
      player.stops += 1;
      player.vodInfo = null;
    },
  };
  return player;
}

async function mounted(player: ReturnType<typeof fakePlayer>) {
  const showView = vi.fn();
  const hook = renderHook(() => useJellyfinPlayback(player, { showView }));
  await settle();
  return { ...hook, showView };
}

function currentEpisode(patch: Partial<JellyfinPlayItem> = {}): JellyfinPlayItem {
  return {
    url: `${server.origin}/Videos/ep1/stream?Static=true&mediaSourceId=ep1&api_key=${TOKEN}`,
    title: 'The Show',
    type: 'series',
    source_id: 'jellyfin',
    seriesId: 'show-1',
    imdbId: 'tt0903747',
    tmdbId: 1396,
    year: '2008',
    posterUrl: `${server.origin}/Items/show-1/Images/Primary`,
    jellyfinServerUrl: `${server.origin}/`,
    jellyfinApiKey: TOKEN,
    jellyfinItemId: 'ep1',
    jellyfinSeriesId: 'show-1',
    jellyfinSeriesName: 'The Show',
    jellyfinQueue: [{ id: 'ep1' }, { id: 'ep2' }],
    jellyfinSubtitleStreamId: 9,
    jellyfinSubtitleTracks: [{ index: 9, title: 'English [SDH]', lang: '' }],
    jellyfinAudioStreamId: 7,
    jellyfinAudioTracks: [{ index: 7, title: '', lang: 'German' }],
    ...patch,
  };
}

const ep2 = { id: 'ep2', type: 'Episode', name: 'Cat in the Bag', seriesId: 'show-1', indexNumber: 2, parentIndexNumber: 1, positionTicks: 600_000_000 };

describe('playJellyfinItem', () => {
  it('plays the server stream of the target with its media source, the matching subtitle and audio', async () => {
    const player = fakePlayer(currentEpisode());
    const { result } = await mounted(player);
    await act(async () => expect(await result.current.playJellyfinItem(player.vodInfo!, ep2)).toBe(true));
    const [item] = player.played;
    const url = `${server.origin}/Videos/ep2/stream?Static=true&mediaSourceId=ms-ep2&api_key=${TOKEN}&startTimeTicks=600000000`;
    expect(item).toMatchObject({
      url,
      title: 'The Show',
      type: 'series',
      episodeInfo: 'S1 E2 · Cat in the Bag',
      source_id: 'jellyfin',
      mediaId: `jellyfin_${server.origin}/Videos/ep2/stream?Static=true&mediaSourceId=ms-ep2&startTimeTicks=600000000`,
      imdbId: 'tt0903747',
      jellyfinItemId: 'ep2',
      jellyfinMediaSourceId: 'ms-ep2',
      jellyfinQueueIndex: 1,
      jellyfinSubtitleStreamId: 3,
      jellyfinAudioStreamId: 2,
    });
    const subtitles = item.jellyfinSubtitleTracks as { index: number; selected: boolean; deliveryUrl: string }[];
    expect(subtitles.filter((track) => track.selected).map((track) => track.index)).toEqual([3]);
    expect(subtitles[0].deliveryUrl).toBe(`${server.origin}/Videos/ep2/ms-ep2/Subtitles/3/0/Stream.srt?api_key=${TOKEN}`);
    // The server is asked with the token in its header, never in the address.
    expect(proxy.sent.map((request) => request.url)).toEqual([`${server.origin}/Items/ep2/PlaybackInfo`]);
    for (const request of proxy.sent) {
      expect(request.headers['X-Emby-Token']).toBe(TOKEN);
      expect(request.url).not.toContain('api_key');
    }
    expect(jf.desktop.calls.filter((call) => call.cmd === 'jellyfin_confirm_playback').map((call) => call.args)).toEqual([{ url }]);
  });

  it.each([
    ['the stored choice for the target', { jellyfinSubtitlePrefs: { ep2: 5 } }, 5],
    ['off, when subtitles were off', { jellyfinSubtitleStreamId: -1 }, -1],
    ['the language rank, when only the language is known', { jellyfinSubtitleTracks: [{ index: 9, title: '', lang: 'fr' }] }, 4],
    ['the server default, when nothing matches', { jellyfinSubtitleTracks: [{ index: 9, title: 'Klingon', lang: 'tlh' }] }, 4],
    ['the server default, without a chosen track', { jellyfinSubtitleStreamId: undefined }, 4],
  ])('picks as subtitle %s', async (_case, patch, expected) => {
    const player = fakePlayer(currentEpisode(patch));
    const { result } = await mounted(player);
    await act(() => result.current.playJellyfinItem(player.vodInfo!, ep2));
    expect(player.played[0].jellyfinSubtitleStreamId).toBe(expected);
  });

  it.each([
    ['the same language by its name', { title: '', lang: 'German' }, 2],
    ['a like title', { title: 'English', lang: '' }, 1],
    ['the server default when nothing matches', { title: 'Commentary', lang: 'jpn' }, 1],
  ])('picks as audio %s', async (_case, track, expected) => {
    const player = fakePlayer(currentEpisode({ jellyfinAudioTracks: [{ index: 7, ...track }] }));
    const { result } = await mounted(player);
    await act(() => result.current.playJellyfinItem(player.vodInfo!, ep2));
    expect(player.played[0].jellyfinAudioStreamId).toBe(expected);
  });

  it('plays the plain stream of the target id without tracks when its playback information fails', async () => {
    const player = fakePlayer(currentEpisode());
    const { result } = await mounted(player);
    await act(() => result.current.playJellyfinItem(player.vodInfo!, { id: 'nosuch', type: 'Movie', name: 'Lost', seriesId: 'other-show' }));
    expect(player.played[0]).toMatchObject({
      url: `${server.origin}/Videos/nosuch/stream?Static=true&mediaSourceId=nosuch&api_key=${TOKEN}`,
      title: 'Lost',
      type: 'movie',
      posterUrl: `${server.origin}/Items/nosuch/Images/Primary?maxWidth=400&api_key=${TOKEN}`,
      jellyfinSubtitleTracks: undefined,
      jellyfinAudioStreamId: undefined,
    });
  });

  it('plays nothing without a server address or token', async () => {
    const player = fakePlayer(currentEpisode({ jellyfinApiKey: undefined }));
    const { result } = await mounted(player);
    await act(async () => expect(await result.current.playJellyfinItem(player.vodInfo!, ep2)).toBe(false));
    expect(player.played).toEqual([]);
  });
});

describe('outside ids', () => {
  it.each([
    [{ Imdb: 'tt123456' }, undefined, {}],
    [{ Imdb: 'TT12345678' }, undefined, { imdbId: 'TT12345678' }],
    [{ imdb: ' tt0903747 ' }, 2008, { imdbId: 'tt0903747', year: 2008 }],
    [{ Tmdb: '0' }, '0', {}],
    [{ Tmdb: '1396' }, undefined, { tmdbId: 1396 }],
    [{ Tmdb: 2 ** 53 }, 1999.5, {}],
    [{ Imdb: 'tt123456789', Tmdb: '12a' }, undefined, {}],
  ])('takes from %j and the year %j the ids %j', (ids, year, expected) => {
    expect(providerIds(ids, year)).toEqual(expected);
  });

  it('starts a request without ids at once and writes the ids the server has into the item while it plays', async () => {
    const player = fakePlayer();
    const { result } = await mounted(player);
    const payload = { url: `${server.origin}/Videos/a1/stream?api_key=${TOKEN}`, title: 'Pilot', seriesId: 'show1', seriesName: 'Show One', episodeIndex: 5, episodeParentIndex: 2, episodeName: 'Pilot', serverUrl: server.origin, apiKey: TOKEN };
    await act(async () => expect(await result.current.playJellyfinPayload(payload)).toBe(true));
    expect(player.played[0]).toMatchObject({ title: 'Show One', type: 'series', episodeInfo: 'S2 E5 · Pilot', imdbId: undefined });
    await vi.waitFor(() => expect(player.vodInfo).toMatchObject({ imdbId: 'tt0903747', tmdbId: 1396, year: '2008' }));
    const lookup = proxy.sent.find((request) => request.url === `${server.origin}/Items/show1`)!;
    expect(lookup.headers['X-Emby-Token']).toBe(TOKEN);
  });
});

describe('playJellyfinPayload', () => {
  it('plays a request on the saved server as a Jellyfin item and shows the player', async () => {
    const player = fakePlayer();
    const { result, showView } = await mounted(player);
    const url = `${server.origin}/Videos/m1/stream?Static=true&api_key=${TOKEN}`;
    const payload = { url, title: ' A Film ', seriesId: 's9', itemId: 'm1', itemProviderIds: { Imdb: 'tt7654321' }, itemProductionYear: 2020, queue: { items: [{ id: 'm1' }], index: 0, playlistName: 'Mine' } };
    await act(async () => expect(await result.current.playJellyfinPayload(payload)).toBe(true));
    expect(player.played[0]).toMatchObject({
      url,
      title: 'A Film',
      type: 'movie',
      episodeInfo: undefined,
      source_id: 'jellyfin',
      mediaId: `jellyfin_${server.origin}/Videos/m1/stream?Static=true`,
      imdbId: 'tt7654321',
      year: '2020',
      jellyfinQueueIndex: 0,
      jellyfinQueueName: 'Mine',
    });
    expect(showView).toHaveBeenCalledWith('none');
  });

  it.each([
    ['another port', 'http://127.0.0.1:1/Videos/x/stream'],
    ['a file', 'file:///home/u/.ssh/id_rsa'],
    ['another scheme on the same host', 'ftp://127.0.0.1/Videos/x/stream'],
    ['no address at all', 'not a url'],
  ])('refuses a request for %s with a toast and a redacted log line', async (_case, url) => {
    jf.desktop.on('plugin:log|log', () => null);
    window.__debugLoggingEnabled = true;
    startPageLogger();
    const player = fakePlayer();
    const { result } = await mounted(player);
    await act(async () => expect(await result.current.playJellyfinPayload({ url: `${url}?api_key=${TOKEN}`, title: 'x' })).toBe(false));
    expect(player.played).toEqual([]);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Jellyfin asked to play an address outside its server, so it was not played.']);
    const lines = jf.desktop.calls.filter((call) => call.cmd === 'plugin:log|log').map((call) => String(call.args.message));
    resetPageLogger();
    expect(lines.filter((line) => line.includes('[Jellyfin] Refused'))).toHaveLength(1);
    expect(lines.join('\n')).not.toContain(TOKEN);
  });

  it('refuses every request while no server is saved', async () => {
    delete jf.stored.jellyfinServerUrl;
    const player = fakePlayer();
    const { result } = await mounted(player);
    await act(async () => expect(await result.current.playJellyfinPayload({ url: `${server.origin}/Videos/a/stream` })).toBe(false));
    expect(player.played).toEqual([]);
  });
});

describe('the way back to the Jellyfin view', () => {
  const notices = () => jf.desktop.calls.filter((call) => call.cmd === 'jellyfin_embed_notify_playback_ended').map((call) => call.args);

  async function playing() {
    const player = fakePlayer();
    const hook = await mounted(player);
    await act(() => hook.result.current.playJellyfinPayload({ url: `${server.origin}/Videos/ep1/stream?api_key=${TOKEN}`, serverUrl: server.origin, apiKey: TOKEN, itemId: 'ep1', itemProviderIds: { Imdb: 'tt0903747' } }));
    hook.showView.mockClear();
    return { player, ...hook };
  }

  it('returns 1,500 ms after the end, once for a burst of end reports', async () => {
    const { player, showView } = await playing();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    player.position = 9.96;
    act(() => jf.emit('jellyfin:playback-state', { playing: false }));
    await act(() => vi.advanceTimersByTimeAsync(700));
    act(() => jf.emit('jellyfin:playback-state', { playing: false }));
    act(() => jf.emit('jellyfin:playback-state', { playing: true }));
    await act(() => vi.advanceTimersByTimeAsync(LEAVE_AFTER_END_MS - 1));
    expect(showView).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(showView.mock.calls).toEqual([['jellyfin']]);
    expect(notices()).toEqual([{ positionTicks: 99_600_000 }]);
    expect(player.stops).toBe(1);
  });

  it('stays in the player when the queue moved on before the time ran out', async () => {
    const { player, result, showView } = await playing();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    act(() => jf.emit('jellyfin:playback-state', { playing: false }));
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => result.current.playJellyfinItem(player.vodInfo!, { id: 'ep2', type: 'Episode', indexNumber: 2 }));
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(showView).not.toHaveBeenCalled();
    expect(player.stops).toBe(0);
  });

  it('closing at position 0 tells the embed no position', async () => {
    const { result, showView } = await playing();
    await act(() => result.current.closePlayerToView());
    expect(notices()).toEqual([{}]);
    expect(showView.mock.calls).toEqual([['jellyfin']]);
  });

  it('asking for the details of an episode returns with its series as the page to open', async () => {
    const { player, result } = await playing();
    player.vodInfo = { ...player.vodInfo!, jellyfinSeriesId: 'show1', type: 'series' };
    player.position = 3;
    await act(() => result.current.showJellyfinDetails());
    expect(notices()).toEqual([{ positionTicks: 30_000_000, targetItemId: 'show1' }]);
  });

  it.each([
    ['movies', null, true, true, 'movies'],
    ['jellyfin', null, false, true, null],
    [undefined, 'jellyfin', true, false, 'jellyfin'],
    [undefined, null, true, true, 'jellyfin'],
    [undefined, 'series', false, true, 'series'],
    [undefined, 'jellyfin', false, true, null],
    ['guide', 'dvr', false, false, 'dvr'],
  ])('with the view %s asked, %s to return to, Jellyfin on %s and a Jellyfin item %s shows %s', (requested, back, enabled, item, expected) => {
    expect(viewAfterJellyfin(requested, back, enabled, item)).toBe(expected);
  });
});
