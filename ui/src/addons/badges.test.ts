// @vitest-environment node
// The stream badge engine: built-in and default rules on typical stream
// names, colours, imported sets and the stored list's repair.
import { describe, expect, it } from 'vitest';
import {
  activeBadgeRules,
  addBadgeSource,
  argbToRgba,
  badgeSetToRules,
  BadgeSetError,
  compileBadgePattern,
  formatFileSize,
  isLightColor,
  matchStreamBadges,
  parseBadgeSetJson,
  withDefaultBadgeSource,
  type BadgeFilter,
  type BadgeSource,
} from './badges';
import { DEFAULT_BADGE_SOURCE, DEFAULT_BADGE_SOURCE_URL } from './defaultBadgeSet';

const labels = (name: string, rules = [] as ReturnType<typeof badgeSetToRules>) => matchStreamBadges({ name }, rules).map((b) => b.label);

function filter(name: string, pattern: string, extra: Partial<BadgeFilter> = {}): BadgeFilter {
  return { id: name, groupId: '', name, pattern, imageURL: '', isEnabled: true, tagColor: '', tagStyle: '', textColor: '', borderColor: '', ...extra };
}

describe('built-in badges', () => {
  it.each([
    ['Movie.2160p.HDR10.DV.x265-GRP', ['4K', 'x264', 'x265', 'HDR']],
    ['Movie 2160p 4K', ['4K']],
    ['Film 1080p WEB Dolby Atmos 5.1 AAC', ['1080p', 'Atmos', '5.1', 'AAC']],
    ['New Release HDCAM 720p', ['720p', 'CAM']],
    ['Show S01E01 dolby vision DTS-HD 7.1', ['DV', 'DTS-HD', 'DTS', '7.1']],
  ])('%s gets %j', (name, expected) => {
    expect(labels(name)).toEqual(expected);
  });

  it('gives no badges to a blank stream', () => {
    expect(matchStreamBadges({ name: '  ', title: '' }, [])).toEqual([]);
  });
});

describe('the default set', () => {
  const rules = activeBadgeRules([DEFAULT_BADGE_SOURCE]);
  it('compiles all 24 filters', () => {
    expect(DEFAULT_BADGE_SOURCE.payload.filters).toHaveLength(24);
    expect(rules).toHaveLength(24);
  });

  it.each([
    ['Movie.2160p.HDR10.DV.x265.WEB-DL.DDP5.1.Atmos', ['4K', 'WEB-DL', 'DV', 'Atmos', '5.1']],
    ['Movie 1080p BluRay REMUX TrueHD Atmos 7.1', ['1080p', 'Remux', 'TrueHD', '7.1']],
    ['Movie 2160p UHD BluRay HDR10Plus DTS-HD MA 5.1', ['4K', 'BluRay', 'HDR10+', 'DTS-HD MA', '5.1']],
    ['Movie 2160p HDR10 DTS 5.1', ['4K', 'HDR10', 'DTS', '5.1']],
    ['Movie 720p WEBRip HDR AC3', ['720p', 'WEBRip', 'HDR', 'DD']],
  ])('%s gets %j', (name, expected) => {
    expect(labels(name, rules)).toEqual(expected);
  });

  it('draws its badges as the bundled pictures', () => {
    expect(matchStreamBadges({ name: 'x 1080p' }, rules)[0].imageUrl).toBe('/badges/r-1080.svg');
  });
});

describe('patterns', () => {
  it.each([
    ['(?i)remux', 'REMUX', true],
    ['remux', 'REMUX', false],
    ['(?is-x)a.b', 'A\nB', true],
    ['(?m)^b$', 'a\nb', true],
    // A flag group anywhere sets the flag for the whole pattern.
    ['x(?i)y', 'XY', true],
  ])('%s on %j matches: %s', (pattern, text, matches) => {
    expect(compileBadgePattern(pattern)?.test(text)).toBe(matches);
  });

  it('skips a pattern that does not compile and keeps drawing the others', () => {
    const rules = badgeSetToRules({ groups: [], filters: [filter('Bad', '(?i)([a-'), filter('Good', '(?i)good')] });
    expect(compileBadgePattern('(?i)([a-')).toBeNull();
    expect(labels('a good one', rules)).toEqual(['Good']);
  });

  it('tests a very long title on its first 512 characters only', () => {
    const rules = badgeSetToRules({ groups: [], filters: [filter('Start', '^start'), filter('End', 'end$'), filter('Slow', '^(?=.*a)(?=.*b)(?=.*c)(?=.*z)')] });
    const title = `start ${'abc '.repeat(25_000)}end`;
    expect(title.length).toBeGreaterThan(100_000);
    expect(labels(title, rules)).toEqual(['Start']);
  });

  it('draws one badge per label, or per picture when there is one', () => {
    const rules = badgeSetToRules({
      groups: [],
      filters: [
        filter('4K', '2160p'),
        filter('4K', 'uhd'),
        filter('A', 'x', { imageURL: 'https://img/x.png' }),
        filter('B', 'x', { imageURL: 'https://img/x.png' }),
      ],
    });
    expect(labels('uhd 2160p x', rules)).toEqual(['4K', 'A']);
  });
});

describe('colours and sizes', () => {
  it.each([
    ['#80FF0000', '#FF000080'],
    ['#8F00', '#F008'],
    ['#123456', '#123456'],
    ['red', 'red'],
  ])('%s becomes %s', (from, to) => {
    expect(argbToRgba(from)).toBe(to);
  });

  it.each([
    ['#FFF', true],
    ['#333333', false],
    ['#FFFFFF00', true],
    ['#12', false],
    ['white', false],
  ])('%s is light: %s', (colour, light) => {
    expect(isLightColor(colour)).toBe(light);
  });

  it.each([
    [0, undefined],
    [undefined, undefined],
    [1_073_741_824, '1 GB'],
    [1_610_612_736, '1.5 GB'],
    [524_288_000, '500 MB'],
    [1_073_741_823, '1024 MB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it('converts a filter colours and falls back where none is given', () => {
    const [withColours, plain] = badgeSetToRules({
      groups: [],
      filters: [filter('A', 'a', { tagColor: '#80FF0000', textColor: '#FF000000', borderColor: '#FFFFFFFF' }), filter('B', 'b')],
    });
    expect(withColours.badge).toEqual({ label: 'A', color: '#FF000080', textColor: '#000000FF', borderColor: '#FFFFFFFF' });
    expect(plain.badge).toEqual({ label: 'B', color: '#1A1A1A', textColor: '#fff', borderColor: 'transparent' });
  });
});

describe('imported sets', () => {
  const keyOf = (json: string) => {
    try {
      parseBadgeSetJson(json);
    } catch (error) {
      return error instanceof BadgeSetError ? error.key : String(error);
    }
    return 'parsed';
  };

  it.each([
    ['{not json', 'settings:strem.invalidBadgeJson'],
    ['{"groups": []}', 'settings:strem.missingBadgeFilters'],
    ['{"filters": [{"name": "A", "pattern": "  "}]}', 'settings:strem.noUsableBadgeFilters'],
    [JSON.stringify({ filters: [{ name: 'Long', pattern: 'a'.repeat(1001) }] }), 'settings:strem.noUsableBadgeFilters'],
    [JSON.stringify({ filters: [{ name: 'Fits', pattern: 'a'.repeat(1000) }] }), 'parsed'],
  ])('%s gives %s', (json, key) => {
    expect(keyOf(json)).toBe(key);
  });

  it('normalises filters and groups, and keeps only web and inline pictures', () => {
    const set = parseBadgeSetJson(
      JSON.stringify({
        filters: [
          { name: 'A', pattern: 'a', imageURL: 'javascript:alert(1)', isEnabled: false },
          { id: 7, name: 'B', pattern: 'b', imageURL: 'data:image/png;base64,AA' },
          { name: 'C', pattern: 'c', imageURL: 'file:///etc/passwd' },
          { name: 'Long', pattern: 'x'.repeat(1001) },
        ],
        groups: [{ name: 'G', isExpanded: false }, { id: 'g', color: '#fff' }],
      }),
    );
    expect(set.filters.map((f) => [f.id, f.imageURL, f.isEnabled])).toEqual([
      ['f0', '', false],
      ['7', 'data:image/png;base64,AA', true],
      ['f2', '', true],
    ]);
    expect(set.groups).toEqual([
      { id: 'g0', name: 'G', color: '', isExpanded: false },
      { id: 'g', name: '', color: '#fff', isExpanded: true },
    ]);
  });
});

describe('stored sources', () => {
  const imported: BadgeSource = { url: 'https://badges.test/set.json', name: 'set.json', payload: { filters: [], groups: [] }, isActive: true };

  it('starts with the default source alone', () => {
    expect(withDefaultBadgeSource([])).toEqual([DEFAULT_BADGE_SOURCE]);
    expect(withDefaultBadgeSource(undefined)).toEqual([DEFAULT_BADGE_SOURCE]);
  });

  it('puts a removed default source back first', () => {
    expect(withDefaultBadgeSource([imported]).map((s) => s.url)).toEqual([DEFAULT_BADGE_SOURCE_URL, imported.url]);
  });

  it('keeps a stored default where it is and as active as it was, with the current filters', () => {
    const stale: BadgeSource = { url: DEFAULT_BADGE_SOURCE_URL, name: 'Old', payload: { filters: [], groups: [] }, isActive: false };
    const [first, second] = withDefaultBadgeSource([imported, stale]);
    expect(first).toBe(imported);
    expect(second).toEqual({ ...stale, name: 'Default', isDefault: true, payload: DEFAULT_BADGE_SOURCE.payload });
  });

  it('keeps one source for the same URL imported twice, at the end', () => {
    const other: BadgeSource = { ...imported, url: 'https://other.test/b.json' };
    const again: BadgeSource = { ...imported, url: 'HTTPS://BADGES.TEST/SET.JSON', name: 'again' };
    expect(addBadgeSource([imported, other], again).map((s) => s.name)).toEqual(['set.json', 'again']);
  });
});
