// The Matches tab's tree: every channel with an EPG match, grouped by source
// and category, with the feed each is locked to, filtered by lock and by a
// search text, and flattened into the rows a virtual list draws.
import { GLOBAL_EPG_PREFIX } from '../feedPins';
import { listEpgOverrides, overrideChannelCategories, type OverrideListEntry } from '../overrides';

export type MappedChannel = OverrideListEntry;
export type FeedLock = 'none' | 'own' | 'elsewhere';
export type LockFilter = 'all' | 'locked' | 'elsewhere';

export const NO_GROUP = '__none__';

/** Whether a channel is free ("none"), locked to its own source's feed ("own") or to another one ("elsewhere"). */
export function feedLockStatus(channel: Pick<MappedChannel, 'feedRef' | 'sourceId'>): FeedLock {
  const ref = (channel.feedRef ?? '').trim();
  if (ref === '') return 'none';
  return ref.startsWith(GLOBAL_EPG_PREFIX) || ref !== channel.sourceId ? 'elsewhere' : 'own';
}

/** The channels with an EPG match. */
export async function listMappedChannels(): Promise<MappedChannel[]> {
  return (await listEpgOverrides()).filter((entry) => entry.epgChannelId !== null);
}

export { overrideChannelCategories as mappedChannelCategories };

interface Counts {
  count: number;
  locked: number;
  elsewhere: number;
  /** The channels below with a feed pin. */
  pinnedIds: string[];
}

export interface CategoryGroup extends Counts {
  key: string;
  label: string;
  channels: MappedChannel[];
}

export interface SourceGroup extends Counts {
  key: string;
  label: string;
  categories: CategoryGroup[];
}

export interface GroupOptions {
  categories: ReadonlyMap<string, readonly string[]>;
  filter: LockFilter;
  search: string;
  sourceLabel(sourceId: string): string;
  feedLabel(feedRef: string): string;
  noCategory: string;
  noSource: string;
}

function countsOf(channels: readonly MappedChannel[]): Counts {
  const counts: Counts = { count: channels.length, locked: 0, elsewhere: 0, pinnedIds: [] };
  for (const channel of channels) {
    const status = feedLockStatus(channel);
    if (status !== 'none') {
      counts.locked += 1;
      counts.pinnedIds.push(channel.streamId);
    }
    if (status === 'elsewhere') counts.elsewhere += 1;
  }
  return counts;
}

const byLabel = (a: { label: string }, b: { label: string }) => a.label.localeCompare(b.label);
const nameOf = (channel: MappedChannel) => channel.channelName || channel.epgChannelId || channel.streamId;

/** The records that pass the lock filter and the search, by source, then by each of their categories. */
export function groupMappedChannels(records: readonly MappedChannel[], options: GroupOptions): SourceGroup[] {
  const needle = options.search.trim().toLowerCase();
  const sources = new Map<string, { label: string; categories: Map<string, { label: string; channels: MappedChannel[] }>; channels: MappedChannel[] }>();
  for (const channel of records) {
    const status = feedLockStatus(channel);
    if (options.filter === 'locked' && status === 'none') continue;
    if (options.filter === 'elsewhere' && status !== 'elsewhere') continue;
    const categories = options.categories.get(channel.streamId) ?? [];
    const sourceLabel = channel.sourceId === '' ? options.noSource : options.sourceLabel(channel.sourceId);
    if (needle !== '') {
      const feed = channel.feedRef ? options.feedLabel(channel.feedRef) : '';
      const haystack = [channel.channelName, channel.epgChannelId ?? '', feed, sourceLabel, ...categories].join(' ').toLowerCase();
      if (!haystack.includes(needle)) continue;
    }
    const key = `source:${channel.sourceId === '' ? NO_GROUP : channel.sourceId}`;
    let source = sources.get(key);
    if (source === undefined) {
      source = { label: sourceLabel, categories: new Map(), channels: [] };
      sources.set(key, source);
    }
    source.channels.push(channel);
    for (const label of categories.length === 0 ? [null] : categories) {
      const categoryKey = `${key}|${label ?? NO_GROUP}`;
      const category = source.categories.get(categoryKey) ?? { label: label ?? options.noCategory, channels: [] };
      category.channels.push(channel);
      source.categories.set(categoryKey, category);
    }
  }
  return [...sources].map(([key, source]) => ({
    key,
    label: source.label,
    ...countsOf(source.channels),
    categories: [...source.categories]
      .map(([categoryKey, category]) => {
        const channels = [...category.channels].sort((a, b) => nameOf(a).localeCompare(nameOf(b)));
        return { key: categoryKey, label: category.label, channels, ...countsOf(channels) };
      })
      .sort(byLabel),
  })).sort(byLabel);
}

export type TreeRow =
  | { kind: 'source'; depth: 0; key: string; group: SourceGroup }
  | { kind: 'category'; depth: 1; key: string; group: CategoryGroup }
  | { kind: 'channel'; depth: 2; key: string; channel: MappedChannel };

/** The rows to draw: sources, the categories of expanded sources, the channels of expanded categories; a search opens everything. */
export function flattenMappedTree(groups: readonly SourceGroup[], expanded: ReadonlySet<string>, search: string): TreeRow[] {
  const all = search.trim() !== '';
  const rows: TreeRow[] = [];
  for (const source of groups) {
    rows.push({ kind: 'source', depth: 0, key: source.key, group: source });
    if (!all && !expanded.has(source.key)) continue;
    for (const category of source.categories) {
      rows.push({ kind: 'category', depth: 1, key: category.key, group: category });
      if (!all && !expanded.has(category.key)) continue;
      for (const channel of category.channels) rows.push({ kind: 'channel', depth: 2, key: `${category.key}|${channel.streamId}`, channel });
    }
  }
  return rows;
}

/** The keys of every source and category, for "Expand all". */
export function allGroupKeys(groups: readonly SourceGroup[]): string[] {
  return groups.flatMap((source) => [source.key, ...source.categories.map((category) => category.key)]);
}
