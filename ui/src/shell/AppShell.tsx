// The root screen: which view shows, the title bar, the panels over the
// video, and the shell's own listeners.
// The shell's sheets come first: every screen's own sheet refines them.
import '../common/common.css';
import './shell.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isDesktopShell, listen, type UnlistenFn } from '../bridge';
import { loadDownloads, StalkerDownloadQuestion } from '../downloads';
import { DvrDashboard, startDvr, useDvrResolveUrlHandler, useDvrStorageAlerts } from '../dvr';
import { LiveTvPage, pruneLogoCacheAtStart } from '../guide';
import { localizeNativeError } from '../i18n';
import { type NowPlaying, PLAY_CHANNEL_EVENT, PLAY_RECORDING_EVENT, PLAY_VOD_EVENT, PlayerHost, resetVideoToFullWindow } from '../player';
import { WatchlistHost } from '../watchlist';
import { LayoutPicker, type MainChannelPlay, MultiviewOverlay, useMultiviewHost } from '../multiview';
import { JellyfinPage } from '../jellyfin';
import { FailoverGroupsHost } from '../failover';
import { ChannelProbeHost } from '../channelProbe';
import { PhoneRemoteHost } from './PhoneRemoteHost';
import { SettingsPanel, startAutoBackup, stopAutoBackup } from '../settings';
import { onSettingsWriteFailure } from '../common/settings/settingsFile';
import { startAutoSync, vodSyncHooks } from '../sources';
import { persistSettings, useSettingsStore } from '../common/settings/useSettingsStore';
import {
  liveTvToggle,
  navigateView,
  openSettingsOn,
  panelToggle,
  PANEL_VIEWS,
  searchIntoGuide,
  settingsButton,
  transparentGuideToggle,
  type NavState,
} from './navigation';
import { emitAppEvent, useAppEvents } from '../common/pageEvents';
import { type AdvancedSearchConfig, AdvancedSearchModal } from '../live';
import { NamedPanel, UnsavedNuvioDialog, usePanelTitles } from './Panels';
import { TvCalendarPage } from '../calendar';
import { TitleBar } from './TitleBar';
import { ToastStack } from '../common/ToastStack';
import { addToast } from '../common/toastStore';
import { enrichSourceMetadata, TitleDetailsHost, useVodUI, VodPage } from '../vod';
import { useViewState } from './useViewState';
import { ViewTransition } from './ViewTransition';
import { showsWelcome, useStoredSourceCount, Welcome } from './Welcome';
import { removeBootSplash } from './bootSplash';
import { startShellWork } from './startupWork';
import { useSpatialNavigation } from '../spatial';
import { applyRemoteTextInput, ControllerSearchHost, useControllerInput, useKeyboardController } from '../remote';
import { useDiscordPresence } from '../discord';
import { useCastFeed } from '../cast';
import { UpdateDialogs } from './updates/UpdateDialogs';
import { StartNotices } from './StartNotices';
import { ShellWidgets } from './widgets/ShellWidgets';
import { LiveSportsWidgets, SportsHub, TeamStreamsMenu } from '../sports';
import { SportsPreview } from '../sportsPreview';
import { userBindings } from '../common/shortcuts';
import { ShortcutsOverlay } from './shortcuts/ShortcutsOverlay';
import { focusSearchSoon, PAGE_PLAYER, toggleEpgView, useGlobalShortcuts, useVideoPointer } from './shortcuts/useGlobalShortcuts';

const NOTHING_PLAYS: NowPlaying = { streamId: null, name: null, live: false, idle: true, error: false };

// A channel the watchlist shows: an auto-switch plays exactly the watched
// channel; a card's button plays it as any channel change plays. The player
// keeps the recent channels either way.
const autoswitchTo = (channel: { stream_id: string }) => emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, exact: true });
const switchTo = (channel: { stream_id: string }) => emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id });

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);

// The mouse's back and forward buttons must never page the web view's history.
function cancelHistoryButtons(event: MouseEvent) {
  if (event.button === 3 || event.button === 4) event.preventDefault();
}

// The stored advanced search settings as the dialog's starting point.
function useAdvancedSearchConfig(query: string): AdvancedSearchConfig {
  const scope = useSettingsStore((s) => s.advancedSearchScope);
  const sourceIds = useSettingsStore((s) => s.advancedSearchSourceIds);
  const categoryIds = useSettingsStore((s) => s.advancedSearchCategoryIds);
  const useForRegular = useSettingsStore((s) => s.useAdvancedSearchForRegular);
  return useMemo(
    () => ({
      query,
      scope: scope === 'channels' || scope === 'epg' ? scope : 'both',
      sourceIds: Array.isArray(sourceIds) ? sourceIds : [],
      categoryIds: Array.isArray(categoryIds) ? categoryIds : [],
      useForRegular: useForRegular === true,
    }),
    [query, scope, sourceIds, categoryIds, useForRegular],
  );
}

export function AppShell() {
  const [playerPlaying, setPlayerPlaying] = useState(false);
  const [nowPlaying, setNowPlaying] = useState<NowPlaying>(NOTHING_PLAYS);
  const view = useViewState({ playing: playerPlaying });
  const { nav, navigate, commit, searchQuery, setSearchQuery, latest } = view;
  const titles = usePanelTitles();
  const jellyfinEnabled = useSettingsStore((s) => s.jellyfinEnabled);
  // Heard for the page, not the title bar, which goes while the controls hide.
  useCastFeed(useSettingsStore((s) => s.castEnabled) === true);
  useSpatialNavigation(nav.activeView);
  useControllerInput();
  useKeyboardController();
  useDiscordPresence(nav.activeView, useVodUI((s) => s.moviesSelectedItem), useVodUI((s) => s.seriesSelectedItem));
  const [shortcutsOverlayOpen, setShortcutsOverlayOpen] = useState(false);
  const shortcutBindings = userBindings(useSettingsStore((s) => s.shortcuts));
  const { setShowControls } = view;
  useGlobalShortcuts({
    bindings: shortcutBindings,
    nav,
    settings: latest.current.settings,
    commit,
    overlayOpen: shortcutsOverlayOpen,
    setOverlayOpen: setShortcutsOverlayOpen,
    showControls: () => setShowControls(true),
    hideControls: () => setShowControls(false),
    focusSearch: focusSearchSoon(view.searchInputRef),
    toggleEpgView,
    player: PAGE_PLAYER,
  });
  const videoPointer = useVideoPointer({
    onVideo: nav.activeView === 'none',
    onDemand: !nowPlaying.idle && !nowPlaying.live,
    showControls: () => setShowControls(true),
  });
  // The player fills it; the Jellyfin view's play requests go through it.
  const jellyfinPlay = useRef<((payload: Record<string, unknown>) => Promise<boolean>) | null>(null);
  const playJellyfin = useCallback((payload: Record<string, unknown>) => jellyfinPlay.current?.(payload) ?? Promise.resolve(false), []);
  // The player fills it; the multiview loads swapped and restored channels through it.
  const mainChannelPlay = useRef<MainChannelPlay | null>(null);
  const multiview = useMultiviewHost(mainChannelPlay, nav.activeView);
  const multiviewRef = useRef(multiview);
  multiviewRef.current = multiview;
  const withSource = useSettingsStore((s) => s.includeSourceInSearch) === true;
  // A view that already shows stays: asking a panel again would toggle it away.
  const showView = useCallback(
    (target: string) => {
      if (latest.current.nav.activeView !== target) commit(navigateView(latest.current.nav, target, latest.current.settings).state);
    },
    [commit, latest],
  );

  useEffect(() => {
    // Every VOD sync (Settings > Sources and the auto-sync) matches the library to the metadata service after it.
    vodSyncHooks.enrichSourceMetadata = enrichSourceMetadata;
    return startAutoSync();
  }, []);
  // Schedules are started by the desktop's scheduler, which runs once the page has asked for it.
  useEffect(() => startDvr(), []);
  // Automated backups run while the shell is up.
  useEffect(() => {
    startAutoBackup();
    return stopAutoBackup;
  }, []);
  // The stored downloads and the desktop's progress events, for the whole run.
  useEffect(() => void loadDownloads(), []);
  useDvrResolveUrlHandler();
  useDvrStorageAlerts();
  // The shell is in the page: the splash that covered the start steps aside.
  useEffect(() => removeBootSplash(), []);
  const sourceCount = useStoredSourceCount();
  useEffect(() => startShellWork(pruneLogoCacheAtStart), []);

  // Settings writes the user asked for must not fail silently.
  useEffect(
    () => onSettingsWriteFailure((error) => addToast(localizeNativeError(errorText(error)), 'error')),
    [],
  );

  useEffect(() => {
    for (const type of ['mousedown', 'mouseup', 'click', 'auxclick'] as const) {
      window.addEventListener(type, cancelHistoryButtons, true);
    }
    return () => {
      for (const type of ['mousedown', 'mouseup', 'click', 'auxclick'] as const) {
        window.removeEventListener(type, cancelHistoryButtons, true);
      }
    };
  }, []);

  // On "none" the video fills the window (or its place in the multiview layout); again whenever the window gains focus there.
  const placeFullView = useCallback(() => {
    if (multiviewRef.current.layout === 'main') resetVideoToFullWindow();
    else multiviewRef.current.syncMpvGeometry();
  }, []);
  useEffect(() => {
    if (nav.activeView === 'none') placeFullView();
  }, [nav.activeView, placeFullView]);
  useEffect(() => {
    let unlisten: UnlistenFn | undefined;
    let gone = false;
    listen<boolean>('zelmo://window-focus', (event) => {
      if (event.payload === true && latest.current.nav.activeView === 'none') placeFullView();
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      () => undefined,
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [latest, placeFullView]);

  const [advancedSearchActive, setAdvancedSearchActive] = useState(false);
  const advancedSearchConfig = useAdvancedSearchConfig(searchQuery);
  const runAdvancedSearch = (config: AdvancedSearchConfig) => {
    const patch = {
      advancedSearchScope: config.scope,
      advancedSearchSourceIds: config.sourceIds,
      advancedSearchCategoryIds: config.categoryIds,
      useAdvancedSearchForRegular: config.useForRegular,
    };
    useSettingsStore.setState(patch);
    void persistSettings(patch);
    setAdvancedSearchActive(true);
    setSearchQuery(config.query);
    navigate((state, settings) => ({ ...searchIntoGuide(state, settings), advancedSearchOpen: false }));
  };

  const setSearch = (value: string) => {
    setAdvancedSearchActive(false);
    setSearchQuery(value);
    if (value !== '') navigate(searchIntoGuide);
  };

  useAppEvents({
    'zelmo:navigate-view': (detail) => {
      const target = text((detail as { view?: unknown } | null)?.view);
      if (target === undefined) return;
      const outcome = navigateView(latest.current.nav, target, latest.current.settings, { shortcutsOverlay: shortcutsOverlayOpen });
      if (outcome.close === 'shortcutsOverlay') setShortcutsOverlayOpen(false);
      commit(outcome.state);
    },
    'zelmo:gamepad-toggle-overlay': () => setShowControls((shown) => !shown),
    'zelmo:gamepad-volume-step': () => setShowControls(true),
    'zelmo:gamepad-set-volume': () => setShowControls(true),
    'open-settings': (detail) => {
      const fields = (detail ?? {}) as { tab?: unknown; subTab?: unknown; sourceId?: unknown };
      navigate((state) => openSettingsOn(state, text(fields.tab), text(fields.subTab), text(fields.sourceId)));
    },
    'zelmo:gamepad-toggle-transparent-guide': () => navigate(transparentGuideToggle),
    'zelmo:search-vod': (detail) => {
      const { type, title } = (detail ?? {}) as { type?: unknown; title?: unknown };
      if (typeof title !== 'string' || title === '') return;
      const ui = useVodUI.getState();
      if (type === 'movie') {
        ui.setMoviesSearchQuery(title);
        ui.setMoviesSelectedItem(null);
      } else {
        ui.setSeriesSearchQuery(title);
        ui.setSeriesSelectedItem(null);
      }
      navigate((state) => ({ ...state, activeView: type === 'movie' ? 'movies' : 'series' }));
    },
    // A person opens on the VOD page of the title's kind (movies when it is not told).
    'zelmo:navigate-to-person': (detail) => {
      const { personId, type } = (detail ?? {}) as { personId?: unknown; type?: unknown };
      if (typeof personId !== 'string' && typeof personId !== 'number') return;
      const ui = useVodUI.getState();
      if (type === 'series') ui.setSeriesSelectedPerson(personId);
      else ui.setMoviesSelectedPerson(personId);
      navigate((state) => ({ ...state, activeView: type === 'series' ? 'series' : 'movies' }));
    },
    'zelmo:remote-text-input': applyRemoteTextInput,
    'zelmo:remote-search-query': (detail) => {
      const query = text((detail as { query?: unknown } | null)?.query) ?? '';
      setSearchQuery(query);
      if (query.trim() !== '') navigate(searchIntoGuide);
    },
  });

  // Picture-in-picture shows the video alone; leaving it goes back to the guide as it was.
  const [pipMode, setPipMode] = useState(false);
  const beforePip = useRef<{ categoriesOpen: boolean } | null>(null);
  const pipModeChanged = useCallback(
    (pip: boolean) => {
      setPipMode(pip);
      const nav = latest.current.nav;
      if (pip) {
        beforePip.current = { categoriesOpen: nav.categoriesOpen };
        commit({ ...nav, activeView: 'none', categoriesOpen: false });
      } else if (beforePip.current !== null) {
        const { categoriesOpen } = beforePip.current;
        beforePip.current = null;
        commit({ ...nav, activeView: 'guide', categoriesOpen });
      }
    },
    [commit, latest],
  );

  // Back to the player alone: every full view's close action.
  const closeView = useCallback(() => commit(navigateView(latest.current.nav, 'none', latest.current.settings).state), [commit, latest]);
  // The sports hub's video preview, on until the user hides it.
  const [sportsPreview, setSportsPreview] = useState(true);

  const { controlsHoveredRef } = view;
  const controlsHover = useCallback((hovered: boolean) => (controlsHoveredRef.current = hovered), [controlsHoveredRef]);
  const rootClasses = ['app', `active-view-${nav.activeView}`];
  if (!view.showControls) rootClasses.push('controls-hidden');
  if (nav.guideTransparent) rootClasses.push('guide-transparent');
  if (pipMode) rootClasses.push('pip-mode');

  const closeSettings = () => commit({ ...latest.current.nav, showSettingsPopup: false } satisfies NavState);
  const settingsSubTabTaken = useCallback(
    () => commit({ ...latest.current.nav, pendingSettingsSubTab: null }),
    [commit, latest],
  );
  const settingsTabShown = useCallback(
    (tab: string) => commit({ ...latest.current.nav, settingsTab: tab }),
    [commit, latest],
  );

  return (
    <div
      className={rootClasses.join(' ')}
      onMouseMove={view.handleMouseMove}
      onWheel={videoPointer.onWheel}
      onDoubleClick={videoPointer.onDoubleClick}
      onClick={(event) => {
        // The bar's own buttons and the title bar are no click on the video.
        if (!(event.target as Element).closest?.('.player-chrome, .title-bar')) view.handleVideoClick();
      }}
    >
      {view.showControls && !pipMode && (
        <TitleBar
          activeView={nav.activeView}
          searchQuery={searchQuery}
          searchInputRef={view.searchInputRef}
          onLiveTv={() => navigate(liveTvToggle)}
          onPanel={(panel) => navigate((state, settings) => panelToggle(state, panel, settings))}
          onSettings={() => navigate(settingsButton)}
          onAdvancedSearch={() => navigate((state) => ({ ...state, advancedSearchOpen: !state.advancedSearchOpen }))}
          onSearchChange={setSearch}
          onSearchFocus={() => {
            if (searchQuery === '') navigate(searchIntoGuide);
          }}
          layoutPicker={<LayoutPicker layout={multiview.layout} engineMode={multiview.engineMode} onLayout={multiview.switchLayout} onEngineMode={multiview.setEngineMode} />}
        />
      )}
      <AdvancedSearchModal
        isOpen={nav.advancedSearchOpen}
        initialConfig={advancedSearchConfig}
        onSearch={runAdvancedSearch}
        onClose={() => navigate((state) => ({ ...state, advancedSearchOpen: false }))}
      />
      {showsWelcome({
        sourceCount,
        activeView: nav.activeView,
        settingsOpen: nav.showSettingsPopup,
        searchOpen: nav.advancedSearchOpen,
      }) && <Welcome onAddPlaylist={() => emitAppEvent('open-settings', { tab: 'sources', subTab: 'add' })} />}
      <ViewTransition visible={nav.activeView === 'guide'}>
        <LiveTvPage
          title={titles.guide}
          visible={nav.activeView === 'guide'}
          categoriesOpen={nav.categoriesOpen}
          searchQuery={view.isSearchMode ? view.debouncedSearchQuery : ''}
          advancedSearchActive={advancedSearchActive}
          popoutAvailable={isDesktopShell()}
          onShowSidebar={() => commit({ ...latest.current.nav, categoriesOpen: true })}
          onHideSidebar={() => commit({ ...latest.current.nav, categoriesOpen: false })}
          multiviewLayout={multiview.layout}
          onSendToSlot={multiview.sendToSlot}
        />
      </ViewTransition>
      {nav.showSettingsPopup && (
        <SettingsPanel
          initialTab={nav.settingsTab}
          editSourceId={nav.editSourceId}
          pendingSubTabFromParent={nav.pendingSettingsSubTab}
          onPendingSubTabTaken={settingsSubTabTaken}
          onTabChange={settingsTabShown}
          onClose={closeSettings}
        />
      )}
      {PANEL_VIEWS.filter((panel) => panel !== 'jellyfin' || jellyfinEnabled).map((panel) => (
        <ViewTransition key={panel} visible={nav.activeView === panel} keepMounted={panel === 'jellyfin'}>
          {panel === 'movies' || panel === 'series' ? (
            <section className={`view-panel view-panel-vod view-panel-${panel}`} data-view={panel} aria-label={titles[panel]}>
              <VodPage
                type={panel === 'movies' ? 'movie' : 'series'}
                onPlay={(request, mode) => {
                  emitAppEvent(PLAY_VOD_EVENT, { request, mode });
                  // The video shows once something plays: the screen steps aside for it (not for another program).
                  if (mode !== 'external') closeView();
                }}
                onClose={closeView}
              />
            </section>
          ) : panel === 'dvr' ? (
            <section className="view-panel view-panel-dvr" data-view={panel} aria-label={titles[panel]}>
              <DvrDashboard
                onPlay={(recording) => {
                  emitAppEvent(PLAY_RECORDING_EVENT, { recording });
                  closeView();
                }}
                onClose={closeView}
              />
            </section>
          ) : panel === 'calendar' ? (
            <section className="view-panel view-panel-calendar" data-view={panel} aria-label={titles[panel]}>
              <TvCalendarPage onClose={closeView} />
            </section>
          ) : panel === 'sports' ? (
            <section className="view-panel view-panel-sports" data-view={panel} aria-label={titles[panel]}>
              <SportsHub
                visible={nav.activeView === 'sports'}
                onClose={closeView}
                onSearchChannels={setSearch}
                onPlayChannel={switchTo}
                onPlayStream={(streamId) => switchTo({ stream_id: streamId })}
                previewEnabled={sportsPreview}
                onTogglePreview={() => setSportsPreview((on) => !on)}
                preview={
                  <SportsPreview
                    visible={nav.activeView === 'sports'}
                    enabled={sportsPreview}
                    layout={multiview.layout}
                    onClose={closeView}
                  />
                }
              />
            </section>
          ) : panel === 'jellyfin' ? (
            <JellyfinPage visible={nav.activeView === 'jellyfin' && !nav.showSettingsPopup && !nav.advancedSearchOpen} onPlay={playJellyfin} />
          ) : (
            <NamedPanel view={panel} title={titles[panel]} />
          )}
        </ViewTransition>
      ))}
      <PlayerHost
        showControls={view.showControls}
        onPlayingChange={setPlayerPlaying}
        onControlsHover={controlsHover}
        guideTransparent={nav.guideTransparent}
        onToggleTransparentGuide={() => navigate(transparentGuideToggle)}
        onNowPlayingChange={setNowPlaying}
        jellyfinPlay={jellyfinPlay}
        onShowView={showView}
        onPipModeChange={pipModeChanged}
        syncMpvGeometry={multiview.syncMpvGeometry}
        notifyMainLoaded={multiview.notifyMainLoaded}
        mainChannelPlay={mainChannelPlay}
        liveBarExtras={(channel, playChosen) => <TeamStreamsMenu channel={channel} onPlayChannel={playChosen} />}
      />
      <MultiviewOverlay multiview={multiview} activeView={nav.activeView} withSource={withSource} />
      {!pipMode && <ShellWidgets activeView={nav.activeView} showControls={view.showControls} nowPlaying={nowPlaying} layout={multiview.layout} />}
      <LiveSportsWidgets activeView={nav.activeView} showControls={view.showControls} pictureInPicture={pipMode} nowPlaying={nowPlaying} multiview={multiview} mainChannelPlay={mainChannelPlay} />
      <TitleDetailsHost />
      <WatchlistHost onAutoswitch={autoswitchTo} onSwitch={switchTo} />
      <FailoverGroupsHost />
      <PhoneRemoteHost activeView={nav.activeView} searchQuery={searchQuery} multiview={multiview} />
      <ChannelProbeHost onPlayChannel={switchTo} />
      <StalkerDownloadQuestion />
      <UpdateDialogs />
      <StartNotices />
      {shortcutsOverlayOpen && <ShortcutsOverlay bindings={shortcutBindings} onClose={() => setShortcutsOverlayOpen(false)} />}
      <ControllerSearchHost
        onSearch={(query, scope) => {
          useSettingsStore.setState({ advancedSearchScope: scope });
          void persistSettings({ advancedSearchScope: scope });
          setSearch(query);
        }}
      />
      <ToastStack />
      {view.pendingChange !== null && <UnsavedNuvioDialog onAnswer={(answer) => void view.answerPendingChange(answer)} />}
      <div id="hls-fallback-container" hidden />
    </div>
  );
}
