// The live hooks of the channel list: re-read shortly after the tables a list
// depends on change, and whenever its key, sort mode or the enabled sources do.
import { useContext } from 'react';
import { useAnsweredQuery } from '../data/useAnsweredQuery';
import { useDbQuery } from '../data/useDbQuery';
import { enabledSourceIds } from './channelLibrary';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { SourcesVersionContext } from '../common/SourcesVersionContext';
import {
  ALL_OF_PLAYLIST_PREFIX,
  ALL_OF_SOURCE_PREFIX,
  FAVORITES_KEY,
  FAVORITES_OF_SOURCE_PREFIX,
  INDIVIDUAL_PREFIX,
  PLAYLIST_LINK_PREFIX,
  RECENT_KEY,
  loadChannelList,
} from './channelLists';
import type { ChannelRow, ChannelSortMode } from './channelOrder';

const CHANNEL_LIST_CACHE_MS = 15_000;

/** The ids of the enabled sources, or null until they are known. */
export function useEnabledSourceIds(): Set<string> | null {
  const { version } = useContext(SourcesVersionContext);
  // Kept between showings and read again behind, so a list shown again need not wait for it.
  return useDbQuery(() => enabledSourceIds(), [version], undefined, CHANNEL_LIST_CACHE_MS, 'sourcesMeta', true) ?? null;
}

/** The tables a list of the given key is read from. */
export function channelListTables(key: string, preferEpgLogos: boolean): string[] {
  const tables = ['channels', 'epg_channel_overrides'];
  if (key === RECENT_KEY || key === FAVORITES_KEY || key.startsWith(FAVORITES_OF_SOURCE_PREFIX)) tables.push('categories');
  else if (key.startsWith(PLAYLIST_LINK_PREFIX) || key.startsWith(ALL_OF_PLAYLIST_PREFIX)) tables.push('playlist_category_links', 'playlist_individual_channels');
  else if (key.startsWith(INDIVIDUAL_PREFIX)) tables.push('playlist_individual_channels');
  else if (key !== '' && !key.startsWith(ALL_OF_SOURCE_PREFIX)) tables.push('categories', 'playlist_individual_channels', 'custom_groups', 'custom_group_channels');
  if (preferEpgLogos) tables.push('epg_channels');
  return tables;
}

const NO_CHANNELS: ChannelRow[] = [];

export interface ChannelListAnswer {
  channels: ChannelRow[];
  /** The list was read for this key, sort and the enabled sources; false while skipped or still reading. */
  answered: boolean;
}

export function useChannelList(
  categoryKey: string | null | undefined,
  sortMode: ChannelSortMode = 'alphabetical',
  options: { skip?: boolean } = {},
): ChannelListAnswer {
  const key = categoryKey ?? '';
  const enabledSources = useEnabledSourceIds();
  const preferEpgLogos = useSettingsStore((s) => s.epgPreferEpgLogos);
  const alwaysSortFavoritesAlphabetically = useSettingsStore((s) => s.alwaysSortFavoritesAlphabetically);
  const skip = options.skip === true;
  const sourcesKey = enabledSources === null ? null : [...enabledSources].sort().join('\u0000');
  const result = useAnsweredQuery(
    () => (skip ? NO_CHANNELS : loadChannelList(key, sortMode, { enabledSources, preferEpgLogos, alwaysSortFavoritesAlphabetically })),
    [key, sortMode, sourcesKey, skip, preferEpgLogos, alwaysSortFavoritesAlphabetically],
    NO_CHANNELS,
    CHANNEL_LIST_CACHE_MS,
    channelListTables(key, preferEpgLogos),
    // A list shown again draws what it had at once and is read again behind it.
    true,
  );
  // A list read before the enabled sources were known may hold channels of disabled ones. A kept empty list is no
  // answer: channels may have come since, and "No channels" must not show while they are read.
  const keptEmpty = result.kept && result.value.length === 0;
  return { channels: result.value, answered: result.answered && !skip && enabledSources !== null && !keptEmpty };
}
