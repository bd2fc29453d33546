// The live search hooks of the Live TV page: re-read when the query, the
// filters or the searched tables change. A failing read keeps the last results.
import { useContext } from 'react';
import { useAnsweredQuery, type QueryAnswer } from '../../data/useAnsweredQuery';
import { useDbQuery } from '../../data/useDbQuery';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SourcesVersionContext } from '../../common/SourcesVersionContext';
import type { Source } from '../../common/settings/source';
import { searchChannels, type SearchedChannel } from './channelSearch';
import { searchPrograms, type FoundProgram } from './programSearch';
import type { SearchOrder, SearchSource } from './searchScope';

/** The enabled sources with their names, or null until they are read. */
export async function enabledSearchSources(): Promise<SearchSource[]> {
  const sources = ((await window.storage?.getSources())?.data ?? []) as Source[];
  return sources.filter((s) => s.enabled !== false).map((s) => ({ id: s.id, name: s.name }));
}

function useEnabledSearchSources(): SearchSource[] | null {
  const { version } = useContext(SourcesVersionContext);
  return useDbQuery(() => enabledSearchSources(), [version], undefined, 0, 'sourcesMeta') ?? null;
}

const NOTHING_FOUND: never[] = [];
const CHANNEL_TABLES = [
  'channels', 'categories', 'playlist_category_links', 'playlist_individual_channels', 'custom_playlists', 'epg_channel_overrides',
];
const key = (list: readonly string[] | undefined) => (list ?? []).join('\u0000');

export function useChannelSearch(
  query: string,
  limit = 50,
  includeSourceNames = false,
  order: SearchOrder = 'default',
  sourceFilter?: readonly string[],
  categoryFilter?: readonly string[],
): QueryAnswer<SearchedChannel[]> {
  const sources = useEnabledSearchSources();
  const preferEpgLogos = useSettingsStore((s) => s.epgPreferEpgLogos);
  const result = useAnsweredQuery(
    () =>
      sources === null
        ? NOTHING_FOUND
        : searchChannels({ query, limit, includeSourceNames, order, sourceFilter, categoryFilter, sources, preferEpgLogos }),
    [query, limit, includeSourceNames, order, key(sourceFilter), key(categoryFilter), sources, preferEpgLogos],
    NOTHING_FOUND,
    0,
    preferEpgLogos ? [...CHANNEL_TABLES, 'epg_channels'] : CHANNEL_TABLES,
  );
  return { value: result.value, answered: result.answered && sources !== null };
}

export function useProgramSearch(
  query: string,
  limit = 50,
  order: SearchOrder = 'default',
  sourceFilter?: readonly string[],
  categoryFilter?: readonly string[],
): QueryAnswer<FoundProgram[]> {
  const sources = useEnabledSearchSources();
  const result = useAnsweredQuery(
    () => (sources === null ? NOTHING_FOUND : searchPrograms({ query, limit, order, sourceFilter, categoryFilter, sources })),
    [query, limit, order, key(sourceFilter), key(categoryFilter), sources],
    NOTHING_FOUND,
    0,
    'programs',
  );
  return { value: result.value, answered: result.answered && sources !== null };
}

export interface LiveSearch {
  active: boolean;
  scope: 'channels' | 'epg' | 'both';
  channels: SearchedChannel[];
  programs: FoundProgram[];
  /** The channel results answer the current query and filters. */
  channelsAnswered: boolean;
  /** The programme results answer the current query and filters. */
  programsAnswered: boolean;
}

/**
 * The Live TV search as the app shell runs it: the stored advanced filters
 * apply while an advanced search is active or the user chose them for every
 * search, and only when they name anything.
 */
export function useLiveSearch(query: string, advancedActive: boolean): LiveSearch {
  const settings = {
    max: useSettingsStore((s) => s.maxSearchResults),
    includeSource: useSettingsStore((s) => s.includeSourceInSearch),
    order: useSettingsStore((s) => s.searchResultsOrder),
    scope: useSettingsStore((s) => s.advancedSearchScope),
    sourceIds: useSettingsStore((s) => s.advancedSearchSourceIds),
    categoryIds: useSettingsStore((s) => s.advancedSearchCategoryIds),
    forRegular: useSettingsStore((s) => s.useAdvancedSearchForRegular),
  };
  const filtered = advancedActive || settings.forRegular === true;
  const list = (ids: unknown) => (filtered && Array.isArray(ids) && ids.length > 0 ? (ids as string[]) : undefined);
  const trimmed = query.trim();
  const scope = advancedActive && (settings.scope === 'channels' || settings.scope === 'epg') ? settings.scope : 'both';
  const order: SearchOrder = settings.order === 'alphabetical' ? 'alphabetical' : 'default';
  const limit = Number(settings.max) > 0 ? Number(settings.max) : 1000;
  const channels = useChannelSearch(scope === 'epg' ? '' : trimmed, limit, settings.includeSource === true, order,
    list(settings.sourceIds), list(settings.categoryIds));
  const programs = useProgramSearch(scope === 'channels' ? '' : trimmed, limit, order, list(settings.sourceIds), list(settings.categoryIds));
  return {
    active: trimmed !== '',
    scope,
    channels: channels.value,
    programs: programs.value,
    channelsAnswered: channels.answered,
    programsAnswered: programs.answered,
  };
}
