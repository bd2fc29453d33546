// The interface's view of which channels a feed may fill. A channel can be
// pinned to one feed (a source id, or "global_epg_" + a global link id); a
// pin naming a feed that no longer exists is ignored, so the channel is
// filled by the normal waterfall again. Every read here fails soft.
import { db } from '../data/database';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { ChannelMapping } from './nativeEpg';
import { epgLog } from './syncLog';

export const GLOBAL_EPG_PREFIX = 'global_epg_';

export interface ServablePins {
  /** stream_id → pin, for pins naming a feed that exists. */
  pins: Map<string, string>;
  /** Feeds named by pins that no longer exist, first seen first. */
  unservableFeeds: string[];
  /** Channels whose pin is ignored for that reason. */
  unpinnedStreamIds: string[];
}

export interface EpgChannel {
  stream_id: string;
  name?: string | null;
  alias?: string | null;
  epg_channel_id?: string | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));

/** stream_id → overridden EPG id, for overrides with a value. */
export async function loadEpgIdOverrides(): Promise<Map<string, string>> {
  try {
    const rows = await db.epgChannelOverrides.toArray();
    const map = new Map<string, string>();
    for (const row of rows) {
      const id = text(row.epg_channel_id);
      if (id !== '') map.set(text(row.stream_id), id);
    }
    return map;
  } catch {
    return new Map();
  }
}

/** stream_id → pin as stored, for every non-blank pin. */
export async function loadFeedPins(): Promise<Map<string, string>> {
  try {
    const rows = await db.query<{ stream_id: unknown; epg_source_id: unknown }>(
      "SELECT stream_id AS stream_id, epg_source_id AS epg_source_id FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL AND TRIM(epg_source_id) != ''",
    );
    const map = new Map<string, string>();
    for (const row of rows) if (text(row.epg_source_id) !== '') map.set(text(row.stream_id), text(row.epg_source_id));
    return map;
  } catch {
    return new Map();
  }
}

/** Whether a feed reference names a global link rather than a playlist. */
export function isGlobalEpgSourceId(id: string): boolean {
  return id.startsWith(GLOBAL_EPG_PREFIX);
}

export interface KnownFeeds {
  sourceIds: ReadonlySet<string>;
  linkIds: ReadonlySet<string>;
}

/** Whether the pin names a feed that exists: a known link, else a known playlist. */
export function isServableEpgPin(pin: string, known: KnownFeeds): boolean {
  const feed = pin.trim();
  if (feed === '') return false;
  if (isGlobalEpgSourceId(feed)) return known.linkIds.has(feed.slice(GLOBAL_EPG_PREFIX.length));
  return known.sourceIds.has(feed);
}

/** The pins (stream_id → pin) whose feed exists; the others as unservable feeds and unpinned channels. */
export function splitServablePins(pins: ReadonlyMap<string, string>, known: KnownFeeds): ServablePins {
  const servable = new Map<string, string>();
  const unservableFeeds: string[] = [];
  const unpinnedStreamIds: string[] = [];
  for (const [streamId, pin] of pins) {
    if (isServableEpgPin(pin, known)) {
      servable.set(streamId, pin);
      continue;
    }
    unpinnedStreamIds.push(streamId);
    const feed = pin.trim();
    if (!unservableFeeds.includes(feed)) unservableFeeds.push(feed);
  }
  return { pins: servable, unservableFeeds, unpinnedStreamIds };
}

let lastUnservableKey = '';

/** The pins whose feed still exists; the others as unservable feeds and unpinned channels. */
export async function loadServableFeedPins(): Promise<ServablePins> {
  const stored = await loadFeedPins();
  if (stored.size === 0) return { pins: stored, unservableFeeds: [], unpinnedStreamIds: [] };
  let sourceIds: Set<string>;
  try {
    const answer = await window.storage?.getSources();
    if (!Array.isArray(answer?.data)) return { pins: stored, unservableFeeds: [], unpinnedStreamIds: [] };
    sourceIds = new Set(answer.data.map((source) => text((source as { id?: unknown })?.id)).filter((id) => id !== ''));
  } catch {
    return { pins: stored, unservableFeeds: [], unpinnedStreamIds: [] };
  }
  const links = useSettingsStore.getState().globalEpgLinks as { id?: unknown }[] | undefined;
  const linkIds = new Set((Array.isArray(links) ? links : []).map((link) => text(link?.id)).filter((id) => id !== ''));
  const split = splitServablePins(stored, { sourceIds, linkIds });
  const { unservableFeeds, unpinnedStreamIds } = split;
  if (unpinnedStreamIds.length > 0) {
    const key = `${unpinnedStreamIds.length}|${unservableFeeds.join(',')}`;
    if (key !== lastUnservableKey) {
      lastUnservableKey = key;
      epgLog(
        `${unpinnedStreamIds.length} channel(s) left unlocked: their feed(s) ${unservableFeeds.join(', ')} no longer exist, so the pin is ignored and the normal waterfall fills them`,
      );
    }
  }
  return split;
}

/** stream_id → trimmed alias, for channels set to be matched by their alias. */
export async function loadAliasNames(): Promise<Map<string, string>> {
  try {
    const rows = await db.query<{ stream_id: unknown; alias: unknown }>(
      "SELECT c.stream_id AS stream_id, c.alias AS alias FROM channels c JOIN epg_channel_overrides o ON o.stream_id = c.stream_id WHERE o.match_by_alias IS NOT NULL AND o.match_by_alias != 0 AND c.alias IS NOT NULL AND TRIM(c.alias) != ''",
    );
    return new Map(rows.map((row) => [text(row.stream_id), text(row.alias).trim()]));
  } catch {
    return new Map();
  }
}

/** Channels of the source that have a programme ending now or later. */
export async function loadFilledStreamIds(sourceId: string, now = new Date()): Promise<Set<string>> {
  try {
    const rows = await db.query<{ stream_id: unknown }>('SELECT DISTINCT stream_id FROM programs WHERE source_id = ? AND "end" >= ?', [
      sourceId,
      now.toISOString(),
    ]);
    return new Set(rows.map((row) => text(row.stream_id)));
  } catch {
    return new Set();
  }
}

/** The name a channel is matched by: its alias when asked and set, else its name (both trimmed). */
export function matchNameForChannel(name: string | null | undefined, alias: string | null | undefined, byAlias: boolean): string {
  if (byAlias && typeof alias === 'string' && alias.trim() !== '') return alias.trim();
  return typeof name === 'string' ? name.trim() : '';
}

/** The channels a feed may fill: unpinned, or pinned to exactly this feed. */
export function channelsServedByFeed<C extends { stream_id: string }>(channels: readonly C[], pins: ReadonlyMap<string, string>, feed: string): C[] {
  return channels.filter((channel) => {
    const pin = pins.get(channel.stream_id);
    return pin === undefined || pin === feed;
  });
}

export interface FeedMappings {
  mappings: ChannelMapping[];
  /** Channels the feed may fill. */
  served: EpgChannel[];
  /** Channels with an override or their own EPG id. */
  withEpgId: number;
  /** Channels left out because they are pinned to another feed. */
  excluded: number;
}

export interface MappingInputs {
  overrides: ReadonlyMap<string, string>;
  aliases: ReadonlyMap<string, string>;
  pins: ReadonlyMap<string, string>;
}

/**
 * The mappings a source's own pass sends: the channels its feed may fill,
 * each matched by its overridden EPG id, else its own, else its name (alias
 * when the user asked for it).
 */
export function mappingsForFeed(channels: readonly EpgChannel[], feed: string, inputs: MappingInputs): FeedMappings {
  const served = channelsServedByFeed(channels, inputs.pins, feed);
  const mappings: ChannelMapping[] = [];
  let withEpgId = 0;
  for (const channel of served) {
    const override = inputs.overrides.get(channel.stream_id) ?? '';
    const own = text(channel.epg_channel_id);
    if (override !== '' || own !== '') withEpgId += 1;
    const name = matchNameForChannel(channel.name, inputs.aliases.get(channel.stream_id), true);
    const id = override || own || name;
    if (id === '') continue;
    mappings.push({ epg_channel_id: id, stream_id: channel.stream_id, channel_name: name });
  }
  return { mappings, served, withEpgId, excluded: channels.length - served.length };
}

/** Reads overrides, servable pins and aliases, then builds the mappings of `channels` for `feed`. */
export async function loadMappingsForFeed(channels: readonly EpgChannel[], feed: string): Promise<FeedMappings & { servable: ServablePins }> {
  const [overrides, servable, aliases] = await Promise.all([loadEpgIdOverrides(), loadServableFeedPins(), loadAliasNames()]);
  return { ...mappingsForFeed(channels, feed, { overrides, aliases, pins: servable.pins }), servable };
}
