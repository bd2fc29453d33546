// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { LeagueNewsItem } from '../../data';
import { isWebLink } from '../../../common/externalLink';
import { mergeNews, newsAge, newsLeagueTag } from './newsRules';

const NOW = Date.UTC(2026, 5, 20, 12, 0);
const MIN = 60_000;

describe('news', () => {
  it.each([
    [59 * MIN, { key: 'time:justNow' }],
    [90 * MIN, { key: 'time:hAgo', count: 1 }],
    [23 * 60 * MIN, { key: 'time:hAgo', count: 23 }],
    [3 * 24 * 60 * MIN, { key: 'time:dAgo', count: 3 }],
    [8 * 24 * 60 * MIN, { date: new Date(NOW - 8 * 24 * 60 * MIN) }],
  ])('an article %d ms old reads %j', (age, expected) => {
    expect(newsAge(new Date(NOW - age), NOW)).toEqual(expected);
  });

  it('sorts all leagues newest first, undated last, and cuts to 50', () => {
    const item = (id: string, minutesAgo?: number): LeagueNewsItem => ({
      id,
      title: id,
      link: '',
      leagueId: 'nba',
      ...(minutesAgo === undefined ? {} : { published: new Date(NOW - minutesAgo * MIN) }),
    });
    const merged = mergeNews([[item('old', 300), item('undated-1')], [item('undated-2'), item('new', 5), item('mid', 60)]]);
    expect(merged.map((n) => n.id)).toEqual(['new', 'mid', 'old', 'undated-1', 'undated-2']);
    const many = Array.from({ length: 6 }, (_, league) => Array.from({ length: 10 }, (_, n) => item(`${league}-${n}`, league * 10 + n)));
    expect(mergeNews(many)).toHaveLength(50);
  });

  it.each([
    ['https://news.example/a', true],
    ['http://news.example/a', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['', false],
  ])('%s may open in the browser: %s', (url, expected) => {
    expect(isWebLink(url)).toBe(expected);
  });

  it('tags a league by its key', () => {
    expect(newsLeagueTag('soccer-eng.1')).toBe('SOCCER ENG.1');
    expect(newsLeagueTag('mens-college-basketball')).toBe('MENS COLLEGE-BASKETBALL');
  });
});
