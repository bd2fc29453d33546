// The DVR screen's formatters and what it reads off a schedule.
import { describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { formatBytes, formatDateTime, formatDuration, formatElapsed, formatRecurrence, formatSpeed, nextRuns } from './format';
import { editValuesOf, isCatchup, progressPercent, recurrenceValue } from './scheduleRules';

describe('the formatters', () => {
  it.each([
    ['formatDuration 3900 s', formatDuration(0, 3900), '1h 5m'],
    ['formatDuration 2700 s', formatDuration(100, 2800), '45m'],
    ['formatDuration rounds to the minute', formatDuration(0, 3599), '1h 0m'],
    ['formatElapsed 3909', formatElapsed(3909), '1:05:09'],
    ['formatElapsed 309', formatElapsed(309), '5:09'],
    ['formatBytes 0', formatBytes(0), '0 B'],
    ['formatBytes 1536', formatBytes(1536), '1.5 KB'],
    ['formatBytes 1023', formatBytes(1023), '1023 B'],
    ['formatBytes 5 GB and a bit', formatBytes(5 * 1024 ** 3 + 10 * 1024 ** 2), '5.01 GB'],
    ['formatBytes beyond GB stays in GB', formatBytes(2 * 1024 ** 4), '2048 GB'],
    ['formatSpeed 0', formatSpeed(0), '0 KB/s'],
    ['formatSpeed none', formatSpeed(undefined), '0 KB/s'],
    ['formatSpeed 512000', formatSpeed(512000), '500.0 KB/s'],
    ['formatSpeed 2097152', formatSpeed(2097152), '2.00 MB/s'],
    ['formatSpeed just under 1 MB/s', formatSpeed(1024 * 1023), '1023.0 KB/s'],
    ['formatRecurrence every:10', formatRecurrence('every:10'), 'Every 10 days'],
    ['formatRecurrence none', formatRecurrence(null), 'Once'],
    ['formatRecurrence once', formatRecurrence('once'), 'Once'],
    ['formatRecurrence daily', formatRecurrence('daily'), 'Daily'],
    ['formatRecurrence weekly', formatRecurrence('weekly'), 'Weekly'],
    ['formatRecurrence unknown text', formatRecurrence('monthly'), 'monthly'],
  ])('%s', (_name, got, want) => expect(got).toBe(want));

  it('writes a date on the chosen clock', () => {
    const noon = new Date(2026, 2, 1, 14, 5).getTime() / 1000;
    expect(formatDateTime(noon, '24h')).toMatch(/^Mar 1, 14:05$/);
    expect(formatDateTime(noon, '12h')).toMatch(/^Mar 1, 02:05\s?PM$/);
  });

  it.each([
    ['every:10', [0, 10, 20]],
    ['daily', [0, 1, 2]],
    ['weekly', [0, 7, 14]],
    ['every:abc', []],
    ['every:0', []],
    ['once', []],
    [null, []],
  ])('nextRuns of %s', (recurrence, days) => {
    const start = 1_800_000_000;
    expect(nextRuns({ scheduled_start: start, recurrence })).toEqual(days.map((d) => start + d * 86_400));
  });
});

describe('the schedule rules', () => {
  const NOW = 10_000;
  it.each([
    ['a live recording', { scheduled_end: NOW + 60, stream_url: 'http://h/live.m3u8' }, false],
    ['an until-stopped recording', { scheduled_end: 0, stream_url: null }, false],
    ['a programme that has ended', { scheduled_end: NOW, stream_url: null }, true],
    ['an archive address', { scheduled_end: NOW + 60, stream_url: 'http://h/timeshift/1/2.ts' }, true],
    ['a start= address', { scheduled_end: NOW + 60, stream_url: 'http://h/play?utc=5' }, true],
  ])('%s is a catch-up: %s', (_name, schedule, catchup) => expect(isCatchup(schedule, NOW)).toBe(catchup));

  it.each([
    ['no entry', undefined, false, 0],
    ['live by elapsed time', { schedule_id: 1, recording_id: 1, elapsed_seconds: 30, scheduled_duration: 120 }, false, 25],
    ['a download by media time', { schedule_id: 1, recording_id: 1, elapsed_seconds: 10, progress_seconds: 90, scheduled_duration: 120 }, true, 75],
    ['a download without media time by elapsed time', { schedule_id: 1, recording_id: 1, elapsed_seconds: 12, progress_seconds: null, scheduled_duration: 120 }, true, 10],
    ['past the end, clamped', { schedule_id: 1, recording_id: 1, elapsed_seconds: 500, scheduled_duration: 120 }, false, 100],
    ['until stopped (no duration)', { schedule_id: 1, recording_id: 1, elapsed_seconds: 500, scheduled_duration: 0 }, false, 0],
  ])('progress with %s', (_name, entry, catchup, percent) => expect(progressPercent(entry, catchup)).toBe(percent));

  it.each([
    ['every:14', { start_padding_sec: 30, end_padding_sec: 90, recurrence: 'every:14' }, { startPadding: 30, endPadding: 90, recurrence: 'every', days: 14 }],
    ['an unreadable day count', { start_padding_sec: 60, end_padding_sec: 300, recurrence: 'every:x' }, { startPadding: 60, endPadding: 300, recurrence: 'every', days: 3 }],
    ['stored paddings of 0 kept', { start_padding_sec: 0, end_padding_sec: 0, recurrence: 'daily' }, { startPadding: 0, endPadding: 0, recurrence: 'daily', days: 3 }],
    ['missing paddings and recurrence', { start_padding_sec: null, end_padding_sec: null, recurrence: null }, { startPadding: 60, endPadding: 300, recurrence: 'once', days: 3 }],
  ])('the editor opens on %s', (_name, schedule, values) => expect(editValuesOf(schedule)).toEqual(values));

  it.each([
    [{ recurrence: 'once', days: 3 } as const, null],
    [{ recurrence: 'weekly', days: 3 } as const, 'weekly'],
    [{ recurrence: 'every', days: 14 } as const, 'every:14'],
  ])('the editor sends %o as %s', (values, sent) => expect(recurrenceValue(values)).toBe(sent));
});
