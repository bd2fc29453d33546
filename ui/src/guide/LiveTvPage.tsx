// The Live TV page: the category sidebar and the guide panel. The page owns
// the chosen category and the previewed channel; playing goes through the
// player host's event.
import { useCallback, useState } from 'react';
import type { ChannelRow } from '../live/channelOrder';
import { PLAY_CHANNEL_EVENT } from '../player/PlayerHost';
import { emitAppEvent } from '../shell/pageEvents';
import { CategorySidebar, type SidebarContextTarget } from './CategorySidebar';
import { GuidePanel } from './GuidePanel';
import type { Rect } from './liveRules';

export interface LiveTvPageProps {
  title: string;
  visible: boolean;
  categoriesOpen: boolean;
  /** The title bar's search, once long enough; empty otherwise. */
  searchQuery: string;
  onShowSidebar(): void;
  onHideSidebar(): void;
  onVideoRect?: (rect: Rect | null) => void;
  /** Right-clicks on sidebar entries and channel cells, for the menus that own them. */
  onSidebarContextMenu?: (target: SidebarContextTarget, at: { x: number; y: number }) => void;
  onChannelContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
}

export function LiveTvPage(props: LiveTvPageProps) {
  const [categoryKey, setCategoryKey] = useState<string | null>(null);
  const [previewed, setPreviewed] = useState<ChannelRow | null>(null);
  const play = useCallback((channel: ChannelRow) => {
    setPreviewed(channel);
    emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id });
  }, []);
  const close = useCallback(() => emitAppEvent('zelmo:navigate-view', { view: 'none' }), []);
  return (
    <section className="view-panel view-panel-guide guide-page live-tv-page" data-view="guide" aria-label={props.title}>
      {props.categoriesOpen && props.visible && (
        <CategorySidebar
          selectedKey={categoryKey}
          onSelect={setCategoryKey}
          visible={props.visible}
          onClose={props.onHideSidebar}
          onContextMenu={props.onSidebarContextMenu}
        />
      )}
      <GuidePanel
        categoryKey={categoryKey}
        visible={props.visible}
        searchQuery={props.searchQuery}
        categoriesOpen={props.categoriesOpen}
        onShowSidebar={props.onShowSidebar}
        onClose={close}
        onPlay={play}
        previewed={previewed}
        onVideoRect={props.onVideoRect}
        onChannelContextMenu={props.onChannelContextMenu}
      />
    </section>
  );
}
