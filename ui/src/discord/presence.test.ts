// @vitest-environment node
// The presence as the page sends it: the 800 ms coalescing, the key and the
// 4 s drift rule, the start-up with the option off and the browsing texts.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../i18n';

const calls: [string, unknown][] = [];
vi.mock('../bridge', async (original) => ({
  ...(await original<typeof import('../bridge')>()),
  invoke: (command: string, args?: unknown) => {
    calls.push([command, args]);
    return Promise.resolve(null);
  },
}));

type Presence = typeof import('./presence');
let presence: Presence;
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const nowSec = NOW / 1000;
const ON = { enabled: true, hideTitle: false, showWhenPaused: true, showWhenBrowsing: true, showPoster: true, showTimestamp: true };

beforeAll(() => i18nSetup());
beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  vi.resetModules();
  presence = await import('./presence');
  calls.length = 0;
});
afterEach(() => vi.useRealTimers());

const sentPresences = () => calls.filter(([command]) => command === 'discord_set_presence').map(([, args]) => (args as { p: Record<string, unknown> }).p);

const movie = (positionSec: number) => ({ title: 'Heat', subtitle: 'Movie · 1995', paused: false, positionSec, durationSec: 5400 });

describe('syncing', () => {
  it('sends discord_clear and discord_set_enabled false once at a start with the option off, then a clear per sync', () => {
    presence.configurePresence({ ...ON, enabled: false });
    expect(calls).toEqual([['discord_clear', undefined], ['discord_set_enabled', { on: false }]]);
    presence.setBrowsingPresence({ details: 'Browsing Movies' });
    vi.advanceTimersByTime(800);
    expect(calls.slice(2)).toEqual([['discord_clear', undefined]]);
  });

  it('coalesces two now-playing changes 300 ms apart into one sync 800 ms after the first', () => {
    presence.configurePresence(ON);
    calls.length = 0;
    presence.setNowPlayingPresence({ ...movie(10), title: 'First' });
    vi.advanceTimersByTime(300);
    presence.setNowPlayingPresence({ ...movie(10), title: 'Second' });
    vi.advanceTimersByTime(499);
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sentPresences().map((p) => p.details)).toEqual(['Second']);
    vi.advanceTimersByTime(2000);
    expect(calls).toHaveLength(1);
  });

  it('sends a resumed movie’s time bar once and again only after a jump of more than 4 s', () => {
    presence.configurePresence(ON);
    expect(calls).toEqual([['discord_set_enabled', { on: true }], ['discord_clear', undefined]]);
    calls.length = 0;
    presence.setNowPlayingPresence(movie(600));
    vi.advanceTimersByTime(800);
    const first = sentPresences();
    expect(first).toHaveLength(1);
    expect(first[0]).toMatchObject({ details: 'Heat', state: 'Movie · 1995', startTs: nowSec - 600, endTs: nowSec + 4800, paused: false });

    // The position advances with the clock: the bar stays where it is.
    for (let second = 1; second <= 120; second += 1) {
      vi.advanceTimersByTime(1000);
      presence.setNowPlayingPresence(movie(600 + second + 0.8));
    }
    vi.advanceTimersByTime(800);
    expect(sentPresences()).toHaveLength(1);

    // A seek 5 s ahead moves the start by 5 s.
    const seekedTo = 600 + (Date.now() - NOW) / 1000 + 5;
    presence.setNowPlayingPresence(movie(seekedTo));
    vi.advanceTimersByTime(800);
    const all = sentPresences();
    expect(all).toHaveLength(2);
    expect(all[1].startTs).toBe(Math.floor(Math.floor(Date.now() / 1000) - seekedTo));
  });

  it('resends an unchanged presence when an option changes', () => {
    presence.configurePresence(ON);
    presence.setNowPlayingPresence(movie(0));
    vi.advanceTimersByTime(800);
    presence.configurePresence({ ...ON, showTimestamp: false });
    const sent = sentPresences();
    expect(sent).toHaveLength(2);
    expect(sent[1]).not.toHaveProperty('startTs');
  });
});

describe('composePresence', () => {
  it.each([
    ['a paused title hidden while paused falls back to browsing', { ...ON, showWhenPaused: false }, { ...movie(5), paused: true }, { details: 'Browsing Movies' }, { details: 'Browsing Movies' }],
    ['a paused title with nothing browsed clears', { ...ON, showWhenPaused: false }, { ...movie(5), paused: true }, null, null],
    ['hide title', { ...ON, hideTitle: true }, { ...movie(5), paused: true }, null, { details: 'Watching something', state: 'Paused', paused: true }],
    ['nothing playing, browsing off', { ...ON, showWhenBrowsing: false }, null, { details: 'Browsing Movies' }, null],
    ['browsing with hidden titles', { ...ON, hideTitle: true }, null, { details: 'Browsing Heat', state: 'Movie' }, { details: 'Browsing Vantrel' }],
  ])('%s', (_name, config, playing, browse, expected) => {
    const { payload } = presence.composePresence(config, playing, browse);
    if (expected === null) expect(payload).toBeNull();
    else expect(payload).toMatchObject(expected);
  });

  it('sends no time bar for a live programme that already ended and has no duration', () => {
    const record = { title: 'News', subtitle: 'Channel 1', paused: false, positionSec: 0, durationSec: 0, startTs: nowSec - 7200, endTs: nowSec - 60 };
    const { payload, key } = presence.composePresence(ON, record, null);
    expect(payload).not.toHaveProperty('startTs');
    expect(key).toMatch(/\|nots$/);
  });
});

describe('browsingRecordFor', () => {
  it.each([
    ['movies', null, null, { details: 'Browsing Movies' }],
    ['jellyfin', null, null, { details: 'Browsing Vantrel' }],
    ['none', null, null, { details: 'Browsing Vantrel' }],
    ['guide', null, null, { details: 'Browsing Live TV' }],
    ['movies', { name: 'Heat', year: '1995', stream_icon: 'https://img.example.test/heat.jpg' }, null,
      { details: 'Browsing Heat', state: 'Movie · 1995', largeImage: 'https://img.example.test/heat.jpg', largeText: 'Heat' }],
    ['series', null, { name: 'Lost', poster_path: '/lost.jpg' }, { details: 'Browsing Lost', state: 'Series', largeImage: '/lost.jpg', largeText: 'Lost' }],
  ])('%s', (view, movieItem, seriesItem, expected) => {
    expect(presence.browsingRecordFor(view, movieItem, seriesItem)).toEqual(expected);
  });
});
