import { describe, expect, it } from 'vitest';
import {
  cellEntries, episodeKey, episodesByDay, isCacheStale, isUpcoming, keptScheduleEntries, monthGrid, plainText, seasonEpisodeLabel,
  shiftDay, shiftMonth, showStatusColor, upcomingEpisodes, type TvMazeEpisode,
} from './calendarRules';

describe('the month grid', () => {
  it.each([
    ['February 2026, from a Sunday: four full weeks', 2026, 1, 0, 28, '2026-02-01', '2026-02-28'],
    ['August 2026, from a Saturday: six days of July first', 2026, 7, 6, 37, '2026-07-26', '2026-08-31'],
    ['December 2026, from a Tuesday, ending on a Thursday', 2026, 11, 2, 33, '2026-11-29', '2026-12-31'],
  ])('%s', (_name, year, month, lead, count, first, last) => {
    const cells = monthGrid(year, month, '2026-12-20');
    expect(cells).toHaveLength(count);
    expect(cells.filter((cell) => cell.otherMonth)).toHaveLength(lead);
    expect(cells[0].date).toBe(first);
    // The grid ends on the month's last day: no trailing cells, so no empty last row.
    expect(cells.at(-1)?.date).toBe(last);
    expect(cells.at(-1)?.otherMonth).toBe(false);
  });

  it('marks today, and moves by whole months and days whatever the day', () => {
    expect(monthGrid(2026, 11, '2026-12-20').filter((cell) => cell.today).map((cell) => cell.day)).toEqual([20]);
    expect(shiftMonth(new Date(2026, 0, 31), 1).getMonth()).toBe(1);
    expect(shiftMonth(new Date(2026, 0, 31), -1).getFullYear()).toBe(2025);
    expect(shiftDay('2026-02-28', 1)).toBe('2026-03-01');
    expect(shiftDay('2026-01-01', -1)).toBe('2025-12-31');
  });
});

describe('the episodes of a day', () => {
  it('are placed on the network air date and ordered by air time, a missing one first', () => {
    const days = episodesByDay([
      { show_name: 'Late', airdate: '2026-12-04', airtime: '21:00' },
      { show_name: 'Early', airdate: '2026-12-04', airtime: '08:00' },
      { show_name: 'Unknown', airdate: '2026-12-04' },
      // 22:00 on the network's day stays there, wherever the user's clock has moved on.
      { show_name: 'Night', airdate: '2026-12-05', airtime: '22:00', airstamp: '2026-12-06T03:00:00+00:00' },
      { show_name: 'Undated' },
    ]);
    expect(days.get('2026-12-04')?.map((e) => e.show_name)).toEqual(['Unknown', 'Early', 'Late']);
    expect(days.get('2026-12-05')?.map((e) => e.show_name)).toEqual(['Night']);
    expect([...days.keys()]).toEqual(['2026-12-04', '2026-12-05']);
  });

  it('shows three and counts the rest', () => {
    expect(cellEntries([1, 2, 3, 4, 5])).toEqual({ shown: [1, 2, 3], more: 2 });
    expect(cellEntries([1, 2, 3])).toEqual({ shown: [1, 2, 3], more: 0 });
  });

  it('keys entries by episode id, else by their date, show and numbers', () => {
    expect(episodeKey({ tvmaze_episode_id: 77, show_name: 'A' })).toBe('77');
    expect(episodeKey({ show_name: 'A', airdate: '2026-12-04', season: 2 })).toBe('2026-12-04|A|2|');
    expect(seasonEpisodeLabel(2, 5)).toBe('S2E5');
    expect(seasonEpisodeLabel(null, 5, '?')).toBe('S?E5');
  });
});

describe('the day schedule', () => {
  const entry = (id: number, show: TvMazeEpisode['show'], embedded = false): TvMazeEpisode => (embedded ? { id, _embedded: { show } } : { id, show });
  it('leaves out talk, news, game, sports and variety shows and other languages, keeping shows that name neither', () => {
    const kept = keptScheduleEntries([
      entry(1, { id: 1, name: 'Drama', type: 'Scripted', language: 'English' }),
      entry(2, { id: 2, name: 'Tonight', type: 'News', language: 'English' }),
      entry(3, { id: 3, name: 'Telenovela', type: 'Scripted', language: 'Spanish' }),
      entry(4, { id: 4, name: 'Plain' }),
      entry(5, { id: 5, name: 'Web Drama', type: 'Scripted' }, true),
      entry(6, { id: 6, name: 'Quiz', type: 'Game Show' }),
      { id: 7 },
    ]);
    expect(kept.map((e) => e.id)).toEqual([1, 4, 5]);
  });
});

describe('the next-episode cache', () => {
  const now = Date.parse('2026-12-20T12:00:00Z');
  const hours = (n: number) => n * 3_600_000;
  it.each([
    ['23 h old, next date two days back', { lastFetched: now - hours(23), nextAirDate: '2026-12-18' }, true],
    ['23 h old, next date tomorrow', { lastFetched: now - hours(23), nextAirDate: '2026-12-21' }, false],
    ['23 h old, next date today: not a day past it yet', { lastFetched: now - hours(23), nextAirDate: '2026-12-20' }, false],
    ['a day old', { lastFetched: now - hours(24), nextAirDate: '2026-12-30' }, true],
    ['an hour old without a next date', { lastFetched: now - hours(1), nextAirDate: null }, false],
  ])('%s', (_name, entry, stale) => {
    expect(isCacheStale({ episodes: [], ...entry }, now)).toBe(stale);
  });

  it('counts an episode upcoming until 00:00 UTC of its date, sorted by date', () => {
    const at = Date.parse('2026-12-20T00:00:00Z');
    expect(isUpcoming({ airdate: '2026-12-20' }, at)).toBe(true);
    expect(isUpcoming({ airdate: '2026-12-20' }, at + 1)).toBe(false);
    expect(isUpcoming({ airdate: '' }, at)).toBe(false);
    const list = upcomingEpisodes([{ id: 3, airdate: '2026-12-25' }, { id: 1, airdate: '2026-12-21' }, { id: 0, airdate: '2026-12-01' }, { id: 2, airdate: '2026-12-21' }], at);
    expect(list.map((e) => e.id)).toEqual([1, 2, 3]);
  });
});

describe('show texts', () => {
  it('shows a summary as text only, whatever markup it holds', () => {
    expect(plainText('<p>A <b>bold</b> start.</p><img src=x onerror="window.hit=1">')).toBe('A bold start.');
    expect((window as { hit?: number }).hit).toBeUndefined();
    expect(plainText(null)).toBe('');
  });

  it.each([['Running', '#4ade80'], ['ENDED', '#f87171'], ['To Be Determined', '#fbbf24'], ['In Development', '#60a5fa'], [null, '#9ca3af']])('colours %s', (status, colour) => {
    expect(showStatusColor(status)).toBe(colour);
  });
});
