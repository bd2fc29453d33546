// One viewer of the native engine: the desktop's canvas slot plays the
// stream and sends each frame over a byte channel; the cell paints it and
// acknowledges it, which lets the next one come. The slot runs exactly while
// the cell shows an active slot with an address; a hidden overlay, another
// channel or the cell's removal stops it.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../bridge';
import { Channel } from '../bridge/channel';
import { viewerCellHandlers, ViewerControls } from './CellControls';
import { aspectSetting, canvasResizeSize, canvasStartSize, cellTitle, readFrame, type AspectMode } from './canvasRules';
import type { Slot } from './layoutRules';

export const RESIZE_SETTLE_MS = 50;

const ignore = () => undefined;

export interface CanvasCellProps {
  slot: Slot;
  /** The overlay is hidden: the slot stops until it shows again. */
  hidden: boolean;
  withSource: boolean;
  onSwap(): void;
  onContextMenu(event: MouseEvent): void;
  onReload(): void;
  onStop(): void;
}

/** Sets a property of the cell's player; a refused one changes nothing the cell relies on. */
const setProperty = (slotId: number, property: string, value: unknown) =>
  void invoke('multiview_canvas_set_property', { slotId, property, value }).catch(ignore);

export function CanvasCell({ slot, hidden, withSource, onSwap, onContextMenu, onReload, onStop }: CanvasCellProps) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const root = useRef<HTMLDivElement | null>(null);
  const [muted, setMuted] = useState(true);
  const [volume, setVolume] = useState(100);
  const [paused, setPaused] = useState(false);
  const [aspect, setAspect] = useState<AspectMode>('fit');
  const sound = useRef({ muted, volume });
  sound.current = { muted, volume };
  const playing = slot.active && slot.channelUrl !== null && !hidden;

  useEffect(() => {
    const slotId = slot.id;
    if (!playing || slot.channelUrl === null || canvas.current === null) {
      void invoke('multiview_canvas_stop', { slotId }).catch(ignore);
      return undefined;
    }
    const target = canvas.current;
    const context = target.getContext('2d', { alpha: false });
    const box = root.current?.getBoundingClientRect();
    const size = canvasStartSize(box === undefined ? null : { width: box.width, height: box.height }, window.devicePixelRatio || 1);
    target.width = size.width;
    target.height = size.height;
    const channel = new Channel((message) => {
      const frame = readFrame(message);
      if (frame !== null && context !== null) {
        if (target.width !== frame.width || target.height !== frame.height) {
          target.width = frame.width;
          target.height = frame.height;
        }
        context.putImageData(new ImageData(frame.pixels, frame.width, frame.height), 0, 0);
      }
      // A frame that could not be painted is acknowledged too: the next one must come.
      void invoke('multiview_canvas_ack', { slotId }).catch(ignore);
    });
    // The slot exists on the desktop only once its start has answered: what is sent for it before then is lost.
    const started = invoke('multiview_canvas_start', { slotId, url: slot.channelUrl, width: size.width, height: size.height, channel }).then(
      () => true,
      () => false,
    );
    void started.then((ok) => {
      if (!ok) return;
      setProperty(slotId, 'mute', sound.current.muted);
      setProperty(slotId, 'volume', sound.current.volume);
    });
    setPaused(false);

    let settle: ReturnType<typeof setTimeout> | null = null;
    const observer = typeof ResizeObserver === 'undefined' || root.current === null
      ? null
      : new ResizeObserver(() => {
        if (settle !== null) clearTimeout(settle);
        settle = setTimeout(() => {
          settle = null;
          const now = root.current?.getBoundingClientRect();
          if (now === undefined || now.width <= 0 || now.height <= 0) return;
          const wanted = canvasResizeSize({ width: now.width, height: now.height }, window.devicePixelRatio || 1);
          void started.then((ok) => (ok ? invoke('multiview_canvas_resize', { slotId, ...wanted }).catch(ignore) : undefined));
        }, RESIZE_SETTLE_MS);
      });
    if (root.current !== null) observer?.observe(root.current);
    return () => {
      observer?.disconnect();
      if (settle !== null) clearTimeout(settle);
      channel.close();
      void invoke('multiview_canvas_stop', { slotId }).catch(ignore);
    };
  }, [slot.id, slot.channelUrl, playing]);

  const toggleMute = () => {
    setProperty(slot.id, 'mute', !muted);
    setMuted(!muted);
  };
  const changeVolume = (value: number) => {
    if (muted && value > 0) {
      setProperty(slot.id, 'mute', false);
      setMuted(false);
    }
    setProperty(slot.id, 'volume', value);
    setVolume(value);
  };
  const togglePause = () => {
    setProperty(slot.id, 'pause', !paused);
    setPaused(!paused);
  };
  const chooseAspect = (mode: AspectMode) => {
    for (const [property, value] of aspectSetting(mode).properties) setProperty(slot.id, property, value);
    setAspect(mode);
  };
  const title = cellTitle(slot.channelName, slot.sourceName, withSource);

  return (
    <div
      ref={root}
      className={`mv-cell mv-canvas-cell${slot.active ? ' active' : ' empty'}`}
      data-slot={slot.id}
      title={slot.active ? t('player:clickToSwapMain', { name: slot.channelName ?? '' }) : undefined}
      {...viewerCellHandlers(slot.active, onSwap, onContextMenu)}
    >
      <canvas ref={canvas} className="mv-canvas" style={{ objectFit: aspectSetting(aspect).fit }} />
      <div className="mv-badge">
        <span className="mv-badge-slot">{slot.id}</span>
        <span className="mv-badge-engine">LIBMPV</span>
        {title !== '' && <span className="mv-badge-name">{title}</span>}
      </div>
      {slot.active && (
        <ViewerControls
          muted={muted} volume={volume} paused={paused} aspect={aspect}
          onToggleMute={toggleMute} onVolume={changeVolume} onTogglePause={togglePause} onAspect={chooseAspect} onReload={onReload} onStop={onStop}
        />
      )}
      {!slot.active && <div className="mv-empty">{t('player:viewerLabel', { slot: slot.id })}</div>}
    </div>
  );
}
