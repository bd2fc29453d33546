// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { ChannelRow } from '../live/channelOrder';
import { textMatches } from '../live/textMatch';
import {
  clampRowPreviewPercent,
  draggedPreviewPercent,
  filterChannels,
  guideListState,
  letterBucket,
  letterIndex,
  physicalRect,
  searchCardBadge,
  searchCardDuration,
  searchCardPrograms,
  searchTabFor,
  tooManyToList,
  type SearchTab,
  type SearchTabCount,
} from './liveRules';

const channel = (name: string, extra: Partial<ChannelRow> = {}): ChannelRow => ({ stream_id: name, name, ...extra });
const at = (ms: number) => new Date(ms).toISOString();
const NOW = Date.UTC(2026, 11, 18, 12, 0, 0);

describe('the channel filters', () => {
  const list = [
    channel('Sport One', { tv_archive: 1 }),
    channel('Sport Two', { alias: 'Zweiter Sport' }),
    channel('Crème TV', { channel_num: 107, tv_archive: '1' }),
    channel('News', { tv_archive: true }),
  ];
  it.each([
    ['', false, ['Sport One', 'Sport Two', 'Crème TV', 'News']],
    ['sport', false, ['Sport One', 'Sport Two']],
    ['zweiter', false, ['Sport Two']],
    ['creme', false, ['Crème TV']],
    ['107', false, ['Crème TV']],
    ['sport one', false, ['Sport One']],
    ['', true, ['Sport One', 'Crème TV', 'News']],
    ['sport', true, ['Sport One']],
  ])('text %j, catch-up only %s', (text, catchupOnly, names) => {
    expect(filterChannels(list, { text, catchupOnly }).map((c) => c.name)).toEqual(names);
  });

  it('matches every term regardless of case and accents, and an empty text matches nothing', () => {
    expect(textMatches('Ärzte TV', 'arzte')).toBe(true);
    expect(textMatches('Ärzte TV', 'arzte radio')).toBe(false);
    expect(textMatches('', 'x')).toBe(false);
    expect(textMatches('', '')).toBe(true);
  });
});

describe('the letter jumper', () => {
  it.each([
    ['Ärzte TV', 'A'],
    ['24 News', '#'],
    ['  bbc', 'B'],
    ['', '#'],
    ['Élan', 'E'],
    ['Яндекс', '#'],
  ])('files %j under %s', (name, letter) => expect(letterBucket(name)).toBe(letter));

  it('points each letter at its first channel, by display name', () => {
    const index = letterIndex([channel('24 News'), channel('x', { alias: 'Alpha' }), channel('Ärzte'), channel('Beta')]);
    expect([...index]).toEqual([['#', 0], ['A', 1], ['B', 3]]);
  });
});

it('lists all channels up to 10,000 only when no category is chosen', () => {
  expect(tooManyToList(null, 10_000)).toBe(false);
  expect(tooManyToList(null, 10_001)).toBe(true);
  expect(tooManyToList('', 10_001)).toBe(true);
  expect(tooManyToList('cat', 50_000)).toBe(false);
});

describe('search cards', () => {
  const program = (startMin: number, endMin: number, title = 'p') => ({ title, start: at(NOW + startMin * 60_000), end: at(NOW + endMin * 60_000) });

  it('shows the programme on air first, then the rest by start, four at most, and drops ended ones', () => {
    const rows = [program(120, 180, 'c'), program(-120, -60, 'ended'), program(60, 120, 'b'), program(-30, 30, 'live'), program(180, 240, 'd'), program(240, 300, 'e')];
    expect(searchCardPrograms(rows, NOW).map((p) => p.title)).toEqual(['live', 'b', 'c', 'd']);
  });

  it('picks the badge: recording, scheduled, live, upcoming', () => {
    const live = program(-30, 30);
    const later = program(60, 120);
    const mark = (startMin: number, endMin: number, isRecording: boolean) => ({
      channelId: 's', programStartTime: (NOW + startMin * 60_000) / 1000, programEndTime: (NOW + endMin * 60_000) / 1000, isRecording, isScheduled: !isRecording,
    });
    expect(searchCardBadge(live, 's', [mark(-30, 30, true)], NOW)).toBe('REC');
    expect(searchCardBadge(later, 's', [mark(60, 120, false)], NOW)).toBe('SCHEDULED');
    expect(searchCardBadge(later, 'other', [mark(60, 120, false)], NOW)).toBe('UPCOMING');
    expect(searchCardBadge(live, 's', [mark(200, 260, true)], NOW)).toBe('LIVE');
  });

  it.each([
    [program(-10, 20 / 60), { key: 'minutes', hours: 0, minutes: 1, left: true }],
    [program(-10, 95), { key: 'hoursMinutes', hours: 1, minutes: 35, left: true }],
    [program(-10, 120), { key: 'hours', hours: 2, minutes: 0, left: true }],
    [program(10, 10.75), { key: 'underMinute', hours: 0, minutes: 0, left: false }],
    [program(10, 55), { key: 'minutes', hours: 0, minutes: 45, left: false }],
    [program(10, 100), { key: 'hoursMinutes', hours: 1, minutes: 30, left: false }],
  ])('duration of %j', (p, want) => expect(searchCardDuration(p, NOW)).toEqual(want));
});

describe('the preview', () => {
  it('sends its rectangle in device pixels, rounded', () => {
    expect(physicalRect({ left: 10.4, top: 20.5, width: 640.2, height: 360.6 }, 1.5)).toEqual({ x: 16, y: 31, width: 960, height: 541 });
  });

  it('keeps both parts of the row layout at least 280 px wide', () => {
    expect(clampRowPreviewPercent(10, 1000)).toBeCloseTo(28);
    expect(clampRowPreviewPercent(90, 1000)).toBeCloseTo(72);
    expect(clampRowPreviewPercent(50, 1000)).toBe(50);
  });

  it('counts a vertical drag at 16:9 when it is larger than the horizontal one, between 20 and 80 percent', () => {
    // 90 px down is 160 px across on a 1600 px wide container: 10 percent more.
    expect(draggedPreviewPercent(54, 20, 90, 1600)).toBeCloseTo(64);
    expect(draggedPreviewPercent(54, 160, 10, 1600)).toBeCloseTo(64);
    expect(draggedPreviewPercent(54, 5000, 0, 1600)).toBe(80);
    expect(draggedPreviewPercent(54, -5000, 0, 1600)).toBe(20);
  });
});

describe('what the channel area shows', () => {
  it.each([
    // Not answered yet: loading, whatever an earlier list left behind.
    [false, 0, 0, 'loading'],
    [false, 40, 40, 'loading'],
    [true, 0, 0, 'empty'],
    [true, 40, 0, 'no-matches'],
    [true, 40, 3, 'list'],
  ] as const)('answered %s, %i listed, %i shown: %s', (answered, listed, shown, state) => {
    expect(guideListState(answered, listed, shown)).toBe(state);
  });
});

describe('the search tab the results open on', () => {
  const counts = (channels: number | null, live: number | null, upcoming: number | null): SearchTabCount[] =>
    ([['channels', channels], ['live', live], ['upcoming', upcoming]] as const)
      .map(([tab, count]) => ({ tab, count: count ?? 0, answered: count !== null }));
  // null: that tab is still searching.
  it.each<[string, SearchTabCount[], SearchTab | null, SearchTab | null, SearchTab]>([
    ['channels when they have results', counts(3, 292, 10), null, null, 'channels'],
    ['the programmes on air when no channel matches', counts(0, 292, 10), null, null, 'live'],
    ['the upcoming ones when nothing is on air', counts(0, 0, 5), null, null, 'upcoming'],
    ['the first tab when nothing matches', counts(0, 0, 0), null, null, 'channels'],
    ['the first tab while the programmes are still searched', counts(0, null, null), null, null, 'channels'],
    ['the settled tab while a refined search runs', counts(null, null, null), null, 'live', 'live'],
    ['the new first with results once the refined search answers', counts(4, 2, 0), null, 'live', 'channels'],
    ['the picked tab, empty or not', counts(3, 292, 0), 'upcoming', 'channels', 'upcoming'],
    ['the picked tab while a refined search runs', counts(null, null, null), 'upcoming', 'live', 'upcoming'],
  ])('%s', (_, tabs, picked, settled, expected) => {
    expect(searchTabFor(tabs, picked, settled)).toBe(expected);
  });

  it('keeps to the tabs the scope offers', () => {
    const guideOnly: SearchTabCount[] = [{ tab: 'live', count: 0, answered: true }, { tab: 'upcoming', count: 7, answered: true }];
    expect(searchTabFor(guideOnly, 'channels', null)).toBe('upcoming');
    expect(searchTabFor([{ tab: 'live', count: 0, answered: false }, { tab: 'upcoming', count: 0, answered: false }], null, 'channels')).toBe('live');
  });
});
