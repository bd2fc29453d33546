import { describe, expect, it } from 'vitest';
import {
  bestCandidate,
  bestFuzzyMatch,
  prepareFuzzyCandidates,
  buildCandidateIndex,
  cleanChannelName,
  cleanNameKey,
  extractCountryTags,
  matchChannelToEpg,
  nameSimilarity,
  parseTagList,
  rankCandidates,
  tagListChanged,
  type EpgCandidate,
} from './channelMatching';

const candidate = (display_name: string, extra: Partial<EpgCandidate> = {}): EpgCandidate => ({
  id: display_name.toLowerCase().replace(/[^a-z0-9]+/g, '.'),
  display_name,
  source_id: 's1',
  ...extra,
});

describe('cleaning names and reading their country markers', () => {
  it.each([
    ['|UK| Sport Plus Main Event FHD', 'Sport Plus Main Event', ['UK']],
    ['Arena One HD [UK]', 'Arena One', ['UK']],
    ['UK: Arena One', 'Arena One', ['UK']],
    ['Arena UK:', 'Arena', []],
    ['Cine 24 | US', 'Cine 24 US', []],
    ['US | Cine 24', 'Cine 24', ['US']],
    ['HD | Movies', 'Movies', []],
    ['(DE): Sport |DE| Sport', 'Sport Sport', ['DE']],
    ['  -News-  ', 'News', []],
    ['[HD] 4K', '', []],
  ])('%s cleans to "%s" with %j', (name, cleaned, countries) => {
    expect(cleanChannelName(name)).toBe(cleaned);
    expect(extractCountryTags(name)).toEqual(countries);
  });

  it('drops the user’s strip tags as well, and keys the cleaned name', () => {
    expect(cleanChannelName('Arena One Extra HD', ['extra'])).toBe('Arena One');
    expect(cleanNameKey('|UK| Arena-One HD')).toBe('arenaone');
  });

  it('parses typed tag lists and tells a changed one', () => {
    expect(parseTagList('Extra, Low-Res;\nalt  feed')).toEqual(['extra', 'lowres', 'alt', 'feed']);
    expect(parseTagList(['Extra', 'alt feed'])).toEqual(['extra', 'alt', 'feed']);
    expect(tagListChanged('extra, alt', ['extra', 'alt'])).toBe(false);
    expect(tagListChanged('extra', ['extra', 'alt'])).toBe(true);
  });
});

describe('nameSimilarity', () => {
  it.each([
    ['Sport Plus', 'Sport Plus News', 1.0],
    ['Discovery', 'Discovery Channel', 1.2],
    ['Arena One', 'Arena One UK', 1.2],
    ['Arena One', 'Arena One DE', 1.0],
    ['Arena One', 'Cine 24', 0],
    ['The Channel', 'Arena', 0],
    ['', 'Arena', 0],
  ])('%s against %s scores %d', (a, b, score) => {
    expect(nameSimilarity(a, b)).toBeCloseTo(score, 10);
  });
});

describe('matchChannelToEpg', () => {
  it('lets the score decide when the country words of candidates are no tags', () => {
    const result = matchChannelToEpg('Arena One |UK|', [candidate('Arena One DE'), candidate('Arena One UK')], 0.6);
    expect(result).toMatchObject({ via: 'clean-scored', ambiguous: false, match: { display_name: 'Arena One UK', via: 'clean-scored' } });
    expect(result.match?.score).toBeCloseTo(1.2, 10);
  });

  it('is ambiguous between exact hits of compatible countries, and picks the one whose country fits', () => {
    const list = [candidate('|UK| Arena One'), candidate('|DE| Arena One')];
    expect(matchChannelToEpg('Arena One', list, 0.6)).toMatchObject({
      match: null,
      ambiguous: true,
      cleanedName: 'Arena One',
      choices: list,
      totalChoices: 2,
    });
    expect(matchChannelToEpg('Arena One [DE]', list, 0.6)).toMatchObject({
      ambiguous: false,
      via: 'clean-exact',
      match: { display_name: '|DE| Arena One', score: 1, via: 'clean-exact' },
    });
  });

  it('offers at most 8 of 12 equal choices, the compatible ones first', () => {
    const list = Array.from({ length: 12 }, (_, i) => candidate(`|${i === 11 ? 'UK' : 'DE'}| Arena One`, { id: `arena.${i}` }));
    const result = matchChannelToEpg('|UK| |DE| Arena One', list, 0.6);
    expect(result.ambiguous).toBe(true);
    expect(result.totalChoices).toBe(12);
    expect(result.choices.map((c) => c.id)).toEqual(['arena.0', 'arena.1', 'arena.2', 'arena.3', 'arena.4', 'arena.5', 'arena.6', 'arena.7']);
    const choices = matchChannelToEpg('Arena One', list, 0.6).choices;
    expect(choices).toHaveLength(8);
  });

  it('puts compatible exact hits before the others', () => {
    const list = [candidate('|FR| Arena One', { id: 'fr' }), candidate('|UK| Arena One', { id: 'uk' }), candidate('|UK| Arena One', { id: 'uk2' })];
    expect(matchChannelToEpg('|UK| Arena One', list, 0.6).choices.map((c) => c.id)).toEqual(['uk', 'uk2', 'fr']);
  });

  it('never matches a channel to its own playlist entry', () => {
    const own = candidate('Arena One', { stream_id: 'me' });
    const other = candidate('Arena One Extra', { stream_id: 'other' });
    expect(matchChannelToEpg('Arena One', [own], 0.2, [], 'me')).toMatchObject({ match: null, via: 'none' });
    expect(matchChannelToEpg('Arena One', [own, other], 0.5, [], 'me').match).toMatchObject({ stream_id: 'other', via: 'clean-scored' });
  });

  it('scores only candidates sharing a word unless the threshold is 0.2 or less, and keeps the first of equal scores', () => {
    const index = buildCandidateIndex([candidate('Cine Arena'), candidate('Arena Cine'), candidate('Zeta')]);
    expect(matchChannelToEpg('Arena', index, 0.4).match?.display_name).toBe('Cine Arena');
    expect(matchChannelToEpg('Arena', index, 0.9).match).toBeNull();
    expect(matchChannelToEpg('Omega', index, 0.2).match).toBeNull();
    expect(matchChannelToEpg('|UK|', index, 0.1)).toMatchObject({ match: null, cleanedName: '', via: 'none' });
  });

  it('finds the first candidate of highest nameSimilarity, as comparing every cleaned name one by one would', () => {
    const words = ['sport', 'plus', 'news', 'arena', 'one', 'cine', 'sports', 'the', 'uk', 'channel'];
    let seed = 7;
    const word = () => words[(seed = (seed * 48271) % 2147483647) % words.length];
    const list = Array.from({ length: 300 }, (_, i) => candidate(`${word()} ${word()} ${i % 4 === 0 ? word() : ''}`, { id: `c${i}` }));
    const index = buildCandidateIndex(list);
    for (let n = 0; n < 200; n++) {
      const name = `${word()} ${word()} x${n}`;
      const threshold = n % 2 === 0 ? 0.2 : 0.5;
      const cleaned = cleanChannelName(name);
      const scores = list.map((c) => nameSimilarity(cleaned, cleanChannelName(c.display_name)));
      const top = Math.max(...scores);
      const expected = top >= threshold ? list[scores.indexOf(top)].id : null;
      const result = matchChannelToEpg(name, index, threshold);
      if (result.via === 'clean-exact' || result.ambiguous) continue;
      expect([name, result.match?.id ?? null]).toEqual([name, expected]);
    }
  });

  it('cleans candidates with the strip tags it is given', () => {
    const list = [candidate('Arena One Extra')];
    expect(matchChannelToEpg('Arena One', list, 0.9, ['extra']).match?.via).toBe('clean-exact');
    expect(matchChannelToEpg('Arena One', list, 0.9).match?.via).toBe('clean-scored');
  });
});

describe('ranking', () => {
  it('keeps scores of at least 0.4, best first, ties in list order', () => {
    const list = [candidate('Sport Plus News'), candidate('Cine 24'), candidate('Sport Plus'), candidate('Sport Plus Extra')];
    expect(rankCandidates('Sport Plus', list).map((c) => [c.display_name, c.score])).toEqual([
      ['Sport Plus', 1.2],
      ['Sport Plus News', 1.0],
      ['Sport Plus Extra', 1.0],
    ]);
    expect(rankCandidates('Sport Plus', list, 1)).toHaveLength(1);
    expect(bestCandidate('Sport Plus', list)?.display_name).toBe('Sport Plus');
    expect(bestCandidate('Weather', list)).toBeNull();
  });

  it('finds the same best match over prepared candidates, never the channel’s own entry', () => {
    const list = [candidate('Sport Plus News'), { ...candidate('Sport Plus'), stream_id: 'own' }, candidate('Sport Plus Extra')];
    const prepared = prepareFuzzyCandidates(list);
    expect(bestFuzzyMatch('Sport Plus', prepared)).toEqual(bestCandidate('Sport Plus', list));
    expect(bestFuzzyMatch('Sport Plus', prepared, 'own')).toMatchObject({ display_name: 'Sport Plus News', score: 1.0 });
    expect(bestFuzzyMatch('Weather', prepared)).toBeNull();
  });
});
