// The badge set every installation starts with. It is compiled in and its
// pictures are bundled with the page, so nothing is fetched for it.
import type { BadgeFilter, BadgeSet, BadgeSource } from './badges';

export const DEFAULT_BADGE_SOURCE_URL = 'zelmo:badges/default.json';

const GROUPS: [string, string][] = [
  ['gq', 'Quality'],
  ['gv', 'Visual'],
  ['gr', 'Resolution'],
  ['ga', 'Audio'],
  ['gc', 'Channels'],
];

const FILTERS: [string, string, string, string][] = [
  ['r-4k', 'gr', '4K', String.raw`(?i)^(?=.*(?:2160[pi]?|4k|uhd))(?!.*(?:1080[pi]?|720[pi]?))`],
  ['r-1080', 'gr', '1080p', String.raw`(?i)\b1080[pi]?\b`],
  ['r-720', 'gr', '720p', String.raw`(?i)\b720[pi]?\b`],
  ['q-r', 'gq', 'Remux', String.raw`(?i)\bremux\b`],
  ['q-b', 'gq', 'BluRay', String.raw`(?i)^(?=.*(?:bluray|blu-ray))(?!.*remux)`],
  ['q-w', 'gq', 'WEB-DL', String.raw`(?i)\bweb[-_. ]?dl\b`],
  ['q-wr', 'gq', 'WEBRip', String.raw`(?i)\bweb[-_. ]?rip\b`],
  ['v-seadex', 'gq', 'SeaDex', String.raw`(?i)\b(?:seadex|best[\s._-]?release|alt[\s._-]?(?:best[\s._-]?)?release)\b|ᴀʟᴛ ʀᴇʟᴇᴀsᴇ|ʙᴇsᴛ ʀᴇʟᴇᴀsᴇ`],
  ['v-imax', 'gv', 'IMAX', String.raw`(?i)^(?=.*\bIMAX\b)(?!.*enhanced)`],
  ['a-dv', 'gv', 'DV', String.raw`(?i)\b(?:dv|dovi|dolby[\s._-]?vision)\b`],
  ['v-hdr10p', 'gv', 'HDR10+', String.raw`(?i)^(?!.*\b(?:dv|dovi|dolby[\s._-]?vision)\b)(?=.*hdr[\s._-]?10[\s._-]?(?:\\+|plus|p))`],
  ['v-hdr10', 'gv', 'HDR10', String.raw`(?i)^(?!.*\b(?:dv|dovi|dolby[\s._-]?vision)\b)(?=.*hdr[\s._-]?10)(?!.*hdr[\s._-]?10[\s._-]?(?:\\+|plus|p))`],
  ['v-hdr', 'gv', 'HDR', String.raw`(?i)^(?!.*\b(?:dv|dovi|dolby[\s._-]?vision)\b)(?=.*\bHDR\b)(?!.*hdr[\s._-]?10)`],
  ['a-th', 'ga', 'TrueHD', String.raw`(?i)(?:\btrue[ ._-]?hd\b|^(?=.*\batmos\b)(?=.*\bremux\b)(?!.*\b(?:true[ ._-]?hd|ddp|dd\+|e-?ac3|eac3)\b).+$)`],
  ['a-at', 'ga', 'Atmos', String.raw`(?i)^(?!.*\btrue[ _\.\-]?hd\b).*\batmos\b.*$`],
  ['a-dtsx', 'ga', 'DTS:X', String.raw`(?i)\bdts[-_.: ]?x\b`],
  ['a-dtsma', 'ga', 'DTS-HD MA', String.raw`(?i)^(?=.*\bdts[-_. ]?(?:hd[-_. ]?)?ma\b)(?!.*\bdts[-_.: ]?x\b)`],
  ['a-dtshd', 'ga', 'DTS-HD', String.raw`(?i)^(?=.*\bdts[-_. ]?hd\b)(?!.*\bdts[-_. ]?(?:hd[-_. ]?)?ma\b)(?!.*\bdts[-_.: ]?x\b)`],
  ['a-dts', 'ga', 'DTS', String.raw`(?i)^(?=.*\bDTS\b)(?!.*\bdts[-_. ]?(?:hd|ma|xll|x)\b)`],
  ['a-dp', 'ga', 'DD+', String.raw`(?i)^(?=.*(?:\bddp|\bdd\+|\beac-?3|\be-?ac-?3))(?!.*\batmos\b)(?!.*\btrue[\s._-]?hd\b)(?!.*\b(?:dv|dovi|dolby[\s._-]?vision)\b)`],
  ['a-dd', 'ga', 'DD', String.raw`(?i)^(?=.*\b(?:dd[25][. ][01]|dd[^p+a-z]\b|\bac-?3)\b)(?!.*(?:\bddp|\bdd\+|\beac-?3|\be-?ac-?3))(?!.*\btrue[\s._-]?hd\b)(?!.*\batmos\b)(?!.*\b(?:dv|dovi|dolby[\s._-]?vision)\b)`],
  ['ch-71', 'gc', '7.1', String.raw`[^0-9][7-8][. ][01](?![0-9])`],
  ['ch-61', 'gc', '6.1', String.raw`(?i)(?=.*[^0-9]6[ .][0-1]\b)(?!.*[^0-9][7-8][ .][0-1]\b)(?!.*[^0-9]5[ .][0-1]\b)(?!.*(?<!repac)[^0-9][1-4][ .][0-1]\b|\\b(Stereo|Mono)\\b)`],
  ['ch-51', 'gc', '5.1', String.raw`^(?=.*[^0-9]5[. ][01](?![0-9]))(?!.*[^0-9][7-8][. ][01](?![0-9]))`],
];

/** The bundled picture of a default badge (served from the page's own files). */
export function defaultBadgeImage(id: string): string {
  return `/badges/${id}.svg`;
}

const PAYLOAD: BadgeSet = {
  groups: GROUPS.map(([id, name]) => ({ id, name, color: '#FFFFFF', borderColor: '#FFFFFF', isExpanded: true })),
  filters: FILTERS.map(
    ([id, groupId, name, pattern]): BadgeFilter => ({
      id,
      groupId,
      name,
      pattern,
      imageURL: defaultBadgeImage(id),
      isEnabled: true,
      tagColor: '#FFFFFF',
      tagStyle: 'filled',
      textColor: '#000000',
      borderColor: '#FFFFFF',
      type: 'filter',
    }),
  ),
};

export const DEFAULT_BADGE_SOURCE: BadgeSource = {
  url: DEFAULT_BADGE_SOURCE_URL,
  name: 'Default',
  payload: PAYLOAD,
  isActive: true,
  isDefault: true,
};
