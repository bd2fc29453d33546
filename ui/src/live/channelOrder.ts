// The order rules of the Live TV channel lists, kept apart from the reads so
// each rule can be checked on plain rows.

export type ChannelSortMode = 'provider' | 'alphabetical' | 'number';

export interface ChannelRow {
  stream_id: string;
  source_id?: string | null;
  name?: string | null;
  alias?: string | null;
  category_ids?: unknown;
  enabled?: boolean | null;
  is_favorite?: boolean | null;
  fav_order?: number | null;
  display_order?: number | null;
  provider_order?: number | null;
  channel_num?: number | null;
  stream_icon?: string | null;
  epg_channel_id?: string | null;
  logo_background?: string;
  logo_padding?: string;
  applied_filter_words?: string[];
  [column: string]: unknown;
}

const present = (value: unknown): value is number => value !== null && value !== undefined;

/** The name a channel is sorted and shown by: its alias when set, else its name. */
export function displayName(channel: ChannelRow): string {
  return (channel.alias || channel.name || '').toString();
}

export const byDisplayName = (a: ChannelRow, b: ChannelRow) => displayName(a).localeCompare(displayName(b));

/**
 * Orders by one optional number: rows carrying it first, ascending; the rest
 * after them by `rest`. Array sort is stable, so equal values keep read order.
 */
function byOptional(key: (channel: ChannelRow) => unknown, rest: (a: ChannelRow, b: ChannelRow) => number) {
  return (a: ChannelRow, b: ChannelRow) => {
    const x = key(a);
    const y = key(b);
    if (present(x) && present(y)) return Number(x) - Number(y);
    if (present(x)) return -1;
    if (present(y)) return 1;
    return rest(a, b);
  };
}

const keepOrder = () => 0;

export const byFavoriteOrder = byOptional((c) => c.fav_order, byDisplayName);

const SORT_RULES: Record<ChannelSortMode, (a: ChannelRow, b: ChannelRow) => number> = {
  provider: byOptional((c) => c.provider_order, keepOrder),
  number: byOptional((c) => c.channel_num, byDisplayName),
  alphabetical: byDisplayName,
};

/**
 * The order of a list that has no explicit order of its own: a stored
 * `display_order` wins where any channel has one, the sort mode decides the rest.
 */
export function sortChannels<T extends ChannelRow>(channels: readonly T[], mode: ChannelSortMode): T[] {
  const rule = SORT_RULES[mode] ?? byDisplayName;
  const sorted = [...channels];
  if (sorted.some((c) => present(c.display_order))) sorted.sort(byOptional((c) => c.display_order, rule));
  else sorted.sort(rule);
  return sorted;
}

/** The user's stored order of a source's favourites first (ids without a channel skipped), the rest by the favourite rule. */
export function orderBySavedIds<T extends ChannelRow>(channels: readonly T[], savedIds: readonly string[]): T[] {
  const byId = new Map(channels.map((c) => [c.stream_id, c]));
  const first: T[] = [];
  const taken = new Set<string>();
  for (const id of savedIds) {
    const channel = byId.get(id);
    if (channel === undefined || taken.has(id)) continue;
    taken.add(id);
    first.push(channel);
  }
  const rest = channels.filter((c) => !taken.has(c.stream_id)).sort(byFavoriteOrder);
  return [...first, ...rest];
}

/** A channel is enabled unless its `enabled` says false in any stored form. */
export function isEnabled(channel: { enabled?: unknown }): boolean {
  const value = channel.enabled;
  return !(value === false || value === 0 || value === '0' || value === 'false');
}

/** Category ids as texts: an array's elements, a JSON array's elements, else none. */
export function parseCategoryIds(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(String);
  if (typeof value === 'string') {
    try {
      const parsed: unknown = JSON.parse(value);
      if (Array.isArray(parsed)) return parsed.map(String);
    } catch {
      return [];
    }
  }
  return [];
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export function stripFilterWords(text: string, words: readonly string[]): { text: string; matched: string[] } {
  let out = text;
  const matched: string[] = [];
  for (const raw of words) {
    const word = raw.trim();
    if (word === '') continue;
    const pattern = new RegExp(escapeRegExp(word), 'gi');
    if (pattern.test(out)) {
      matched.push(word);
      out = out.replace(pattern, '');
    }
  }
  return { text: out.trim(), matched };
}

export function applyFilterWords<T extends ChannelRow>(channel: T, words: readonly string[]): T {
  const matched: string[] = [];
  const out: T = { ...channel };
  if (channel.alias) {
    const stripped = stripFilterWords(channel.alias, words);
    out.alias = stripped.text;
    matched.push(...stripped.matched);
  }
  if (channel.name) {
    const stripped = stripFilterWords(channel.name, words);
    out.name = stripped.text;
    matched.push(...stripped.matched);
  }
  const distinct = [...new Set(matched)];
  if (distinct.length > 0) out.applied_filter_words = distinct;
  return out;
}

/** Applies, per channel, the filter words of every category it belongs to. */
export function applyCategoryFilterWords<T extends ChannelRow>(channels: readonly T[], wordsByCategory: ReadonlyMap<string, readonly string[]>): T[] {
  return channels.map((channel) => {
    const words = parseCategoryIds(channel.category_ids).flatMap((id) => wordsByCategory.get(id) ?? []);
    const kept = words.map((w) => w.trim()).filter((w) => w !== '');
    return kept.length === 0 ? channel : applyFilterWords(channel, kept);
  });
}
