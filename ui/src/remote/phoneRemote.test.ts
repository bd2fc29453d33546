// The broadcaster against the real schema, with the desktop's side played by
// a recording fake: what a pairing phone is sent, and what each phone request
// does (guide answers, volume, multiview, views and the layout record).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { defaultPhoneRemoteConfig } from '../common/settings/defaults';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { SportsEvent } from '../sports';
import { fillLibrary, MINUTE } from './__fixtures__/library';
import { PhoneRemote, type PhoneRemoteInputs, type RemoteMultiview } from './phoneRemote';
import type { InterfaceMessage } from './protocol';
import type { SportsFeed } from './sportsData';

const NOW = Date.parse('2026-05-04T18:00:00.000Z');

// The desktop as the page sees it: commands recorded, events delivered to the page's callbacks.
interface FakeShell {
  calls: [string, Record<string, unknown> | undefined][];
  emit(event: string, payload: unknown): void;
  sent(): InterfaceMessage[];
}

function installShell(): FakeShell {
  const callbacks = new Map<number, (data: unknown) => void>();
  const handlers = new Map<string, number[]>();
  let next = 1;
  const calls: FakeShell['calls'] = [];
  window.__SHELL_INTERNALS__ = {
    transformCallback: (callback: (data: unknown) => void) => {
      callbacks.set(next, callback);
      return next++;
    },
    invoke: (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      if (command === 'plugin:event|listen') {
        const event = String(args?.event);
        handlers.set(event, [...(handlers.get(event) ?? []), Number(args?.handler)]);
        return Promise.resolve(next++);
      }
      return Promise.resolve(null);
    },
  } as never;
  return {
    calls,
    emit: (event, payload) => {
      for (const id of handlers.get(event) ?? []) callbacks.get(id)?.({ event, id: 0, payload });
    },
    sent: () => calls.filter(([command]) => command === 'remote_ws_broadcast').map(([, args]) => JSON.parse(String(args?.payload))),
  };
}

const database = useTestDatabase();
let shell: FakeShell;
let remote: PhoneRemote;

function inputs(overrides: Partial<PhoneRemoteInputs> = {}): PhoneRemoteInputs {
  return {
    currentChannel: null, viewedChannel: null, activeView: 'none', searchQuery: '', volume: 50, muted: false,
    playChannel: vi.fn(), setVolume: vi.fn(), ...overrides,
  };
}

async function startRemote(given: PhoneRemoteInputs = inputs()) {
  remote = new PhoneRemote(given);
  expect(await remote.start()).toBe(true);
  return given;
}

const types = () => shell.sent().map((m) => m.type);
const lastOf = <T extends InterfaceMessage['type']>(type: T) =>
  shell.sent().filter((m) => m.type === type).at(-1) as Extract<InterfaceMessage, { type: T }> | undefined;
const guideAnswer = async (payload: Record<string, unknown>) => {
  shell.calls.length = 0;
  await remote.onCommand({ action: 'getGuide', ...payload });
  return lastOf('guideData')!;
};

const NAMED = [
  ...Array.from({ length: 100 }, (_, i) => ({ stream_id: `bbc_${i}`, name: `BBC World ${i}` })),
  { stream_id: 'deal', name: 'Shop 50%_off' },
  { stream_id: 'any_char', name: 'Shop 50%-off' },
  { stream_id: 'any_run', name: 'Shop 50 big off' },
  { stream_id: 'fav_b', name: 'Zed', is_favorite: 1, fav_order: 2 },
  { stream_id: 'fav_a', name: 'Yak', is_favorite: 1, fav_order: 1 },
  { stream_id: 'fav_c', name: 'Abc', is_favorite: 1 },
];

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  shell = installShell();
  await fillLibrary(database.t, { sources: 3, categoriesPerSource: 10, channels: 2_000, programmesPerChannel: 2 }, NOW, NAMED);
  useSettingsStore.getState().resetPhoneRemoteConfig();
  window.localStorage.clear();
});
afterEach(() => {
  remote?.stop();
  vi.useRealTimers();
  delete window.__SHELL_INTERNALS__;
  delete window.storage;
});

describe('a phone pairing', () => {
  it('is sent initialState, then guideData for the favourites, then sportsData', async () => {
    await startRemote(inputs({ currentChannel: { stream_id: 's1_4', name: 'Channel 00004', channel_num: 5 } }));
    shell.calls.length = 0;
    shell.emit('remote://client', { event: 'connected', clientId: 1 });
    expect(remote.isConnected).toBe(true);
    // The view follows the start by itself 200 ms later, whenever that falls.
    await vi.waitFor(() => expect(types().filter((type) => type !== 'view')).toEqual(['initialState', 'guideData', 'sportsData']));
    const [initial, guide] = shell.sent().filter((m) => m.type !== 'view');
    expect(initial).toMatchObject({ activeView: 'none', volume: 50, muted: false, searchQuery: '' });
    if (initial.type !== 'initialState') throw new Error('not the initial state');
    expect(initial.nowPlaying).toMatchObject({ stream_id: 's1_4', name: 'Channel 00004', channel_num: 5 });
    expect(initial.nowPlaying?.current_program?.time_remaining).toBe('2h 5m remaining');
    expect(initial.categoryTree.virtuals.map((v) => v.id)).toEqual(['__favorites__', '__recent__']);
    expect(initial.categoryTree.source_groups.map((g) => g.source_name)).toEqual(['Source 1', 'Source 2', 'Source 3']);
    expect(initial.phoneRemoteConfig.skin).toBe('modern');
    expect(guide).toMatchObject({ categoryId: '__favorites__', search: '' });
  });

  it('counts phones and never below zero', async () => {
    const changes: boolean[] = [];
    remote = new PhoneRemote(inputs(), (connected) => changes.push(connected));
    await remote.start();
    shell.emit('remote://client', { event: 'disconnected', clientId: 9 });
    shell.emit('remote://client', { event: 'connected', clientId: 1 });
    shell.emit('remote://client', { event: 'connected', clientId: 2 });
    shell.emit('remote://client', { event: 'disconnected', clientId: 1 });
    expect(remote.isConnected).toBe(true);
    shell.emit('remote://client', { event: 'disconnected', clientId: 2 });
    expect(changes).toEqual([true, false]);
  });
});

describe('guide answers', () => {
  it('search trims the text, answers at most 80 channels and echoes the text as sent', async () => {
    await startRemote();
    const answer = await guideAnswer({ categoryId: 's1_cat0', search: '  bbc ' });
    expect(answer).toMatchObject({ categoryId: 's1_cat0', search: '  bbc ' });
    expect(answer.channels).toHaveLength(80);
    expect(answer.channels.every((c) => c.name.startsWith('BBC World'))).toBe(true);
  });

  it('takes "%", "_" and "\\" in the search as plain characters', async () => {
    await startRemote();
    expect((await guideAnswer({ search: '50%_off' })).channels.map((c) => c.stream_id)).toEqual(['deal']);
    expect((await guideAnswer({ search: '50\\' })).channels).toEqual([]);
  });

  it('answers an empty list for a playlist link id that is no number', async () => {
    await startRemote();
    expect(await guideAnswer({ categoryId: '__plcat_abc', search: '' })).toEqual({ type: 'guideData', categoryId: '__plcat_abc', search: '', channels: [] });
  });

  it('keeps the favourites order and follows the recent list', async () => {
    await startRemote();
    expect((await guideAnswer({ categoryId: '__favorites__' })).channels.map((c) => c.stream_id)).toEqual(['fav_a', 'fav_b', 'fav_c']);
    const recent = ['s2_700', 'gone', 's1_3', 'fav_b'].map((streamId, i) => ({ streamId, timestamp: NOW - i, channelName: streamId }));
    window.localStorage.setItem('zelmo_recent_channels', JSON.stringify(recent));
    expect((await guideAnswer({ categoryId: '__recent__' })).channels.map((c) => c.stream_id)).toEqual(['s2_700', 's1_3', 'fav_b']);
  });

  it('gives each channel its current and next programme, with the time left', async () => {
    await startRemote();
    const [first] = (await guideAnswer({ categoryId: 's1_cat0', search: 'Channel 00000' })).channels;
    expect(first.current_program).toMatchObject({ title: 'Now on s1_0', time_remaining: '2h 5m left', progress_percent: 22 });
    expect(first.next_program).toEqual({ title: 'Later 1 on s1_0', start: new Date(NOW + 125 * MINUTE).toISOString() });
  });

  it('keeps the progress within 0..100 at both ends of a programme', async () => {
    database.t.connection.raw.prepare('UPDATE programs SET start = ?, "end" = ? WHERE id = ?')
      .run(new Date(NOW).toISOString(), new Date(NOW + 30 * MINUTE).toISOString(), 's1_0_p0');
    await startRemote();
    const [channel] = (await guideAnswer({ search: 'Channel 00000' })).channels;
    expect(channel.current_program?.progress_percent).toBe(0);
    vi.setSystemTime(NOW + 30 * MINUTE - 1_000);
    const [later] = (await guideAnswer({ search: 'Channel 00000' })).channels;
    expect(later.current_program).toMatchObject({ progress_percent: 100, time_remaining: '0m left' });
  });
});

describe('volume', () => {
  it.each([
    ['volumeStep 5 at 198', { action: 'volumeStep', delta: 5 }, 198, 200],
    ['volumeStep -5 at 3', { action: 'volumeStep', delta: -5 }, 3, 0],
    ['volumeStep 5 with no volume yet', { action: 'volumeStep', delta: 5 }, null, 105],
    ['setVolume -5', { action: 'setVolume', volume: -5 }, 50, 0],
    ['setVolume 1e9', { action: 'setVolume', volume: 1e9 }, 50, 200],
    ['setVolume 72', { action: 'setVolume', volume: 72 }, 50, 72],
  ])('%s sets the volume within 0..200', async (_name, message, volume, expected) => {
    const given = await startRemote(inputs({ volume }));
    await remote.onCommand(message);
    expect(given.setVolume).toHaveBeenCalledWith(expected);
  });

  it.each([
    ['NaN', { action: 'setVolume', volume: Number.NaN }],
    ['a text', { action: 'setVolume', volume: '80' }],
    ['Infinity', { action: 'volumeStep', delta: Number.POSITIVE_INFINITY }],
  ])('ignores a volume that is %s', async (_name, message) => {
    const given = await startRemote();
    await remote.onCommand(message);
    expect(given.setVolume).not.toHaveBeenCalled();
  });
});

describe('multiview', () => {
  type Slot = RemoteMultiview['slots'][number];
  function fakeMultiview(layout = 'main'): RemoteMultiview & { calls: unknown[][]; slots: Slot[] } {
    const calls: unknown[][] = [];
    const multiview = {
      layout, engineMode: 'mpv_canvas', calls,
      slots: [2, 3, 4].map((id): Slot => ({ id, channelName: null, channelUrl: null, active: false })),
      switchLayout: (next: string) => {
        calls.push(['switchLayout', next]);
        multiview.layout = next;
      },
      sendToSlot: (...args: unknown[]) => void calls.push(['sendToSlot', ...args]),
      setEngineMode: (mode: string) => void calls.push(['setEngineMode', mode]),
    };
    return multiview;
  }

  it.each([
    ['quad', [['switchLayout', '2x2']]],
    ['triple', [['switchLayout', 'bigbottom']]],
    ['pip', []],
    ['__proto__', []],
  ])('switchMultiviewLayout "%s"', async (layout, expected) => {
    const multiview = fakeMultiview();
    await startRemote(inputs({ multiview }));
    await remote.onCommand({ action: 'switchMultiviewLayout', layout });
    expect(multiview.calls).toEqual(expected);
  });

  it('puts a channel into a slot the layout hides after switching to a layout that shows it', async () => {
    const multiview = fakeMultiview('sbs');
    await startRemote(inputs({ multiview }));
    await remote.onCommand({ action: 'assignMultiview', slotIndex: 3, channelId: 's1_4' });
    await remote.onCommand({ action: 'assignMultiview', slotIndex: '3', channelId: 's1_5' });
    await remote.onCommand({ action: 'assignMultiview', slotIndex: 3, channelId: 'no-such' });
    expect(multiview.calls).toEqual([['switchLayout', '2x2'], ['sendToSlot', 3, 'Channel 00004', 'http://127.0.0.1:9/4', 's1']]);
  });

  it('sends the slots with their positions, ids and titles, and no stream address', async () => {
    const multiview = fakeMultiview('2x2');
    // What an Xtream account's links look like: the account's name and password in the path and the query.
    multiview.slots[1] = { id: 3, channelName: 'News', channelUrl: 'http://alice:pw1@tv.example/live/alice/s3cret/7.ts?password=s3cret', active: true };
    await startRemote(inputs({ multiview }));
    expect(lastOf('multiview')?.multiview).toEqual({
      layout: '2x2', engine: 'mpv_canvas',
      slots: [
        { index: 0, slot_id: 2, channel_name: null, is_active: false },
        { index: 1, slot_id: 3, channel_name: 'News', is_active: true },
        { index: 2, slot_id: 4, channel_name: null, is_active: false },
      ],
    });
    shell.emit('remote://client', { event: 'connected', clientId: 1 });
    await vi.waitFor(() => expect(types()).toContain('sportsData'));
    const texts = shell.calls.filter(([command]) => command === 'remote_ws_broadcast').map(([, args]) => String(args?.payload));
    expect(texts.some((text) => text.includes('"initialState"'))).toBe(true);
    for (const text of texts) {
      for (const secret of ['alice', 's3cret', 'pw1', '/live/', 'password=', 'tv.example']) expect(text).not.toContain(secret);
    }
  });
});

describe('views and playing', () => {
  it('sends one "view" 200 ms after the last of quick changes', async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    vi.setSystemTime(NOW);
    const given = await startRemote();
    vi.advanceTimersByTime(200);
    shell.calls.length = 0;
    for (const view of ['movies', 'series', 'dvr']) {
      remote.update({ ...given, activeView: view });
      vi.advanceTimersByTime(50);
    }
    vi.advanceTimersByTime(149);
    expect(lastOf('view')).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(shell.sent().filter((m) => m.type === 'view')).toEqual([{ type: 'view', view: 'dvr' }]);
  });

  it.each([
    ['movies', [{ view: 'movies' }]],
    ['../x', []],
    [42, []],
  ])('openView %j', async (view, expected) => {
    await startRemote();
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('zelmo:navigate-view', listener);
    await remote.onCommand({ action: 'openView', view });
    window.removeEventListener('zelmo:navigate-view', listener);
    expect(heard).toEqual(expected);
  });

  it('hands typed text to the controller input, which writes it only into the field it names', async () => {
    await startRemote();
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener('zelmo:remote-text-input', listener);
    await remote.onCommand({ action: 'textInput', fieldId: 'title-search', text: 'news', commit: true });
    await remote.onCommand({ action: 'textInput', fieldId: 7, text: null, commit: 'yes' });
    window.removeEventListener('zelmo:remote-text-input', listener);
    expect(heard).toEqual([
      { fieldId: 'title-search', text: 'news', commit: true, cancel: false },
      { fieldId: '', text: '', commit: false, cancel: false },
    ]);
  });

  it('plays a library channel with its category, a channel number, and nothing for unknown ids', async () => {
    const given = await startRemote();
    await remote.onCommand({ action: 'playChannel', channelId: 's2_700', categoryId: 's2_cat0' });
    await remote.onCommand({ action: 'playChannel', channelId: 'no-such' });
    await remote.onCommand({ action: 'playChannel', channelId: 7 });
    await remote.onCommand({ action: 'tuneChannelNumber', channelNum: 12 });
    await remote.onCommand({ action: 'tuneChannelNumber', channelNum: 99_999 });
    const played = vi.mocked(given.playChannel).mock.calls.map(([channel, category]) => [channel.stream_id, category]);
    expect(played).toEqual([['s2_700', 's2_cat0'], ['s1_11', undefined]]);
  });

  it('drops messages that are no objects or carry no action, without throwing', async () => {
    await startRemote();
    shell.calls.length = 0;
    for (const payload of [null, 'getGuide', [1], { action: 5 }, { action: 'nope' }]) await remote.onCommand(payload);
    expect(shell.sent()).toEqual([]);
  });

  it('sends what plays whenever the channel changes, and null when nothing does', async () => {
    const given = await startRemote();
    await vi.waitFor(() => expect(lastOf('nowPlaying')).toEqual({ type: 'nowPlaying', nowPlaying: null }));
    remote.update({ ...given, currentChannel: { stream_id: 's3_1500', name: 'Channel 01500', alias: 'Film One' } });
    await vi.waitFor(() => expect(lastOf('nowPlaying')?.nowPlaying).toMatchObject({ stream_id: 's3_1500', name: 'Film One' }));
  });
});

describe('the layout record', () => {
  it('stores the checked part of setRemoteConfig and sends it, then the defaults on reset', async () => {
    await startRemote();
    shell.calls.length = 0;
    await remote.onCommand({
      action: 'setRemoteConfig',
      config: { skin: 'oled', evil: { nested: true }, layout: { showSearch: false, buttonSize: 'huge' }, quickActions: ['toggle_mute', 'rm -rf', 'toggle_mute'] },
    });
    const defaults = defaultPhoneRemoteConfig();
    const stored = useSettingsStore.getState().phoneRemoteConfig;
    expect(stored).toEqual({ ...defaults, skin: 'oled', layout: { ...defaults.layout, showSearch: false }, quickActions: ['toggle_mute'] });
    expect(shell.sent()).toEqual([{ type: 'remoteConfig', config: stored }]);
    useSettingsStore.getState().resetPhoneRemoteConfig();
    expect(lastOf('remoteConfig')?.config).toEqual(defaults);
  });

  it('keeps a corner whole when a phone sends part of it, and refuses unknown actions', async () => {
    await startRemote();
    await remote.onCommand({ action: 'setRemoteConfig', config: { cornerButtons: { bottomLeft: { action: 'search', customLabel: 'Search' }, topLeft: { action: 'format_disk' } } } });
    const corners = useSettingsStore.getState().phoneRemoteConfig.cornerButtons;
    expect(corners.bottomLeft).toEqual({ enabled: true, action: 'search', customLabel: 'Search' });
    expect(corners.topLeft).toEqual(defaultPhoneRemoteConfig().cornerButtons.topLeft);
  });

  it('leaves the setting alone for a config that is no object', async () => {
    await startRemote();
    const before = useSettingsStore.getState().phoneRemoteConfig;
    shell.calls.length = 0;
    await remote.onCommand({ action: 'setRemoteConfig', config: 'oled' });
    expect(useSettingsStore.getState().phoneRemoteConfig).toBe(before);
    expect(shell.sent()).toEqual([]);
  });
});

describe('the category tree', () => {
  it('reaches the phones again when the library changes, once the writes settle', async () => {
    await startRemote();
    for (let i = 0; i < 5; i++) {
      await db.categories.put({ category_id: `s3_new${i}`, category_name: `New ${i}`, source_id: 's3', display_order: 0 });
    }
    await vi.waitFor(() => {
      const s3 = lastOf('categoryTree')?.categoryTree.source_groups.find((g) => g.source_id === 's3');
      expect(s3?.categories.filter((c) => c.id.startsWith('s3_new')).map((c) => c.id)).toEqual(['s3_new0', 's3_new1', 's3_new2', 's3_new3', 's3_new4']);
    });
  });
});

describe('failover switches', () => {
  it('sets the flag a phone sends as a boolean, tells every phone, and ignores other types', async () => {
    useSettingsStore.setState({ failoverKeepView: false });
    await startRemote(inputs({ viewedChannel: { stream_id: 's1_4', name: 'Channel 00004' } }));
    shell.calls.length = 0;
    await remote.onCommand({ action: 'setFailoverKeepView', enabled: 'yes' });
    expect(useSettingsStore.getState().failoverKeepView).toBe(false);
    await remote.onCommand({ action: 'setFailoverKeepView', enabled: true });
    expect(useSettingsStore.getState().failoverKeepView).toBe(true);
    expect(shell.sent()).toEqual([
      { type: 'failoverSettings', failoverAlwaysPlayPrimary: false, failoverKeepView: true, viewChannel: { stream_id: 's1_4', name: 'Channel 00004' } },
    ]);
  });
});

describe('sports', () => {
  const event = (i: number, status: SportsEvent['status']): SportsEvent => ({
    id: `e${i}`, title: `Game ${i}`, status, startTime: new Date(NOW + i * MINUTE), channels: [],
    league: { id: 'nba', name: 'NBA', sport: 'basketball' },
    homeTeam: { id: `h${i}`, name: `Home ${i}`, shortName: `H${i}` }, awayTeam: { id: `a${i}`, name: `Away ${i}` },
  });
  function feed(events: SportsEvent[]): SportsFeed {
    return {
      events: () => events, subscribe: () => () => undefined, isFresh: () => true, refresh: async () => undefined,
      isLive: (e) => e.status === 'live', liveStatusText: () => '',
      matchChannels: async (e, limit) => Array.from({ length: limit + 4 }, (_, n) => ({ stream_id: `${e.id}_${n}`, channel_name: `${n}`, logo: '' })),
    };
  }

  it.each([
    ['30 live among 40', [...Array.from({ length: 30 }, (_, i) => event(i, 'live')), ...Array.from({ length: 10 }, (_, i) => event(30 + i, 'scheduled'))], 20, 'LIVE'],
    ['none live among 40', Array.from({ length: 40 }, (_, i) => event(i, 'scheduled')), 15, 'scheduled'],
  ])('sends %s as at most its events, 8 channels each', async (_name, events, count, statusText) => {
    await startRemote(inputs({ sports: feed(events) }));
    shell.calls.length = 0;
    await remote.onCommand({ action: 'getSports' });
    const sent = lastOf('sportsData')!.events;
    expect(sent).toHaveLength(count);
    expect(sent.every((e) => e.available_streams.length === 8 && e.status_text === statusText)).toBe(true);
    expect(sent[0].home_team).toMatchObject({ name: 'H0', full_name: 'Home 0', score: 0, links: [] });
  });
});

it('reads the fixture from the real schema', async () => {
  expect(await db.channels.count()).toBe(2_000);
});
