// Badges are matched for every stream of a picker list as it fills. A list of
// 500 streams over the default set and a 24-rule imported set (48 patterns)
// should cost under 50 ms; one pattern of the look-ahead kind that backtracks
// badly, over a 100 kB title, under 50 ms too (the text tested is cut to its
// first 512 characters).
import { bench, describe } from 'vitest';
import { activeBadgeRules, badgeSetToRules, matchStreamBadges, type BadgeFilter, type BadgeSource } from '../../ui/src/addons/badges';
import { DEFAULT_BADGE_SOURCE } from '../../ui/src/addons/defaultBadgeSet';

const NAMES = [
  'Movie.2023.2160p.UHD.BluRay.REMUX.HDR10.DV.TrueHD.Atmos.7.1-GRP',
  'Movie 2023 1080p WEB-DL DDP5.1 H.264-GRP',
  'Movie.2023.720p.WEBRip.x265.AAC.2.0',
  'Movie 2023 HDCAM 480p',
];

const imported: BadgeSource = {
  url: 'https://badges.test/imported.json',
  name: 'imported',
  isActive: true,
  payload: {
    groups: [],
    filters: DEFAULT_BADGE_SOURCE.payload.filters.map((filter): BadgeFilter => ({ ...filter, id: `x-${filter.id}`, imageURL: '' })),
  },
};

describe('stream badges', () => {
  const rules = activeBadgeRules([DEFAULT_BADGE_SOURCE, imported]);
  const streams = Array.from({ length: 500 }, (_, i) => ({
    name: `Addon ${i % 7}`,
    title: `${NAMES[i % NAMES.length]} ${i}`,
    description: `💾 ${(i % 40) + 1}.${i % 10} GB 👤 ${i}`,
  }));

  bench(`500 streams x ${rules.length} patterns`, () => {
    for (const stream of streams) matchStreamBadges(stream, rules);
  });

  const slow: BadgeFilter = {
    id: 'slow',
    groupId: '',
    name: 'Slow',
    // Unanchored: every start position scans the rest of the text again.
    pattern: '(?=.*a)(?=.*b)(?=.*c)(?=.*z)',
    imageURL: '',
    isEnabled: true,
    tagColor: '',
    tagStyle: '',
    textColor: '',
    borderColor: '',
  };
  const slowRules = badgeSetToRules({ groups: [], filters: [slow] });
  const title = 'abc '.repeat(25_000);

  bench('one backtracking pattern over a 100 kB title', () => {
    matchStreamBadges({ title }, slowRules);
  });
});
