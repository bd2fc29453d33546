// The Live TV guide panel: the preview and the programme details on top, and
// below them the guide of the chosen category with its header, filters and
// letter jumper; the same place shows search results and the watchlist.
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAnsweredQuery } from '../data/useAnsweredQuery';
import { useDbQuery } from '../data/useDbQuery';
import { EpgEditor, useCurrentProgram } from '../epg';
import {
  ALL_OF_SOURCE_PREFIX,
  type ChannelRow,
  ChannelManager,
  type ChannelSortMode,
  FAVORITES_KEY,
  FAVORITES_OF_SOURCE_PREFIX,
  type FoundProgram,
  INDIVIDUAL_PREFIX,
  type LiveSearch,
  PLAYLIST_LINK_PREFIX,
  RECENT_KEY,
  useChannelList,
  useEnabledSourceIds,
  WATCHLIST_KEY,
} from '../live';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { emitAppEvent, useAppEvents } from '../common/pageEvents';
import { openFailoverGroups } from '../failover';
import { SourcesVersionContext } from '../common/SourcesVersionContext';
import { readStoredText, writeStoredText } from '../common/storage';
import { useEpgThreeColumn, useUIStore } from '../common/uiStore';
import { removeFromWatchlist, type WatchlistItem } from '../watchlist';
import { GuideGrid } from './GuideGrid';
import type { CatchupRequest } from './programBlock';
import { SearchResultRow, WatchlistRow } from './GuideRows';
import { EpgShiftDialog } from './EpgShiftDialog';
import { clampShift, readEpgShift, shiftText } from './epgShift';
import { useChosenShift } from './useChosenShift';
import { useActiveRecordings } from './useActiveRecordings';
import { useShortGuideFetch } from './useShortGuideFetch';
import { PlayerModeButton, PlaylistEditorButton, RefreshSourceButton, ResolutionMenu, ScrollToTopButton, StreamProbeButton, type ProbeTarget } from './GuideHeaderTools';
import { filterByResolution, loadQualityLabels, type ResolutionFilter } from './resolutionFilter';
import {
  countLibraryChannels, groupProgramResults, loadGuideLabels, loadWatchlist, manageChannelsTarget, NO_GUIDE_LABELS, type SearchSources,
} from './liveData';
import {
  filterChannels,
  guideListState,
  LETTERS,
  letterIndex,
  searchTabFor,
  tooManyToList,
  type Rect,
  type SearchTab,
  type SearchTabCount,
} from './liveRules';
import { PreviewPane } from './PreviewPane';
import { ProgramMenu, type ProgramMenuTarget } from './ProgramMenu';
import { WatchlistEditor } from './WatchlistEditor';
import { ProgramDetails } from './ProgramDetails';
import { ThreeColumnPane } from './ThreeColumnPane';
import { ViewAllProgramsDialog } from './ViewAllProgramsDialog';
import { VirtualList } from '../common/VirtualList';
import './liveTv.css';
import './liveTvResults.css';
import './guide.css';

const SORT_MODES: readonly string[] = ['provider', 'alphabetical', 'number'];
const NO_CHANNELS: ChannelRow[] = [];
const NO_PROGRAMS: FoundProgram[] = [];
const NO_LABELS: ReadonlyMap<string, string> = new Map();
const COLUMN_WIDTH_KEY = 'epgChannelColumnWidth';
const DEFAULT_COLUMN = 264;
const MIN_COLUMN = 180;
const MAX_COLUMN = 500;
/** The library's size is kept between showings and read again behind, so the list need not wait for it. */
const LIBRARY_COUNT_CACHE_MS = 15_000;


/** The local-storage switch that shows the playlist-name line for this kind of list. */
function playlistNameKey(categoryKey: string | null, isGroup: boolean): string {
  if (categoryKey === FAVORITES_KEY || categoryKey?.startsWith(FAVORITES_OF_SOURCE_PREFIX)) return 'showFavPlaylistName';
  if (categoryKey === RECENT_KEY) return 'showRecentPlaylistName';
  if (categoryKey === WATCHLIST_KEY) return 'showWatchlistPlaylistName';
  if (isGroup) return 'showCustomPlaylistName';
  return 'showCategorySourceName';
}

function useClock(visible: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!visible) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 10_000);
    return () => clearInterval(timer);
  }, [visible]);
  return now;
}

export interface GuidePanelProps {
  categoryKey: string | null;
  visible: boolean;
  /** Non-empty: the panel shows the results of this search. */
  searchQuery: string;
  /** The search's channel and programme results and its scope, found by the page. */
  search: LiveSearch;
  onClose(): void;
  onPlay(channel: ChannelRow): void;
  /** A past programme of an archive channel asked to play from its archive. */
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
  previewed: ChannelRow | null;
  onVideoRect?: (rect: Rect | null) => void;
  onChannelContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
  /** The pop-out player exists: the mode button offers it. */
  popoutAvailable?: boolean;
  /** The multiview layout: the preview lays out its viewer cells. */
  multiviewLayout?: string;
}

export function GuidePanel(props: GuidePanelProps) {
  const { categoryKey, visible, previewed } = props;
  const { t } = useTranslation();
  const now = useClock(visible);
  const searchQuery = props.searchQuery.trim();
  const searching = searchQuery !== '';
  const watching = !searching && categoryKey === WATCHLIST_KEY;
  const threeColumn = useEpgThreeColumn();
  const sortSetting = useUIStore((s) => s.channelSortOrder);
  const sortMode = (SORT_MODES.includes(sortSetting) ? sortSetting : 'provider') as ChannelSortMode;
  const hiddenButtons = useUIStore((s) => s.epgHiddenButtons) as readonly string[] | undefined;
  const catchupFilterShown = useSettingsStore((s) => s.epgCatchupFilterEnabled) === true;
  const resolutionShown = useSettingsStore((s) => s.epgResolutionFilterEnabled) !== false;
  const includeSources = useSettingsStore((s) => s.includeSourceInSearch) === true;
  const alphabeticalResults = useSettingsStore((s) => s.searchResultsOrder) === 'alphabetical';
  const { version } = useContext(SourcesVersionContext);
  const labels = useDbQuery(() => loadGuideLabels(), [version], NO_GUIDE_LABELS, 5_000, ['categories', 'custom_groups', 'playlist_category_links']) ?? NO_GUIDE_LABELS;

  const enabledSources = useEnabledSourceIds();
  const recordings = useActiveRecordings();
  const [programMenu, setProgramMenu] = useState<ProgramMenuTarget | null>(null);
  const openProgramMenu = useCallback((channel: ChannelRow, program: ProgramMenuTarget['program'], at: ProgramMenuTarget['at']) => setProgramMenu({ channel, program, at }), []);
  const [editing, setEditing] = useState<WatchlistItem | null>(null);
  const sourcesKey = enabledSources === null ? null : [...enabledSources].sort().join('\u0000');
  const noCategory = categoryKey === null || categoryKey === '';
  const key = categoryKey ?? '';
  const libraryCount = useDbQuery(
    () => (enabledSources === null || !noCategory || !visible ? null : countLibraryChannels(enabledSources)),
    [sourcesKey, noCategory, visible],
    null,
    LIBRARY_COUNT_CACHE_MS,
    'channels',
    true,
  );
  const tooMany = libraryCount !== null && libraryCount !== undefined && tooManyToList(categoryKey, libraryCount);
  const countPending = noCategory && (libraryCount === null || libraryCount === undefined);
  // A source refresh or a manager change rebuilds the list.
  const [refreshCount, setRefreshCount] = useState(0);
  const { channels, answered: listAnswered } = useChannelList(categoryKey, sortMode, { skip: !visible || searching || watching || tooMany || countPending });

  // Filters: the text one is cleared when the category changes.
  const [filterText, setFilterText] = useState('');
  const [catchupOnly, setCatchupOnly] = useState(false);
  useEffect(() => setFilterText(''), [categoryKey]);
  useEffect(() => {
    if (!catchupFilterShown) setCatchupOnly(false);
  }, [catchupFilterShown]);
  const [resolution, setResolution] = useState<ResolutionFilter>('all');
  useEffect(() => {
    if (!resolutionShown) setResolution('all');
  }, [resolutionShown]);
  const listedIds = useMemo(() => channels.map((c) => c.stream_id), [channels]);
  const qualityLabels = useDbQuery(
    () => (resolution === 'all' || !visible ? NO_LABELS : loadQualityLabels(listedIds)),
    [resolution === 'all', visible, listedIds],
    NO_LABELS,
    0,
    'channelMetadata',
  ) ?? NO_LABELS;
  const filtered = useMemo(
    () => filterByResolution(filterChannels(channels, { text: filterText, catchupOnly }), qualityLabels, resolution) as ChannelRow[],
    [channels, filterText, catchupOnly, qualityLabels, resolution],
  );
  const listState = guideListState(listAnswered, channels.length, filtered.length);

  const isGroup = !noCategory && labels.groupNames.has(categoryKey ?? '');
  const nameKey = playlistNameKey(categoryKey, isGroup);
  const [showNames, setShowNames] = useState<Record<string, boolean>>({});
  const showPlaylistName = showNames[nameKey] ?? readStoredText(nameKey) === 'true';
  const toggleNames = () => {
    writeStoredText(nameKey, String(!showPlaylistName));
    setShowNames((current) => ({ ...current, [nameKey]: !showPlaylistName }));
  };
  const sourceCount = useMemo(() => new Set(filtered.map((c) => c.source_id)).size, [filtered]);
  const namesSwitchShown = nameKey !== 'showCategorySourceName' || sourceCount > 1;

  // Letter jumper.
  const jumperShown = sortMode === 'alphabetical' && !(hiddenButtons ?? []).includes('alphabet-jumper') && !searching && !watching;
  const firstOfLetter = useMemo(() => letterIndex(filtered), [filtered]);
  const [scrollRequest, setScrollRequest] = useState<{ index: number; token: number } | null>(null);
  const [jumperOpen, setJumperOpen] = useState(false);
  const jump = (letter: string) => {
    const index = firstOfLetter.get(letter);
    if (index === undefined) return;
    setScrollRequest({ index, token: Date.now() });
    setJumperOpen(false);
  };

  // Search mode: the page's results; the programmes grouped by channel into on air and upcoming.
  const searchFrom: SearchSources | null = enabledSources === null ? null : { sources: enabledSources, names: labels.sourceNames, categoryNames: labels.categoryNames };
  const scope = props.search.scope;
  const channelResults: ChannelRow[] = searching && scope !== 'epg' ? props.search.channels : NO_CHANNELS;
  const foundPrograms = searching && scope !== 'channels' ? props.search.programs : NO_PROGRAMS;
  const grouped = useAnsweredQuery(
    async () => {
      if (foundPrograms.length === 0 || !visible || searchFrom === null) return { live: [], upcoming: [] };
      return groupProgramResults(foundPrograms, searchFrom, includeSources, alphabeticalResults);
    },
    [foundPrograms, visible, sourcesKey, labels, includeSources, alphabeticalResults],
    { live: [], upcoming: [] },
    0,
    ['channels'],
  );
  const programResults = grouped.value;
  const programsAnswered = props.search.programsAnswered && grouped.answered && searchFrom !== null;
  const tabs: SearchTab[] = scope === 'epg' ? ['live', 'upcoming'] : scope === 'channels' ? ['channels'] : ['channels', 'live', 'upcoming'];
  const tabCounts: SearchTabCount[] = tabs.map((name) => name === 'channels'
    ? { tab: name, count: channelResults.length, answered: props.search.channelsAnswered }
    : { tab: name, count: programResults[name].length, answered: programsAnswered });
  const allAnswered = tabCounts.every((entry) => entry.answered);
  // The user's pick and the tab the results settled on last both hold until the search is cleared.
  const [pickedTab, setPickedTab] = useState<SearchTab | null>(null);
  const [settledTab, setSettledTab] = useState<SearchTab | null>(null);
  useEffect(() => {
    if (searching) return;
    setPickedTab(null);
    setSettledTab(null);
  }, [searching]);
  const tab = searchTabFor(tabCounts, pickedTab, settledTab);
  useEffect(() => {
    if (searching && allAnswered) setSettledTab(tab);
  }, [searching, allAnswered, tab]);
  const resultCount = (scope === 'epg' ? 0 : channelResults.length) + (scope === 'channels' ? 0 : programResults.live.length + programResults.upcoming.length);

  // Watchlist mode.
  const watchlist = useDbQuery(
    () => (watching && visible ? loadWatchlist() : { live: [], upcoming: [] }),
    [watching, visible],
    { live: [], upcoming: [] },
    0,
    ['watchlist', 'channels'],
  ) ?? { live: [], upcoming: [] };

  // The guide shift of the shown category's source.
  const shiftSource = noCategory ? null : labels.categorySources.get(categoryKey ?? '') ?? null;
  const shiftShown = shiftSource !== null && !searching && !watching && !(hiddenButtons ?? []).includes('epg-shift');
  const storedShift = useDbQuery(() => (shiftSource === null ? 0 : readEpgShift(shiftSource)), [shiftSource], 0, 0, ['programs', 'sourcesMeta']) ?? 0;
  const [offset, changeShift] = useChosenShift(shiftSource, storedShift);
  const [shiftOpen, setShiftOpen] = useState(false);
  const [epgEditorOpen, setEpgEditorOpen] = useState(false);
  const editorChannels = useMemo(
    () => channels.map((c) => ({ stream_id: c.stream_id, name: c.name ?? '', stream_icon: c.stream_icon ?? '', epg_channel_id: c.epg_channel_id ?? '', source_id: c.source_id ?? '' })),
    [channels],
  );
  const epgEditorShown = !searching && !watching && channels.length > 0 && !(hiddenButtons ?? []).includes('epg-editor');
  const manageTarget = searching || watching || (hiddenButtons ?? []).includes('manage-channels') ? null : manageChannelsTarget(categoryKey, labels, PLAYLIST_LINK_PREFIX);
  const [managingChannels, setManagingChannels] = useState(false);
  const hidden = (id: string) => (hiddenButtons ?? []).includes(id);
  const librarySource = noCategory || searching || watching || key.startsWith(PLAYLIST_LINK_PREFIX) ? null : labels.categorySources.get(key) ?? null;
  const favouritesView = key === FAVORITES_KEY || key.startsWith(FAVORITES_OF_SOURCE_PREFIX);
  const probeTarget: ProbeTarget | null = hidden('channel-probe') || searching || watching ? null
    : librarySource !== null ? { sourceId: librarySource, categoryKey: key }
      : isGroup || favouritesView ? { categoryKey: key, channels: filtered } : null;
  const [bodyArea, setBodyArea] = useState<HTMLDivElement | null>(null);
  const [gridRange, setGridRange] = useState<{ first: number; last: number } | null>(null);
  useEffect(() => setGridRange(null), [categoryKey]);
  const shortGuide = useShortGuideFetch(visible && !searching && !watching, filtered, gridRange, key);
  useAppEvents({
    'zelmo:gamepad-epg-shift': (detail) => {
      const delta = Number((detail as { delta?: unknown } | null)?.delta);
      if (!visible || shiftSource === null || !Number.isFinite(delta)) return;
      const next = clampShift(offset + delta);
      if (next !== offset) changeShift(next);
    },
  });

  // The channel column's width: dragged between 180 and 500 px, stored on release, reset by a right-click.
  const [columnWidth, setColumnWidth] = useState(() => {
    const stored = Number(readStoredText(COLUMN_WIDTH_KEY));
    return Number.isFinite(stored) && stored >= MIN_COLUMN && stored <= MAX_COLUMN ? stored : DEFAULT_COLUMN;
  });
  const onColumnResizeDown = (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const start = { x: event.clientX, width: columnWidth };
    let latest = columnWidth;
    const move = (e: MouseEvent) => {
      latest = Math.min(MAX_COLUMN, Math.max(MIN_COLUMN, start.width + e.clientX - start.x));
      setColumnWidth(latest);
    };
    const up = () => {
      writeStoredText(COLUMN_WIDTH_KEY, latest);
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const program = useCurrentProgram(previewed?.stream_id ?? null);
  const [viewAllOpen, setViewAllOpen] = useState(false);
  const filterInput = useRef<HTMLInputElement | null>(null);

  const categoryLabel = noCategory || key.startsWith(ALL_OF_SOURCE_PREFIX)
    ? t('live:allChannels')
    : key === FAVORITES_KEY || key.startsWith(FAVORITES_OF_SOURCE_PREFIX)
      ? t('live:favorites')
      : key === RECENT_KEY
        ? t('live:recentlyViewed')
        : key.startsWith(INDIVIDUAL_PREFIX)
          ? t('live:individualChannels')
          : key.startsWith(PLAYLIST_LINK_PREFIX)
            ? labels.linkNames.get(key.slice(PLAYLIST_LINK_PREFIX.length)) ?? key
            : labels.groupNames.get(key) ?? labels.categoryNames.get(key) ?? key;

  const { onPlay } = props;
  const activate = useCallback((channel: ChannelRow) => onPlay(channel), [onPlay]);

  const header = (
    <div className="guide-panel-header">
      {searching ? (
        <div className="guide-panel-title">
          <span aria-hidden="true">🔍</span> {t('common:searchResults')} <span className="guide-search-query">“{searchQuery}”</span>{' '}
          <span className="guide-panel-count">{resultCount}</span>
          {!allAnswered && <span className="guide-panel-status">{t('common:searching')}</span>}
        </div>
      ) : watching ? (
        <div className="guide-panel-title">
          <span aria-hidden="true">📋</span> {t('common:watchlist')}{' '}
          <span className="guide-panel-count">{t('common:programsCount', { count: watchlist.live.length + watchlist.upcoming.length })}</span>
        </div>
      ) : (
        <h2 className="guide-panel-title">{categoryLabel}</h2>
      )}
      {!searching && !watching && !tooMany && (
        <input
          ref={filterInput}
          className="guide-channel-filter"
          type="search"
          value={filterText}
          placeholder={t('common:searchChannelsPlaceholder')}
          aria-label={t('common:searchChannelsPlaceholder')}
          onChange={(event) => setFilterText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              setFilterText('');
              filterInput.current?.blur();
            }
          }}
        />
      )}
      {!searching && namesSwitchShown && (
        <label className="guide-switch">
          <input type="checkbox" checked={showPlaylistName} onChange={toggleNames} />
          {t('common:showSource')}
          {nameKey === 'showCategorySourceName' && <span className="guide-switch-hint">{t('common:sourcesCount', { count: sourceCount })}</span>}
        </label>
      )}
      {!searching && !watching && catchupFilterShown && (
        <label className="guide-switch">
          <input type="checkbox" checked={catchupOnly} onChange={() => setCatchupOnly((v) => !v)} />
          {t('common:catchupFilterOnly')}
        </label>
      )}
      {manageTarget !== null && (
        <button type="button" className="guide-nav-button" onClick={() => setManagingChannels(true)}>{t('common:manageChannels')}</button>
      )}
      {librarySource !== null && !hidden('refresh-source') && (
        <RefreshSourceButton key={librarySource} sourceId={librarySource} onDone={() => setRefreshCount((n) => n + 1)} />
      )}
      {shiftShown && (
        <button type="button" className="guide-nav-button guide-epg-shift" onClick={() => setShiftOpen(true)}>
          {offset === 0 ? t('common:epgShift') : t('common:shiftHours', { hours: shiftText(offset).replace(/h$/, '') })}
        </button>
      )}
      {epgEditorShown && (
        <button type="button" className="guide-nav-button guide-epg-editor" onClick={() => setEpgEditorOpen(true)}>
          {t('common:epgEditor')}
        </button>
      )}
      {!searching && !watching && !noCategory && !hidden('playlist-editor') && <PlaylistEditorButton />}
      {probeTarget !== null && <StreamProbeButton target={probeTarget} />}
      {!hidden('failover-group') && (
        <button type="button" className="guide-nav-button guide-failover-group" onClick={openFailoverGroups}>{t('common:failoverGroup')}</button>
      )}
      {shortGuide !== null && (
        <span className="guide-panel-status guide-short-guide-progress" role="status">
          <span className="guide-spinner guide-tool-spinner" aria-hidden="true" />
          {t('common:epgCompleted', { completed: shortGuide.completed, total: shortGuide.total })}
        </span>
      )}
      {!searching && !watching && resolutionShown && <ResolutionMenu value={resolution} onChange={setResolution} />}
      {jumperShown && (
        <div className="guide-letter-jumper" onMouseLeave={() => setJumperOpen(false)}>
          <button type="button" className="guide-nav-button" aria-expanded={jumperOpen} onClick={() => setJumperOpen(true)} onMouseEnter={() => setJumperOpen(true)}>
            {t('common:jumpToLetter')}
          </button>
          {jumperOpen && (
            <div className="guide-letter-menu" role="menu">
              {LETTERS.map((letter) => {
                const enabled = firstOfLetter.has(letter);
                return (
                  <button
                    key={letter}
                    type="button"
                    role="menuitem"
                    className="guide-letter"
                    disabled={!enabled}
                    title={enabled ? t('live:jumpToLetterName', { letter }) : t('live:noChannelsStartingWith', { letter })}
                    onClick={() => jump(letter)}
                  >
                    {letter}
                  </button>
                );
              })}
            </div>
          )}
        </div>
      )}
      {!threeColumn && <PlayerModeButton popoutAvailable={props.popoutAvailable === true} />}
      {searching && (
        <div className="guide-search-tabs" role="tablist">
          {tabCounts.map(({ tab: name, count }) => {
            const label = name === 'channels' ? t('common:searchTabChannels') : name === 'live' ? t('common:searchTabLive') : t('common:searchTabUpcoming');
            return (
              <button key={name} type="button" role="tab" aria-selected={tab === name} className={`guide-search-tab${tab === name ? ' active' : ''}`} onClick={() => setPickedTab(name)}>
                {label} <span className="guide-panel-count">{count}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );

  const emptyBlock = (title: string, hint?: string, action?: React.ReactNode) => (
    <div className="guide-empty guide-panel-empty">
      <p className="guide-empty-title">{title}</p>
      {hint && <p>{hint}</p>}
      {action}
    </div>
  );
  const loadingBlock = (text: string) => (
    <div className="guide-empty guide-panel-empty guide-loading" role="status">
      <span className="guide-spinner" aria-hidden="true" />
      <p className="guide-empty-title">{text}</p>
    </div>
  );

  let body: React.ReactNode;
  if (searching && tab !== 'channels') {
    const list = programResults[tab];
    body = list.length === 0
      ? allAnswered
        ? emptyBlock(tab === 'live' ? t('common:noLivePrograms') : t('common:noUpcomingPrograms'), t('common:tryDifferentTerm'))
        : loadingBlock(t('common:searching'))
      : (
        <div className="guide-results-scroll">
          <VirtualList
            items={list}
            estimateItemHeight={80}
            overscan={4}
            getKey={(entry) => entry.channel.stream_id}
            renderItem={(entry) => (
              <SearchResultRow
                channel={entry.channel}
                programs={entry.programs}
                now={now}
                recordings={recordings}
                showSource={includeSources}
                isCurrent={entry.channel.stream_id === previewed?.stream_id}
                onActivate={activate}
                onChannelContextMenu={props.onChannelContextMenu}
                onProgramContextMenu={openProgramMenu}
              />
            )}
          />
        </div>
      );
  } else if (searching) {
    body = channelResults.length === 0
      ? allAnswered ? emptyBlock(t('common:noResultsFound'), t('common:tryDifferentTerm')) : loadingBlock(t('common:searching'))
      : <GuideGrid channels={channelResults} visible={visible} recordings={recordings} currentStreamId={previewed?.stream_id ?? null} onPlay={activate} onCatchup={props.onCatchup} onClose={props.onClose} listIdentity={`search:${searchQuery}`} showPlaylistName={includeSources} sourceNames={labels.sourceNames} onChannelContextMenu={props.onChannelContextMenu} onProgramContextMenu={openProgramMenu} />;
  } else if (watching) {
    const entries = [...watchlist.live, ...watchlist.upcoming];
    body = entries.length === 0
      ? emptyBlock(t('common:watchlistEmpty'), t('common:watchlistEmptyHint'))
      : (
        <div className="guide-results-scroll watchlist-list">
          {watchlist.live.length > 0 && <h3 className="watchlist-section"> {t('common:searchTabLive')} ({watchlist.live.length})</h3>}
          {watchlist.live.map((entry) => (
            <WatchlistRow key={entry.item.id} {...entry} now={now} showPlaylistName={showPlaylistName} sourceNames={labels.sourceNames} onActivate={activate} onRemove={(item) => removeFromWatchlist(item.id)} onEdit={setEditing} />
          ))}
          {watchlist.live.length > 0 && watchlist.upcoming.length > 0 && <h3 className="watchlist-section">{t('common:upcoming')} ({watchlist.upcoming.length})</h3>}
          {watchlist.upcoming.map((entry) => (
            <WatchlistRow key={entry.item.id} {...entry} now={now} showPlaylistName={showPlaylistName} sourceNames={labels.sourceNames} onActivate={activate} onRemove={(item) => removeFromWatchlist(item.id)} onEdit={setEditing} />
          ))}
        </div>
      );
  } else if (tooMany) {
    body = (
      <div className="guide-empty guide-too-many">
        <p className="guide-empty-title">{t('common:allChannelsTooMany')}</p>
        <p>{t('common:allChannelsTooManyHint')}</p>
      </div>
    );
  } else if (listState === 'loading') {
    body = loadingBlock(t('epg:loadingChannels'));
  } else if (listState === 'empty') {
    // Only the whole library's list points at the sources: a chosen category or favourites is empty on its own.
    body = noCategory
      ? emptyBlock(t('common:noChannels'), t('common:noChannelsHint'), (
        <button type="button" className="guide-nav-button guide-empty-action" onClick={() => emitAppEvent('open-settings', { tab: 'sources' })}>
          {t('common:openSources')}
        </button>
      ))
      : emptyBlock(t('common:noChannels'));
  } else if (listState === 'no-matches') {
    body = emptyBlock(t('common:noChannelsFound'));
  } else {
    body = (
      <div className={threeColumn ? 'guide-body three-column' : 'guide-body'}>
        <GuideGrid
          channels={filtered}
          visible={visible}
          recordings={recordings}
          currentStreamId={previewed?.stream_id ?? null}
          onPlay={activate}
          onCatchup={props.onCatchup}
          onClose={props.onClose}
          threeColumn={threeColumn}
          listIdentity={`${categoryKey ?? ''}:${filterText}:${catchupOnly}:${resolution}:${refreshCount}`}
          showPlaylistName={showPlaylistName && namesSwitchShown}
          sourceNames={labels.sourceNames}
          onChannelContextMenu={props.onChannelContextMenu}
          onProgramContextMenu={openProgramMenu}
          scrollRequest={scrollRequest}
          channelColumnWidth={threeColumn ? undefined : columnWidth}
          onRangeChange={setGridRange}
        />
        {!threeColumn && (
          <div
            className="guide-column-resizer"
            role="separator"
            aria-orientation="vertical"
            title={t('common:dragResizeColumn')}
            style={{ left: columnWidth }}
            onMouseDown={onColumnResizeDown}
            onContextMenu={(event) => {
              event.preventDefault();
              setColumnWidth(DEFAULT_COLUMN);
              writeStoredText(COLUMN_WIDTH_KEY, DEFAULT_COLUMN);
            }}
          />
        )}
        {threeColumn && <ThreeColumnPane channel={previewed} now={now} categoryKey={categoryKey} onCatchup={props.onCatchup} onViewAll={() => setViewAllOpen(true)} onProgramContextMenu={openProgramMenu} />}
      </div>
    );
  }

  return (
    <div className="guide-panel">
      <PreviewPane visible={visible} hasChannel={previewed !== null} previewedId={previewed?.stream_id ?? null} layout={props.multiviewLayout} onRect={props.onVideoRect} onClose={props.onClose}>
        {!threeColumn && <ProgramDetails channel={previewed} program={program} now={now} onViewAll={() => setViewAllOpen(true)} />}
      </PreviewPane>
      <ViewAllProgramsDialog open={viewAllOpen} channel={previewed} onClose={() => setViewAllOpen(false)} onCatchup={props.onCatchup} />
      {epgEditorOpen && (
        <EpgEditor
          channels={editorChannels}
          listName={categoryLabel}
          onClose={() => setEpgEditorOpen(false)}
        />
      )}
      {managingChannels && manageTarget !== null && (
        <ChannelManager categoryId={manageTarget.categoryId} categoryName={manageTarget.name} sourceId={manageTarget.sourceId}
          sortOrder={sortMode} onClose={() => setManagingChannels(false)} />
      )}
      <EpgShiftDialog open={shiftOpen} offset={offset} onClose={() => setShiftOpen(false)} onChange={changeShift} />
      {header}
      <div className="guide-panel-body" ref={setBodyArea}>{body}</div>
      {searching && <ScrollToTopButton area={bodyArea} />}
      {programMenu !== null && <ProgramMenu key={`${programMenu.channel.stream_id}:${programMenu.program.id}`} target={programMenu} onClose={() => setProgramMenu(null)} />}
      {editing !== null && <WatchlistEditor item={editing} onClose={() => setEditing(null)} />}
    </div>
  );
}

