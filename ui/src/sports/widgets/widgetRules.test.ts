import { beforeEach, describe, expect, it } from 'vitest';
import type { SportsEvent } from '../data/types';
import type { TeamChannelLink } from '../links/linksStore';
import {
  HIDDEN_EVENTS_KEY,
  hideEvent,
  leagueFilters,
  linkableLeagues,
  linkableSports,
  marqueeDuration,
  menuPlacement,
  nameColor,
  nameInitials,
  pickerScreens,
  readHiddenEvents,
  restoreHiddenEvents,
  teamSlots,
  tickerShows,
  winningSide,
} from './widgetRules';

const event = (id: string, league = 'nba'): SportsEvent => ({
  id,
  title: id,
  homeTeam: { id: 'h', name: 'Home' },
  awayTeam: { id: 'a', name: 'Away' },
  league: { id: league, name: league.toUpperCase(), sport: 'basketball' },
  startTime: new Date(0),
  status: 'live',
  channels: [],
});

const link = (stream: string, priority: number): TeamChannelLink => ({
  id: `nba:1:${stream}`, league_id: 'nba', team_id: '1', stream_id: stream, channel_name: stream,
  source_id: 's', auto: 0, confidence: 1, updated_at: 0, priority,
});

describe('the score strip', () => {
  it.each([
    { mode: 'autohide', showControls: false, activeView: 'none', count: 2, shows: false },
    { mode: 'autohide', showControls: true, activeView: 'none', count: 2, shows: true },
    { mode: 'persistent', showControls: false, activeView: 'none', count: 2, shows: true },
    { mode: 'persistent', showControls: true, activeView: 'guide', count: 2, shows: false },
    { mode: 'persistent', showControls: true, activeView: 'none', count: 0, shows: false },
  ] as const)('$mode, controls $showControls, view $activeView, $count games: shown $shows', (state) => {
    expect(tickerShows(state)).toBe(state.shows);
  });

  it.each([
    { widths: [200, 200, 200, 200, 200], strip: 900, seconds: 20 },
    // 4 × 216 - 16 = 848: inside 900 + 24, no scrolling.
    { widths: [200, 200, 200, 200], strip: 900, seconds: null },
    // Exactly the strip and its slack still stands.
    { widths: [924], strip: 900, seconds: null },
    { widths: [925], strip: 900, seconds: 4 },
    { widths: [], strip: 900, seconds: null },
  ])('items $widths in $strip px: $seconds s', ({ widths, strip, seconds }) => {
    expect(marqueeDuration(widths, strip)).toBe(seconds);
  });

  it('marks only a side strictly ahead, a missing score counting 0', () => {
    expect(winningSide({ homeScore: 2, awayScore: 1 })).toBe('home');
    expect(winningSide({ awayScore: 1 })).toBe('away');
    expect(winningSide({ homeScore: 3, awayScore: 3 })).toBeNull();
  });
});

describe('hidden matches', () => {
  beforeEach(() => window.localStorage.clear());

  it.each([
    ['missing', null, []],
    ['not JSON', '{oops', []],
    ['JSON but no list', '{"a":1}', []],
    ['a list', '["1","2"]', ['1', '2']],
  ])('%s reads as %j', (_, stored, ids) => {
    if (stored !== null) window.localStorage.setItem(HIDDEN_EVENTS_KEY, stored);
    expect(readHiddenEvents()).toEqual(ids);
  });

  it('appends each id once, and restoring removes the key', () => {
    window.localStorage.setItem(HIDDEN_EVENTS_KEY, 'not json');
    hideEvent('7');
    hideEvent('7');
    expect(window.localStorage.getItem(HIDDEN_EVENTS_KEY)).toBe('["7"]');
    restoreHiddenEvents();
    expect(window.localStorage.getItem(HIDDEN_EVENTS_KEY)).toBeNull();
  });
});

describe('lists and placeholders', () => {
  it('offers league filters in order of first appearance, none for one league', () => {
    expect(leagueFilters([event('1', 'nhl'), event('2', 'nba'), event('3', 'nhl')])).toEqual([
      { id: 'nhl', name: 'NHL', count: 2 },
      { id: 'nba', name: 'NBA', count: 1 },
    ]);
    expect(leagueFilters([event('1'), event('2')])).toEqual([]);
  });

  it('colours a name by its 32-bit hash and takes two initials', () => {
    // "ab": 97, then 98 + 97·32 - 97 = 3105; 3105 mod 360 = 225.
    expect(nameColor('ab')).toBe('hsl(225, 60%, 45%)');
    expect(nameColor('')).toBe('hsl(0, 60%, 45%)');
    // Long names overflow 32 bits; the hue stays a whole degree in range.
    expect(nameColor('Golden State Warriors Basketball Club')).toMatch(/^hsl\((\d|[1-9]\d|[12]\d\d|3[0-5]\d), 60%, 45%\)$/);
    expect(nameInitials('los angeles  lakers')).toBe('LA');
  });

  it('opens a menu below its control, above it near the bottom, inside the sides', () => {
    const win = { width: 1000, height: 800 };
    const menu = { width: 210, height: 200 };
    expect(menuPlacement({ top: 100, bottom: 130, left: 400, width: 100 }, menu, win)).toEqual({ top: 136, left: 345 });
    expect(menuPlacement({ top: 700, bottom: 730, left: 400, width: 100 }, menu, win)).toEqual({ top: 494, left: 345 });
    expect(menuPlacement({ top: 100, bottom: 130, left: 950, width: 40 }, menu, win).left).toBe(782);
    expect(menuPlacement({ top: 100, bottom: 130, left: 0, width: 40 }, menu, win).left).toBe(8);
    // Too tall for either side: never above the top margin.
    expect(menuPlacement({ top: 100, bottom: 130, left: 400, width: 100 }, { width: 210, height: 790 }, win).top).toBe(8);
  });
});

describe('the link dialog', () => {
  it('offers team leagues only, the enabled ones when there are any, sports in their fixed order', () => {
    const all = linkableLeagues([]);
    expect(all.some((league) => league.id === 'ufc' || league.id === 'f1' || league.id === 'atp')).toBe(false);
    expect(all.some((league) => league.id === 'nba')).toBe(true);
    expect(linkableLeagues(['nhl', 'ufc', 'nba']).map((league) => league.id).sort()).toEqual(['nba', 'nhl']);
    expect(linkableSports(linkableLeagues(['nhl', 'nba'])).map((sport) => sport.id)).toEqual(['basketball', 'hockey']);
  });

  it('adds the empty backup slot for a channel the team does not link yet', () => {
    const links = [link('a', 0), link('b', 1)];
    expect(teamSlots(links, 'x').map((slot) => [slot.position, slot.link?.stream_id ?? null, slot.current])).toEqual([
      [0, 'a', false],
      [1, 'b', false],
      [2, null, false],
    ]);
    expect(teamSlots(links, 'b').map((slot) => [slot.position, slot.current])).toEqual([
      [0, false],
      [1, true],
    ]);
  });
});

describe('Send to screen', () => {
  it.each([
    ['main', []],
    ['pip', [2]],
    ['sbs', [2]],
    ['2x2', [2, 3, 4]],
    ['bigbottom', [2, 3, 4]],
    ['something else', []],
  ])('the %s layout offers screens %j besides the main player', (layout, screens) => {
    expect(pickerScreens(layout)).toEqual(screens);
  });
});
