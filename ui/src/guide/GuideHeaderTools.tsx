// Tools of the guide's header that keep state of their own: the source
// refresh with its status, the resolution menu, the button that chooses where
// a chosen channel plays, the stream probe's opener, the playlist list and,
// over long search results, the way back to the top.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { refreshSource } from '../sources';
import { PlaylistListModal } from '../live';
import { errorMessage } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { addToast } from '../common/toastStore';
import { liveModeOf, liveModeTexts, nextLiveMode } from './playerMode';
import { RESOLUTION_FILTERS, type ResolutionFilter } from './resolutionFilter';
import './liveTv.css';

/** "Refresh Source": a sync of the category's source; spinner and status while it runs, then `onDone`. */
export function RefreshSourceButton({ sourceId, onDone }: { sourceId: string; onDone(): void }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<string | null>(null);
  const mounted = useRef(true);
  useEffect(() => () => {
    mounted.current = false;
  }, []);
  const run = () => {
    if (status !== null) return;
    const show = (text: string) => {
      if (mounted.current) setStatus(text);
    };
    show(t('common:starting'));
    // A failure keeps the list as it is and says why (the sync masks the source's secrets in its text).
    void refreshSource(sourceId, show)
      .then((result) => {
        if (!result.success) addToast(t('common:channelSyncFailed', { error: result.error ?? '' }), 'error');
      }, (error: unknown) => addToast(t('common:channelSyncFailed', { error: errorMessage(error) }), 'error'))
      .finally(() => {
        if (!mounted.current) return;
        setStatus(null);
        onDone();
      });
  };
  return (
    <button type="button" className="guide-nav-button guide-refresh-source" disabled={status !== null} aria-busy={status !== null} onClick={run}>
      {status !== null && <span className="guide-spinner guide-tool-spinner" aria-hidden="true" />}
      {status ?? t('common:refreshSource')}
    </button>
  );
}

/** "Playlist Editor": the list of custom playlists and extended sources; its "Revert" runs a full sync of the source. */
export function PlaylistEditorButton() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="guide-nav-button guide-playlist-editor" onClick={() => setOpen(true)}>{t('common:playlistEditor')}</button>
      {open && <PlaylistListModal onClose={() => setOpen(false)} resyncSource={(sourceId) => refreshSource(sourceId, () => undefined)} />}
    </>
  );
}

const RESOLUTION_LABELS: Readonly<Record<ResolutionFilter, string>> = {
  all: 'common:resolutionAll',
  '4k': 'common:resolution4k',
  fhd: 'common:resolutionFhd',
  hd: 'common:resolutionHd',
  sd: 'common:resolutionSd',
};

/** The resolution menu: opens while hovered or clicked; Escape closes it. */
export function ResolutionMenu({ value, onChange }: { value: ResolutionFilter; onChange(value: ResolutionFilter): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div
      className="guide-resolution-menu"
      onMouseLeave={() => setOpen(false)}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && open) {
          event.stopPropagation();
          setOpen(false);
        }
      }}
    >
      <button
        type="button"
        className={`guide-nav-button${value === 'all' ? '' : ' active'}`}
        aria-haspopup="menu"
        aria-expanded={open}
        title={t('common:resolutionFilter')}
        onClick={() => setOpen(true)}
        onMouseEnter={() => setOpen(true)}
      >
        {t('common:resolutionFilterValue', { value: t(RESOLUTION_LABELS[value]) })}
      </button>
      {open && (
        <div className="guide-resolution-list" role="menu" aria-label={t('common:resolutionFilter')}>
          {RESOLUTION_FILTERS.map((choice) => (
            <button
              key={choice}
              type="button"
              role="menuitemradio"
              aria-checked={choice === value}
              className={`guide-resolution-choice${choice === value ? ' active' : ''}`}
              onClick={() => {
                onChange(choice);
                setOpen(false);
              }}
            >
              {t(RESOLUTION_LABELS[choice])}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Where a channel chosen in the guide plays; each press moves to the next mode and stores it. */
export function PlayerModeButton({ popoutAvailable }: { popoutAvailable: boolean }) {
  const { t } = useTranslation();
  const stored = useSettingsStore((s) => s.popoutMode);
  const setMode = useSettingsStore((s) => s.setPopoutMode);
  const mode = liveModeOf(stored, popoutAvailable);
  const texts = liveModeTexts(mode, popoutAvailable);
  return (
    <button
      type="button"
      className={`guide-nav-button guide-player-mode mode-${mode}`}
      title={t(texts.hint)}
      aria-label={t(texts.hint)}
      onClick={() => void setMode(nextLiveMode(stored, popoutAvailable))}
    >
      {t(texts.label)}
    </button>
  );
}

/** The guide's category as the probe screen is opened with it. */
export interface ProbeTarget {
  sourceId?: string;
  categoryKey: string;
  channels?: readonly unknown[];
}

/** "Stream Probe": shown only while the probe screen has installed its opener. */
export function StreamProbeButton({ target }: { target: ProbeTarget }) {
  const { t } = useTranslation();
  const open = window.openChannelProbe;
  if (typeof open !== 'function') return null;
  return (
    <button
      type="button"
      className="guide-nav-button guide-stream-probe"
      title={t('probe:guideButtonTitle')}
      onClick={() => open(target.sourceId, target.categoryKey, target.channels === undefined ? undefined : [...target.channels])}
    >
      {t('probe:title')}
    </button>
  );
}

/** Past this many pixels of scrolling the way back to the top shows. */
const SCROLL_TOP_AFTER_PX = 400;

/**
 * "Scroll to top" over whichever list scrolls inside `area` (the channel
 * results' grid or a programme tab); the offset is read at most once a frame.
 */
export function ScrollToTopButton({ area }: { area: HTMLElement | null }) {
  const { t } = useTranslation();
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (area === null) return undefined;
    let frame = 0;
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!(target instanceof HTMLElement) || frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setScroller(target.scrollTop > SCROLL_TOP_AFTER_PX ? target : null);
      });
    };
    area.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => {
      area.removeEventListener('scroll', onScroll, { capture: true });
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [area]);
  if (scroller === null || !scroller.isConnected) return null;
  return (
    <button type="button" className="guide-nav-button guide-scroll-top" onClick={() => scroller.scrollTo({ top: 0, behavior: 'smooth' })}>
      <span aria-hidden="true">↑</span> {t('common:scrollToTop')}
    </button>
  );
}
