// @vitest-environment node
// The channel menu's rules: viewer slots per layout, the quick-record labels,
// the schedule form's span checks and recurrence, and an Xtream bare id made
// into the account's live address.
import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { everyDayCount } from '../dvr';
import { i18nSetup } from '../i18n';
import { durationButtonLabel, liveStreamUrl, localFields, recordDurationLabel, recurrenceOf, scheduleSpan, viewerSlots } from './channelMenuRules';

beforeAll(() => i18nSetup());
const t = (...args: Parameters<typeof i18next.t>) => i18next.t(...args);

describe('viewerSlots', () => {
  it.each([
    ['main', true, []],
    ['pip', true, [2]],
    ['sbs', true, [2]],
    ['2x2', true, [2, 3, 4]],
    ['bigbottom', true, [2, 3, 4]],
    ['2x2', false, []],
    [undefined, true, []],
  ] as const)('layout %s (can send: %s) offers %j', (layout, canSend, slots) => {
    expect(viewerSlots(layout, canSend)).toEqual(slots);
  });
});

describe('quick record labels', () => {
  it.each([
    [5, '5 min'],
    [60, '1 hour'],
    [90, '1.5 hours'],
    [240, '4 hours'],
  ])('the %i minute button reads %s', (minutes, label) => {
    expect(durationButtonLabel(minutes, t as never)).toBe(label);
  });
  it.each([
    [0, '0 min'],
    [45, '45 min'],
    [60, '1 hr'],
    [120, '2 hrs'],
    [90, '1h 30m'],
  ])('the record button names %i minutes as %s', (minutes, label) => {
    expect(recordDurationLabel(minutes, t as never)).toBe(label);
  });
});

describe('scheduleSpan', () => {
  it('reads the fields as local time', () => {
    const span = scheduleSpan({ startDate: '2026-03-04', startTime: '20:00', endDate: '2026-03-04', endTime: '21:00' });
    expect(span).toEqual({ ok: true, startSec: new Date(2026, 2, 4, 20, 0).getTime() / 1000, endSec: new Date(2026, 2, 4, 21, 0).getTime() / 1000 });
  });
  it.each([
    [{ startDate: '2026-03-04', startTime: '20:00', endDate: '2026-03-04', endTime: '20:00' }, 'order'],
    [{ startDate: '2026-03-04', startTime: '21:00', endDate: '2026-03-04', endTime: '20:00' }, 'order'],
    [{ startDate: '', startTime: '20:00', endDate: '2026-03-04', endTime: '21:00' }, 'unreadable'],
    [{ startDate: '2026-02-30', startTime: '20:00', endDate: '2026-03-04', endTime: '21:00' }, 'unreadable'],
    [{ startDate: '2026-03-04', startTime: '25:00', endDate: '2026-03-04', endTime: '21:00' }, 'unreadable'],
  ])('refuses %j as %s', (fields, problem) => {
    expect(scheduleSpan(fields)).toEqual({ ok: false, problem });
  });
  it('prefills what it reads back', () => {
    const now = new Date(2026, 6, 9, 7, 5).getTime();
    const { date, time } = localFields(now);
    expect([date, time]).toEqual(['2026-07-09', '07:05']);
    expect(scheduleSpan({ startDate: date, startTime: time, endDate: date, endTime: '07:35' })).toMatchObject({ ok: true, startSec: now / 1000 });
  });
});

describe('recurrenceOf', () => {
  it.each([
    ['once', '3', undefined],
    ['daily', '3', 'daily'],
    ['weekly', '3', 'weekly'],
    ['every', '3', 'every:3'],
    ['every', '0', 'every:1'],
    ['every', '', 'every:1'],
  ] as const)('%s with %s days stores %s', (repeat, days, stored) => {
    expect(recurrenceOf(repeat, everyDayCount(days))).toBe(stored);
  });
});

describe('liveStreamUrl', () => {
  const xtream = { id: 'x1', type: 'xtream', url: 'http://host//', username: 'a b', password: 'p&q' };
  it('builds the live path of a bare id with the credentials encoded', () => {
    expect(liveStreamUrl('123', 'x1_123', xtream)).toBe('http://host/live/a%20b/p%26q/123.ts');
  });
  it.each([
    ['a web link stays', 'http://other/1.ts', xtream, 'http://other/1.ts'],
    ['no credentials, no path', '123', { ...xtream, password: '' }, '123'],
    ['another kind of source', '123', { ...xtream, type: 'm3u' }, '123'],
    ['no source', '123', undefined, '123'],
  ])('%s', (_, link, source, url) => {
    expect(liveStreamUrl(link, 'x1_123', source)).toBe(url);
  });
});
