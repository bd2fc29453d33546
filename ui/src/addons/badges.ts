// The stream badge engine: rules from badge sets (imported or built in) turned
// into the quality badges drawn under a stream's title.
import { DEFAULT_BADGE_SOURCE, DEFAULT_BADGE_SOURCE_URL } from './defaultBadgeSet';

export interface BadgeFilter {
  id: string;
  groupId: string;
  name: string;
  pattern: string;
  imageURL: string;
  isEnabled: boolean;
  tagColor: string;
  tagStyle: string;
  textColor: string;
  borderColor: string;
  [field: string]: unknown;
}

export interface BadgeGroup {
  id: string;
  name: string;
  color: string;
  isExpanded: boolean;
  [field: string]: unknown;
}

export interface BadgeSet {
  filters: BadgeFilter[];
  groups: BadgeGroup[];
}

export interface BadgeSource {
  url: string;
  name: string;
  payload: BadgeSet;
  isActive: boolean;
  isDefault?: boolean;
}

export interface StreamBadge {
  label: string;
  color: string;
  textColor?: string;
  imageUrl?: string;
  borderColor?: string;
}

export interface BadgeRule {
  pattern: RegExp;
  badge: StreamBadge;
}

// A stream text is tested on its first 512 characters only: names that
// matter fit well within it, and a pattern full of look-aheads over a very
// long title would otherwise hold up drawing the list.
export const BADGE_TEXT_LIMIT = 512;
// Longer patterns are refused when a set is imported.
export const BADGE_PATTERN_LIMIT = 1000;

const FLAG_GROUP = /\(\?([imsxUJ]+)(?:-[imsxUJ]*)?\)/g;
const compiled = new Map<string, RegExp | null>();

/** The pattern with its inline flag groups turned into flags; null when it does not compile. */
export function compileBadgePattern(text: string): RegExp | null {
  if (compiled.has(text)) return compiled.get(text) ?? null;
  const flags = new Set<string>();
  const body = text.replace(FLAG_GROUP, (_group, on: string) => {
    for (const letter of on) if ('ims'.includes(letter)) flags.add(letter);
    return '';
  });
  let pattern: RegExp | null = null;
  try {
    pattern = new RegExp(body, [...flags].join(''));
  } catch {
    pattern = null;
  }
  compiled.set(text, pattern);
  return pattern;
}

export function argbToRgba(value: string): string {
  if (!value.startsWith('#')) return value;
  const hex = value.slice(1);
  if (/^[0-9a-f]{8}$/i.test(hex)) return `#${hex.slice(2)}${hex.slice(0, 2)}`;
  if (/^[0-9a-f]{4}$/i.test(hex)) return `#${hex.slice(1)}${hex.slice(0, 1)}`;
  return value;
}

export function isLightColor(value: string): boolean {
  let hex = value.replace('#', '');
  if (!/^[0-9a-f]+$/i.test(hex) || ![3, 6, 8].includes(hex.length)) return false;
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return (299 * r + 587 * g + 114 * b) / 1000 > 180;
}

function converted(value: string, fallback: string): string {
  return value ? argbToRgba(value) : fallback;
}

export function badgeSetToRules(set: BadgeSet): BadgeRule[] {
  const rules: BadgeRule[] = [];
  for (const filter of set.filters) {
    if (filter.isEnabled !== true || !filter.name?.trim() || !filter.pattern?.trim()) continue;
    if (filter.pattern.length > BADGE_PATTERN_LIMIT) continue;
    const pattern = compileBadgePattern(filter.pattern);
    if (!pattern) continue;
    const badge: StreamBadge = {
      label: filter.name,
      color: converted(filter.tagColor, '#1A1A1A'),
      textColor: converted(filter.textColor, '#fff'),
      borderColor: converted(filter.borderColor, 'transparent'),
    };
    if (filter.imageURL) badge.imageUrl = filter.imageURL;
    rules.push({ pattern, badge });
  }
  return rules;
}

export function activeBadgeRules(sources: BadgeSource[]): BadgeRule[] {
  return sources.filter((source) => source.isActive).flatMap((source) => badgeSetToRules(source.payload));
}

const BUILTIN: [RegExp, string, string][] = [
  [/\b8K\b/i, '8K', '#8b5cf6'],
  [/\b4K\b/i, '4K', '#ef4444'],
  [/\b2160[pP]\b/, '4K', '#ef4444'],
  [/\b1080[pP]\b/, '1080p', '#f59e0b'],
  [/\b720[pP]\b/, '720p', '#3b82f6'],
  [/\b480[pP]\b/, '480p', '#6b7280'],
  [/\b360[pP]\b/, '360p', '#6b7280'],
  [/\bx26[45]\b/i, 'x264', '#10b981'],
  [/\bx265\b/i, 'x265', '#10b981'],
  [/\bhevc\b/i, 'HEVC', '#10b981'],
  [/\bav1\b/i, 'AV1', '#10b981'],
  [/\bvp9\b/i, 'VP9', '#10b981'],
  [/\bdivx\b/i, 'DivX', '#10b981'],
  [/\bdolby[\s-]?vision\b/i, 'DV', '#a855f7'],
  [/\bhdr10?\+?\b/i, 'HDR', '#a855f7'],
  [/\bhlg\b/i, 'HLG', '#a855f7'],
  [/\bdolby[\s-]?atmos\b/i, 'Atmos', '#ec4899'],
  [/\bdts[\s-]?hd\b/i, 'DTS-HD', '#ec4899'],
  [/\bdts\b/i, 'DTS', '#ec4899'],
  [/\b5\.1\b/, '5.1', '#ec4899'],
  [/\b7\.1\b/, '7.1', '#ec4899'],
  [/\baac\b/i, 'AAC', '#ec4899'],
  [/\bflac\b/i, 'FLAC', '#ec4899'],
  [/\b(?:CAM|TS|HDTS|HDCAM|TELESYNC)\b/i, 'CAM', '#dc2626'],
];

export const BUILTIN_STREAM_BADGES: BadgeRule[] = BUILTIN.map(([pattern, label, color]) => ({ pattern, badge: { label, color } }));

export interface BadgeStreamText {
  name?: unknown;
  title?: unknown;
  description?: unknown;
}

export function matchStreamBadges(stream: BadgeStreamText, rules: BadgeRule[]): StreamBadge[] {
  const text = [stream.name, stream.title, stream.description]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ')
    .slice(0, BADGE_TEXT_LIMIT);
  if (text.trim() === '') return [];
  const seen = new Set<string>();
  const badges: StreamBadge[] = [];
  for (const rule of rules.length > 0 ? rules : BUILTIN_STREAM_BADGES) {
    if (!rule.pattern.test(text)) continue;
    const key = rule.badge.imageUrl ?? rule.badge.label;
    if (seen.has(key)) continue;
    seen.add(key);
    badges.push(rule.badge);
  }
  return badges;
}

/** A badge-set failure whose text is a key of the settings texts. */
export class BadgeSetError extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parseBadgeSetJson(json: string): BadgeSet {
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    throw new BadgeSetError('settings:strem.invalidBadgeJson');
  }
  const rawFilters = isObject(parsed) ? parsed.filters : undefined;
  if (!Array.isArray(rawFilters)) throw new BadgeSetError('settings:strem.missingBadgeFilters');
  const filters = rawFilters
    .map((raw, n): BadgeFilter => {
      const entry = isObject(raw) ? raw : {};
      return {
        ...entry,
        id: entry.id !== undefined && entry.id !== null ? String(entry.id) : `f${n}`,
        groupId: text(entry.groupId),
        name: text(entry.name),
        pattern: text(entry.pattern),
        imageURL: safeImageUrl(text(entry.imageURL)),
        tagColor: text(entry.tagColor),
        tagStyle: text(entry.tagStyle),
        textColor: text(entry.textColor),
        borderColor: text(entry.borderColor),
        isEnabled: entry.isEnabled !== false,
      };
    })
    // A pattern this long is not a badge rule; it could only slow every list down.
    .filter((filter) => filter.pattern.length <= BADGE_PATTERN_LIMIT);
  if (!filters.some((filter) => filter.name.trim() !== '' && filter.pattern.trim() !== '')) {
    throw new BadgeSetError('settings:strem.noUsableBadgeFilters');
  }
  const rawGroups = isObject(parsed) ? parsed.groups : undefined;
  const groups = Array.isArray(rawGroups)
    ? rawGroups.map((raw, n): BadgeGroup => {
        const entry = isObject(raw) ? raw : {};
        return {
          id: entry.id !== undefined && entry.id !== null ? String(entry.id) : `g${n}`,
          name: text(entry.name),
          color: text(entry.color),
          isExpanded: entry.isExpanded !== false,
        };
      })
    : [];
  return { filters, groups };
}

// Imported pictures are drawn by the page: only web addresses and inline
// images, never local files or scripts.
function safeImageUrl(url: string): string {
  return /^(?:https?:\/\/|data:image\/)/i.test(url) ? url : '';
}

export function withDefaultBadgeSource(stored: BadgeSource[] | null | undefined): BadgeSource[] {
  if (!Array.isArray(stored) || stored.length === 0) return [{ ...DEFAULT_BADGE_SOURCE }];
  const isDefault = (source: BadgeSource) => source.isDefault === true || source.url === DEFAULT_BADGE_SOURCE_URL;
  if (stored.some(isDefault)) {
    return stored.map((source) =>
      isDefault(source) ? { ...source, name: 'Default', isDefault: true, payload: DEFAULT_BADGE_SOURCE.payload } : source,
    );
  }
  return [{ ...DEFAULT_BADGE_SOURCE }, ...stored];
}

/** The stored list with a new source appended, replacing any of the same URL (letter case ignored). */
export function addBadgeSource(sources: BadgeSource[], source: BadgeSource): BadgeSource[] {
  const url = source.url.toLowerCase();
  return [...sources.filter((entry) => entry.url.toLowerCase() !== url), source];
}

export function formatFileSize(bytes: number | null | undefined): string | undefined {
  if (!bytes) return undefined;
  const gib = 1024 ** 3;
  if (bytes >= gib) return `${Math.round((bytes / gib) * 10) / 10} GB`;
  return `${Math.round(bytes / 1_048_576)} MB`;
}
