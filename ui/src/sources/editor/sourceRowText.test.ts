// @vitest-environment node
// The texts of a source's row: counts with the language's separators, and a
// guide failure said by the status the provider answered.
import { describe, expect, it } from 'vitest';
import i18next from 'i18next';
import '../../i18n/setup';
import { answeredStatus, channelProgressText, countsText, guideFailureText } from './sourceRowText';

const t = i18next.t.bind(i18next);

describe('the row texts', () => {
  it('says how far the channels have come, "of N" only with a known total', () => {
    expect(channelProgressText(t, { done: 1200, total: null }, 'en')).toBe('Channels: 1,200');
    expect(channelProgressText(t, { done: 1200, total: 2000 }, 'en')).toBe('Channels: 1,200 of 2,000');
    expect(channelProgressText(t, { done: 1200, total: 2000 }, 'de')).toBe('Channels: 1.200 of 2.000');
  });

  it('lists what the source holds, each part only when known', () => {
    expect(countsText(t, { channels: 2000, categories: 20 }, 'en')).toBe('2,000 channels - 20 categories');
    expect(countsText(t, { channels: 2000, categories: 20, movies: 35, series: 4 }, 'en')).toBe('2,000 channels - 20 categories - 35 movies - 4 series');
    expect(countsText(t, { channels: null, movies: undefined }, 'en')).toBeNull();
  });

  it.each<[string, string | null]>([
    ['HTTP error from EPG URL http://h/xmltv.php: HTTP status 404 Not Found for url (http://h/xmltv.php)', '404 Not Found'],
    ['The provider answered HTTP 503', '503'],
    ['Failed to download EPG from http://h: connection refused', null],
  ])('finds the status in %s', (message, status) => {
    expect(answeredStatus(message)).toBe(status);
  });

  it('names the guide failure by the status, else by the failure as it came', () => {
    expect(guideFailureText(t, 'HTTP error from EPG URL x: HTTP status 404 Not Found for url (x)')).toBe('Guide: the provider answered 404 Not Found');
    expect(guideFailureText(t, 'Network error: connection refused')).toBe('Guide: Network error: connection refused');
  });
});
