// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  buildLikeClause, cyrillicToLatin, latinToCyrillic, matchesSearch, normalizeForSearch, searchTermVariants,
} from './searchTerms';

describe('searchTermVariants', () => {
  it.each([
    ['Москва', ['Москва', 'москва', 'МОСКВА', 'moskva', 'Moskva', 'MOSKVA']],
    ['moskva', ['moskva', 'MOSKVA', 'Moskva', 'москва', 'Москва', 'МОСКВА']],
    ['ёлка', ['ёлка', 'ЁЛКА', 'Ёлка', 'елка', 'Елка', 'ЕЛКА', 'elka', 'Elka', 'ELKA']],
    ['Ёлка', ['Ёлка', 'ёлка', 'ЁЛКА', 'елка', 'Елка', 'ЕЛКА', 'elka', 'Elka', 'ELKA']],
    ['Елка', ['Елка', 'елка', 'ЕЛКА', 'ёлка', 'elka', 'Elka', 'ELKA']],
    ['  ', []],
    ['50%', ['50%']],
  ])('%s', (term, expected) => {
    expect(searchTermVariants(term)).toEqual(expected);
  });

  it('keeps to 11 patterns for a Cyrillic word and 7 for a Latin one', () => {
    for (const term of ['Щёлково', 'телевидение', 'ЁЖИК', 'Їжак', 'шоу']) expect(searchTermVariants(term).length).toBeLessThanOrEqual(11);
    for (const term of ['shchuka', 'Discovery', 'cnn', 'YaTV']) expect(searchTermVariants(term).length).toBeLessThanOrEqual(7);
    expect(searchTermVariants('тЕлЁк')).toHaveLength(11);
    expect(searchTermVariants('sPort')).toHaveLength(7);
  });
});

describe('transliteration', () => {
  it.each([
    ['Щука Жук Ёж', 'Shchuka Zhuk Ezh'],
    ['объявление', 'obyavlenie'],
    ['Їжак Ґанок', 'Yizhak Ganok'],
  ])('cyrillicToLatin %s', (from, to) => expect(cyrillicToLatin(from)).toBe(to));

  it.each([
    ['shchuka', 'щука'],
    ['Zhuk', 'жук'],
    ['Moskva', 'Москва'],
    ['xbox', 'xбоx'],
  ])('latinToCyrillic %s', (from, to) => expect(latinToCyrillic(from)).toBe(to));

  it('normalizes case, accents and ё', () => {
    expect(normalizeForSearch('  Café ЁЛКА ')).toBe('cafe елка');
  });
});

describe('buildLikeClause', () => {
  it('gives one bound, escaped pattern per variant, the words joined by AND', () => {
    const { clause, params } = buildLikeClause('c.name', 'tnt Ёж');
    const tnt = ['tnt', 'TNT', 'Tnt', 'тнт', 'Тнт', 'ТНТ'];
    const ezh = ['Ёж', 'ёж', 'ЁЖ', 'еж', 'Еж', 'ЕЖ', 'ezh', 'Ezh', 'EZH'];
    const like = "c.name LIKE ? ESCAPE '\\'";
    expect(clause).toBe(`(${tnt.map(() => like).join(' OR ')}) AND (${ezh.map(() => like).join(' OR ')})`);
    expect(params).toEqual([...tnt, ...ezh].map((v) => `%${v}%`));
  });

  it('gives nothing for an empty query and escapes the wildcards of the words', () => {
    expect(buildLikeClause('name', '   ')).toEqual({ clause: '', params: [] });
    expect(buildLikeClause('name', '50%_x').params[0]).toBe('%50\\%\\_x%');
  });
});

describe('matchesSearch', () => {
  it.each([
    ['Moskva 24', 'москва', true],
    ['Москва 24', 'moskva', true],
    ['Ёлки ТВ', 'елки', true],
    ['Елки ТВ', 'ёлки', true],
    ['Café Noir', 'cafe noir', true],
    ['Discovery Science', 'science disc', true],
    ['Discovery Science', 'science news', false],
    ['anything', '', true],
    ['', 'x', false],
  ])('%s for %s: %s', (text, query, expected) => expect(matchesSearch(text, query)).toBe(expected));
});
