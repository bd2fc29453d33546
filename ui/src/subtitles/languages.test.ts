// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { extractImdbId, SUBSOURCE_LANGUAGE_NAMES, subsourceLanguageCode, subsourceLanguageName } from './languages';

describe('language names and codes of SubSource', () => {
  it.each([
    ['', 'english'],
    ['pt', 'portuguese'],
    ['por', 'portuguese'],
    ['FRE', 'french'],
    ['fra', 'french'],
    ['XX', 'xx'],
  ])('the name of %j is %j', (code, name) => {
    expect(subsourceLanguageName(code)).toBe(name);
  });

  it.each([
    ['portuguese', 'pt'],
    ['French', 'fr'],
    ['klingon', 'kl'],
  ])('the code of %j is %j', (name, code) => {
    expect(subsourceLanguageCode(name)).toBe(code);
  });

  it('maps every three-letter code to a name a two-letter code has', () => {
    const names = new Set(Object.entries(SUBSOURCE_LANGUAGE_NAMES).filter(([code]) => code.length === 2).map(([, name]) => name));
    for (const [code, name] of Object.entries(SUBSOURCE_LANGUAGE_NAMES)) {
      expect([code, names.has(name)]).toEqual([code, true]);
    }
    expect(SUBSOURCE_LANGUAGE_NAMES.mlt).toBe('maltese');
  });
});

describe('extractImdbId', () => {
  it.each([
    ['https://www.imdb.com/title/tt0111161/', 'tt0111161'],
    ['tt0111161', 'tt0111161'],
    ['0111161', 'tt0111161'],
    ['imdb:tt0098904:1:2', 'tt0098904'],
    ['https://example.com/title/tt42/?ref=tt99', 'tt42'],
    ['', null],
    ['Lantern Bay', null],
    [undefined, null],
  ])('%j gives %j', (text, id) => {
    expect(extractImdbId(text)).toBe(id);
  });
});
