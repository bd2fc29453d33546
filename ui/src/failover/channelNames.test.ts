import { describe, expect, it } from 'vitest';
import { parseChannelName, scoreChannelPair } from './channelNames';

const parse = (name: string, strip = true) => parseChannelName(name, name, strip);

describe('parseChannelName', () => {
  it.each([
    ['US | ESPN HD', { country: 'US', feed: 'neutral', quality: 'hd', cleanName: 'espn', callsign: null }],
    ['[US] ESPN FHD', { country: 'US', feed: 'neutral', quality: 'fhd', cleanName: 'espn' }],
    ['(USA) CNN East', { country: 'US', feed: 'east', quality: 'sd', cleanName: 'cnn' }],
    ['★ LATINO: Univision 4K', { country: 'LATIN', quality: '4k', cleanName: 'univision' }],
    ['UK: BBC One ᴴᴰ', { country: 'UK', quality: 'hd', cleanName: 'bbc one' }],
    ['HBO (W)', { feed: 'west', cleanName: 'hbo' }],
    ['WABC (New York)', { callsign: 'WABC', cleanName: 'wabc', country: null }],
    ['ABC 7 (WABC)', { callsign: 'WABC', cleanName: 'abc 7 wabc' }],
    ['Kids Zone', { callsign: null, cleanName: 'kids zone' }],
    ['ESPN 1080p RAW', { quality: 'fhd', cleanName: 'espn' }],
    ['4K', { cleanName: '', tokens: [] }],
    ['E', { cleanName: 'e' }],
    ['Sky/Sports • Main-Event', { cleanName: 'sky sports main event', tokens: ['sky', 'sports', 'main', 'event'] }],
  ])('%s', (name, expected) => {
    expect(parse(name)).toMatchObject(expected);
  });

  it('records the country but keeps the prefix when stripping is off', () => {
    expect(parse('US | ESPN HD', false)).toMatchObject({ country: 'US', cleanName: 'us espn' });
  });
});

describe('scoreChannelPair', () => {
  it.each([
    ['US | ESPN HD', '[US] ESPN FHD', { score: 0.96, reason: 'Quality Variant (HD / FHD)' }],
    ['WABC (New York)', 'ABC 7 (WABC)', { score: 0.98, reason: 'Same Callsign (WABC)' }],
    ['WABC', 'KABC', null],
    ['Fox East', 'Fox West', null],
    ['Fox', 'Fox East', { score: 0.98, reason: 'Exact Match across Sources' }],
    ['UK: BBC One', 'US: BBC One', null],
    ['BBC One', 'UK: BBC One', { score: 0.98, reason: 'Exact Match across Sources' }],
    ['Sky Sports Main Event', 'Sky Sports Main Event Extra', { score: 0.88, reason: 'High Name Similarity' }],
    ['Sky Sports Main Event', 'Sky Sports Main', { score: 0.76, reason: 'Partial Name Match' }],
    ['Sky Sports', 'Sky News', null],
    ['4K', '4K', null],
  ])('%s / %s', (a, b, expected) => {
    expect(scoreChannelPair(parse(a), parse(b))).toEqual(expected);
  });
});
