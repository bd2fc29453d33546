// What the shell draws over the full-window video: the widget bar while a live
// channel plays with the controls shown, the home screen (logo, sync status and
// widget panel) while nothing plays, and the widget menu of a right click.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { MenuPoint } from '../../live';
import type { NowPlaying } from '../../player';
import { useSyncUI } from '../../sources';
import { uiVersionFromSetting } from '../../theme/uiVersion';
import { ShellIcon } from './ShellIcon';
import { WidgetBar } from './WidgetBar';
import { CustomGroupPicker, HomeWidgetPanel, VideoWidgetMenu } from './WidgetMenus';
import { syncRuns, syncStatusLine } from './widgetTexts';

/** The multiview layouts that fill the window with cells: no widgets over them. */
const CELL_LAYOUTS = new Set(['sbs', 'bigbottom', '2x2']);

/** Whether the bar shows: on "none", controls shown, a live channel, no picture-in-picture, no cell layout. */
export function widgetBarShows(state: { activeView: string; showControls: boolean; nowPlaying: NowPlaying; pictureInPicture?: boolean; layout?: string }): boolean {
  return (
    state.activeView === 'none' &&
    state.showControls &&
    state.nowPlaying.live &&
    state.pictureInPicture !== true &&
    !CELL_LAYOUTS.has(state.layout ?? '')
  );
}

/** Whether the home screen shows: on "none" with nothing playing and no error. */
export const homeShows = (activeView: string, nowPlaying: NowPlaying) => activeView === 'none' && nowPlaying.idle && !nowPlaying.error;

// Presses on these are no press on the video.
const NOT_VIDEO = '.title-bar, .player-chrome, .widget-bar, .widget-menu, .home-widget-panel, [role="dialog"], input, textarea, select';

function SyncStatus() {
  const { t } = useTranslation();
  const flags = useSyncUI();
  if (!syncRuns(flags)) return <div className="home-sync-status" />;
  return (
    <div className="home-sync-status" role="status">
      <span className="guide-spinner home-sync-spinner" aria-hidden="true" />
      <span className="home-sync-text">{syncStatusLine(flags, t)}</span>
    </div>
  );
}

export function ShellWidgets({ activeView, showControls, nowPlaying, layout = 'main' }: { activeView: string; showControls: boolean; nowPlaying: NowPlaying; layout?: string }) {
  const [menuAt, setMenuAt] = useState<MenuPoint | null>(null);
  const [picking, setPicking] = useState(false);
  const v3 = uiVersionFromSetting(useSettingsStore((s) => s.modernUiEnabled)) === 'v3';
  const onNone = activeView === 'none';

  useEffect(() => {
    if (!onNone) return;
    const onContextMenu = (event: MouseEvent) => {
      if ((event.target as Element | null)?.closest?.(NOT_VIDEO)) return;
      event.preventDefault();
      setMenuAt({ x: event.clientX, y: event.clientY });
    };
    window.addEventListener('contextmenu', onContextMenu);
    return () => window.removeEventListener('contextmenu', onContextMenu);
  }, [onNone]);

  return (
    <>
      {homeShows(activeView, nowPlaying) && layout === 'main' && (
        <div className="home-screen">
          <div className="home-placeholder">
            <ShellIcon className="home-shell-icon" />
            <SyncStatus />
          </div>
          <HomeWidgetPanel v3={v3} onPickGroup={() => setPicking(true)} />
        </div>
      )}
      {widgetBarShows({ activeView, showControls, nowPlaying, layout }) && <WidgetBar playingId={nowPlaying.streamId} channelName={nowPlaying.name ?? ''} />}
      {menuAt !== null && onNone && (
        <VideoWidgetMenu position={menuAt} onClose={() => setMenuAt(null)} onPickGroup={() => setPicking(true)} />
      )}
      {picking && <CustomGroupPicker onClose={() => setPicking(false)} />}
    </>
  );
}
