// One viewer of the in-page engine: a video element fed by hls.js, whose
// playlists and segments come through the desktop's HTTP client. The player
// runs while the cell shows an active slot with an address, also while the
// overlay is hidden; its removal destroys it, which aborts its transfers.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type HlsType from 'hls.js';
import { fetchProxy } from '../bridge/windowObjects/fetchProxy';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import { viewerCellHandlers, ViewerControls } from './CellControls';
import { aspectSetting, cellTitle, type AspectMode } from './canvasRules';
import { fatalErrorCounter, HLS_PLAYER_CONFIG, hlsPlaylistUrl, proxyLoader, type FatalKind } from './hlsRules';
import type { Slot } from './layoutRules';

export type HlsModule = { default: typeof HlsType };
const loadHlsModule = (): Promise<HlsModule> => import('hls.js');

export interface HlsCellProps {
  slot: Slot;
  withSource: boolean;
  /** The user agent the stream is fetched with. */
  userAgent?: string;
  onSwap(): void;
  onContextMenu(event: MouseEvent): void;
  onReload(): void;
  onStop(): void;
  /** Switches the viewers to the native engine, offered where this one cannot play. */
  onUseNative(): void;
  /** Where hls.js comes from; a test hands in its own. */
  loadHls?: () => Promise<HlsModule>;
}

/** Plays or pauses an in-page viewer from outside its cell (the cell's context menu); the cell follows the video. */
export function setHlsViewerPaused(slotId: number, paused: boolean): void {
  const element = document.querySelector<HTMLVideoElement>(`.mv-hls-cell[data-slot="${slotId}"] video`);
  if (element === null) return;
  if (paused) element.pause();
  else void element.play()?.catch(() => undefined);
}

type Problem = { kind: 'fatal'; details: string } | { kind: 'unsupported' } | null;

export function HlsCell({ slot, withSource, userAgent, onSwap, onContextMenu, onReload, onStop, onUseNative, loadHls = loadHlsModule }: HlsCellProps) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement | null>(null);
  const [muted, setMuted] = useState(true);
  const [volume, setVolume] = useState(100);
  const [paused, setPaused] = useState(false);
  const [aspect, setAspect] = useState<AspectMode>('fill');
  const [problem, setProblem] = useState<Problem>(null);
  const url = slot.active ? slot.channelUrl : null;

  useEffect(() => {
    const element = video.current;
    setProblem(null);
    setMuted(true);
    setVolume(100);
    setPaused(false);
    if (element === null) return undefined;
    if (url === null) {
      element.removeAttribute('src');
      element.load();
      return undefined;
    }
    element.muted = true;
    element.volume = 1;
    const source = hlsPlaylistUrl(url);
    const followPause = () => setPaused(element.paused);
    element.addEventListener('play', followPause);
    element.addEventListener('pause', followPause);
    let player: HlsType | null = null;
    let retry: ReturnType<typeof setTimeout> | null = null;
    let over = false;
    const play = () => void element.play()?.catch(() => undefined);
    void loadHls().then(
      ({ default: Hls }) => {
        if (over) return;
        if (!Hls.isSupported()) {
          if (element.canPlayType('application/vnd.apple.mpegurl') !== '') {
            element.src = source;
            play();
          } else setProblem({ kind: 'unsupported' });
          return;
        }
        const hls = new Hls({ ...HLS_PLAYER_CONFIG, loader: proxyLoader(() => window.fetchProxy ?? fetchProxy, userAgent) });
        player = hls;
        const nextStep = fatalErrorCounter();
        hls.on(Hls.Events.MANIFEST_PARSED, () => {
          element.muted = true;
          play();
        });
        hls.on(Hls.Events.ERROR, (_event, data) => {
          if (!data.fatal) return;
          const kind: FatalKind = data.type === Hls.ErrorTypes.NETWORK_ERROR ? 'network' : data.type === Hls.ErrorTypes.MEDIA_ERROR ? 'media' : 'other';
          const step = nextStep(kind, String(data.details ?? data.type), Date.now());
          if (step.action === 'fail') {
            logWarn('[Multiview] HLS viewer stopped:', step.details, redactSecrets(source));
            setProblem({ kind: 'fatal', details: step.details });
            hls.destroy();
            player = null;
            return;
          }
          if (retry !== null) clearTimeout(retry);
          retry = setTimeout(() => {
            retry = null;
            if (step.action === 'restart') hls.startLoad();
            else hls.recoverMediaError();
          }, step.afterMs);
        });
        hls.loadSource(source);
        hls.attachMedia(element);
      },
      () => {
        if (over) return;
        if (element.canPlayType('application/vnd.apple.mpegurl') !== '') {
          element.src = source;
          play();
        } else setProblem({ kind: 'unsupported' });
      },
    );
    return () => {
      over = true;
      element.removeEventListener('play', followPause);
      element.removeEventListener('pause', followPause);
      if (retry !== null) clearTimeout(retry);
      // Destroying the player aborts its loaders, and with them the transfers on the desktop.
      player?.destroy();
      player = null;
      element.removeAttribute('src');
      element.load();
    };
  }, [url, userAgent, loadHls]);

  const toggleMute = () => {
    if (video.current !== null) video.current.muted = !muted;
    setMuted(!muted);
  };
  const changeVolume = (value: number) => {
    const element = video.current;
    if (muted && value > 0) {
      if (element !== null) element.muted = false;
      setMuted(false);
    }
    if (element !== null) element.volume = Math.min(Math.max(value / 100, 0), 1);
    setVolume(value);
  };
  const togglePause = () => {
    const element = video.current;
    if (element !== null) {
      if (paused) void element.play()?.catch(() => undefined);
      else element.pause();
    }
    setPaused(!paused);
  };
  const stop = (event: MouseEvent) => event.stopPropagation();
  const title = cellTitle(slot.channelName, slot.sourceName, withSource);

  return (
    <div
      className={`mv-cell mv-hls-cell${slot.active ? ' active' : ' empty'}`}
      data-slot={slot.id}
      title={slot.active ? t('player:clickToSwapMain', { name: slot.channelName ?? '' }) : undefined}
      {...viewerCellHandlers(slot.active, onSwap, onContextMenu)}
    >
      <video ref={video} className="mv-video" muted playsInline style={{ objectFit: aspectSetting(aspect).fit }} />
      <div className="mv-badge">
        <span className="mv-badge-slot">{slot.id}</span>
        <span className="mv-badge-engine">HLS</span>
        {title !== '' && <span className="mv-badge-name">{title}</span>}
      </div>
      {problem !== null && (
        <div className="mv-cell-problem" role="alert" onClick={stop}>
          <span>{problem.kind === 'fatal' ? t('player:hlsFatalError', { defaultValue: 'Fatal stream error: {{details}}', details: problem.details }) : t('player:hlsNotSupported', { defaultValue: 'HLS is not supported in this environment.' })}</span>
          {problem.kind === 'unsupported' && (
            <button type="button" className="mv-engine-pill" title={t('player:mpvInDom')} onClick={onUseNative}>
              MPV
            </button>
          )}
        </div>
      )}
      {slot.active && (
        <ViewerControls
          muted={muted} volume={volume} paused={paused} aspect={aspect}
          onToggleMute={toggleMute} onVolume={changeVolume} onTogglePause={togglePause} onAspect={setAspect} onReload={onReload} onStop={onStop}
        />
      )}
      {!slot.active && (
        <div className="mv-empty">
          <span>{t('player:viewerLabel', { slot: slot.id })}</span>
          <span className="mv-empty-hint">Right-click a channel → Send to Viewer</span>
        </div>
      )}
    </div>
  );
}
