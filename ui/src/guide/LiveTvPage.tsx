// The Live TV page: the category sidebar and the guide panel. The page owns
// the chosen category, the previewed channel, the search's results and the
// sidebar's open menu; playing goes through the player host's event.
import { useCallback, useEffect, useState } from 'react';
import { getLastCategory, setLastCategory } from '../data/operations';
import { type ChannelRow, displayName, PlaylistEditor, type SidebarContextTarget, type SidebarMenu, SidebarMenus, useLiveSearch } from '../live';
import { PLAY_CATCHUP_EVENT, PLAY_CHANNEL_EVENT } from '../player';
import { fetchProviderCategoryOrder, resolvePlayUrl } from '../sources';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { emitAppEvent, useAppEvents } from '../common/pageEvents';
import { CategorySidebar } from './CategorySidebar';
import { ChannelContextMenu } from './ChannelContextMenu';
import { GuidePanel } from './GuidePanel';
import type { CatchupRequest } from './programBlock';
import { SidebarEdge } from './SidebarEdge';
import type { Rect } from './liveRules';
import { liveModeOf } from './playerMode';

export interface LiveTvPageProps {
  title: string;
  visible: boolean;
  categoriesOpen: boolean;
  /** The title bar's search, once long enough; empty otherwise. */
  searchQuery: string;
  /** The search was started from the advanced search dialog: its filters and scope apply. */
  advancedSearchActive?: boolean;
  onShowSidebar(): void;
  onHideSidebar(): void;
  onVideoRect?: (rect: Rect | null) => void;
  /** The pop-out player exists: the guide's mode button offers it. */
  popoutAvailable?: boolean;
  /** The multiview layout in force: the preview lays out its cells and the channel menu offers its viewers. */
  multiviewLayout?: string;
  onSendToSlot?: (slot: number, name: string, url: string, source: string | null) => void;
}

// The choice outlives the page's unmounting while the guide is hidden.
let chosenThisSession: string | null | undefined;
const SELECT_CATEGORY_EVENT = 'zelmo:guide-select-category';

/** The guide's chosen category, null for none. */
export function guideCategory(): string | null {
  return chosenThisSession ?? null;
}

/** Chooses the guide's category from outside the page (the phone remote), shown or not. */
export function selectGuideCategory(key: string): void {
  if (chosenThisSession === key) return;
  chosenThisSession = key;
  void setLastCategory(key).catch(() => undefined);
  emitAppEvent(SELECT_CATEGORY_EVENT, { key });
}

export function LiveTvPage(props: LiveTvPageProps) {
  const [categoryKey, setCategoryKey] = useState<string | null>(chosenThisSession ?? null);
  const defaultCategory = useSettingsStore((s) => s.defaultCategory);
  const settingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded) === true;
  // At the first showing: the default category, or the last one chosen when the default says so.
  useEffect(() => {
    if (chosenThisSession !== undefined || !settingsLoaded) return;
    let gone = false;
    const apply = (key: unknown) => {
      if (gone || chosenThisSession !== undefined) return;
      chosenThisSession = typeof key === 'string' && key !== '' ? key : null;
      setCategoryKey(chosenThisSession);
    };
    if (defaultCategory === '__last__' || defaultCategory === undefined) void getLastCategory().then(apply, () => apply(null));
    else apply(defaultCategory);
    return () => {
      gone = true;
    };
  }, [settingsLoaded, defaultCategory]);
  const autohide = useSettingsStore((s) => s.categorySidebarAutohide) === true;
  const { onHideSidebar } = props;
  const choose = useCallback((key: string | null) => {
    if (autohide && key !== chosenThisSession) onHideSidebar();
    chosenThisSession = key;
    setCategoryKey(key);
    void setLastCategory(key ?? '').catch(() => undefined);
  }, [autohide, onHideSidebar]);
  useAppEvents({ [SELECT_CATEGORY_EVENT]: () => setCategoryKey(chosenThisSession ?? null) });
  const [previewed, setPreviewed] = useState<ChannelRow | null>(null);
  const popoutAvailable = props.popoutAvailable === true;
  const play = useCallback((channel: ChannelRow) => {
    // In the external mode the channel goes to the user's player; the preview keeps what it plays.
    if (liveModeOf(useSettingsStore.getState().popoutMode, popoutAvailable) === 'external') {
      emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, mode: 'external' });
      return;
    }
    setPreviewed(channel);
    emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, sourceId: channel.source_id, url: channel.direct_url });
  }, [popoutAvailable]);
  const playCatchup = useCallback((channel: ChannelRow, request: CatchupRequest) => {
    setPreviewed(channel);
    emitAppEvent(PLAY_CATCHUP_EVENT, { streamId: channel.stream_id, title: request.title, startMs: request.startMs, durationMinutes: request.durationMinutes });
  }, []);
  const search = useLiveSearch(props.visible ? props.searchQuery : '', props.advancedSearchActive === true);
  const [menu, setMenu] = useState<SidebarMenu | null>(null);
  const [creating, setCreating] = useState(false);
  const [editingPlaylist, setEditingPlaylist] = useState<{ id: string; name: string } | null>(null);
  const editPlaylist = useCallback((id: string, name: string) => setEditingPlaylist({ id, name }), []);
  const openMenu = useCallback((target: SidebarContextTarget, at: { x: number; y: number }) => setMenu({ target, at }), []);
  const close = useCallback(() => emitAppEvent('zelmo:navigate-view', { view: 'none' }), []);
  // The menu of a channel cell or search row; it offers the pop-out and the multiview viewers.
  const [channelMenu, setChannelMenu] = useState<{ channel: ChannelRow; at: { x: number; y: number } } | null>(null);
  const openChannelMenu = useCallback((channel: ChannelRow, at: { x: number; y: number }) => setChannelMenu({ channel, at }), []);
  const sendToExternal = useCallback((channel: ChannelRow) => emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, mode: 'external' }), []);
  const playInPopout = useCallback((channel: ChannelRow) => emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, mode: 'popout' }), []);
  const { onSendToSlot } = props;
  // A viewer plays the address the main player would: a stored bare id or portal link becomes the stream's own address.
  const sendToSlot = useCallback(
    (slot: number, channel: ChannelRow) => {
      const url = typeof channel.direct_url === 'string' ? channel.direct_url : '';
      if (url === '') return;
      void resolvePlayUrl(channel.source_id, url).then(
        (resolved) => onSendToSlot?.(slot, displayName(channel), resolved.url, resolved.sourceName ?? null),
        () => undefined,
      );
    },
    [onSendToSlot],
  );
  return (
    <section className="view-panel view-panel-guide guide-page live-tv-page" data-view="guide" aria-label={props.title}>
      {props.categoriesOpen && props.visible && (
        <CategorySidebar
          selectedKey={categoryKey}
          onSelect={choose}
          visible={props.visible}
          onClose={props.onHideSidebar}
          onContextMenu={openMenu}
          onCreate={() => setCreating(true)}
          onEditPlaylist={editPlaylist}
          editedPlaylistId={editingPlaylist?.id ?? null}
          autohide={autohide}
        />
      )}
      {!props.categoriesOpen && props.visible && <SidebarEdge autohide={autohide} onShow={props.onShowSidebar} />}
      <SidebarMenus
        menu={menu}
        onCloseMenu={() => setMenu(null)}
        creating={creating}
        onCloseCreate={() => setCreating(false)}
        selectedKey={categoryKey}
        onSelect={choose}
        fetchServerOrder={fetchProviderCategoryOrder}
        onEditPlaylist={editPlaylist}
      />
      {editingPlaylist !== null && (
        <PlaylistEditor playlistId={editingPlaylist.id} playlistName={editingPlaylist.name} onClose={() => setEditingPlaylist(null)} />
      )}
      <GuidePanel
        categoryKey={categoryKey}
        visible={props.visible}
        searchQuery={props.searchQuery}
        search={search}
        onClose={close}
        onPlay={play}
        onCatchup={playCatchup}
        previewed={previewed}
        onVideoRect={props.onVideoRect}
        onChannelContextMenu={openChannelMenu}
        popoutAvailable={popoutAvailable}
        multiviewLayout={props.multiviewLayout}
      />
      {channelMenu !== null && (
        <ChannelContextMenu
          key={`${channelMenu.channel.stream_id}:${channelMenu.at.x}:${channelMenu.at.y}`}
          channel={channelMenu.channel}
          at={channelMenu.at}
          onClose={() => setChannelMenu(null)}
          onSendToExternal={sendToExternal}
          onPlayInPopout={popoutAvailable ? playInPopout : undefined}
          layout={props.multiviewLayout}
          onSendToSlot={props.onSendToSlot === undefined ? undefined : sendToSlot}
        />
      )}
    </section>
  );
}
