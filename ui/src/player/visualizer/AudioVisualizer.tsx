// The radio visualiser: what the video area shows while a stream without
// video plays. It draws the desktop's "audio-spectrum-data" frames as bars,
// a ring or a waveform, or shows a turning disc, with the channel's card; with
// no fresh frame while playing it animates its own beat so it never freezes.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { listen } from '../../bridge';
import type { Channel } from '../../live';
import { drawCircular, drawSpectrum, drawWave } from './visualizerDraw';
import { VisualizerEngine, type SpectrumSource } from './visualizerEngine';
import { groupLine, type VisualizerMode } from './visualizerRules';
import './visualizer.css';

export const SPECTRUM_EVENT = 'audio-spectrum-data';

/** The desktop's frames through the page bridge; a failing subscription leaves the pattern. */
export const desktopSpectrum: SpectrumSource = (handler) => {
  let stop: (() => void) | null = null;
  let stopped = false;
  listen<unknown>(SPECTRUM_EVENT, (event) => handler(event.payload))
    .then((unlisten) => {
      if (stopped) unlisten();
      else stop = unlisten;
    })
    .catch(() => undefined);
  return () => {
    stopped = true;
    stop?.();
  };
};

const CANVAS_MODES = new Set<VisualizerMode>(['spectrum', 'circular', 'wave']);
const DRAW = { spectrum: drawSpectrum, circular: drawCircular, wave: drawWave } as const;

const PICKER: { mode: VisualizerMode; icon: string; title: string }[] = [
  { mode: 'spectrum', icon: '📊', title: 'player:visualizerSpectrum' },
  { mode: 'circular', icon: '⭕', title: 'player:visualizerCircular' },
  { mode: 'wave', icon: '🌊', title: 'player:visualizerWave' },
  { mode: 'vinyl', icon: '💿', title: 'player:visualizerVinylDisc' },
  { mode: 'off', icon: '🚫', title: 'player:visualizerOffTitle' },
];

export interface AudioVisualizerProps {
  mode: VisualizerMode;
  channel: Pick<Channel, 'name' | 'stream_icon' | 'category_ids'> | null;
  playing: boolean;
  compact?: boolean;
  programTitle?: string;
  categoryName?: string;
  onModeChange?(mode: VisualizerMode): void;
  className?: string;
  /** Where frames come from; the desktop's capture unless a test gives its own. */
  source?: SpectrumSource;
}

function useCanvasDrawing(engine: VisualizerEngine, canvas: HTMLCanvasElement | null, mode: VisualizerMode, playing: boolean, compact: boolean) {
  useEffect(() => {
    if (canvas === null || !CANVAS_MODES.has(mode)) return;
    const draw = DRAW[mode as keyof typeof DRAW];
    // The canvas follows its parent's box at device resolution, resized only when that changes.
    const resize = () => {
      const box = canvas.parentElement?.getBoundingClientRect();
      if (box === undefined) return;
      const ratio = window.devicePixelRatio || 1;
      const width = Math.round(box.width * ratio);
      const height = Math.round(box.height * ratio);
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
    };
    resize();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(resize);
    if (canvas.parentElement !== null) observer?.observe(canvas.parentElement);
    window.addEventListener('resize', resize);
    let frameId = 0;
    const frame = () => {
      const now = performance.now();
      const ratio = window.devicePixelRatio || 1;
      const width = canvas.width / ratio;
      const height = canvas.height / ratio;
      engine.tick(now, playing);
      const ctx = canvas.getContext('2d');
      if (ctx !== null && width > 0 && height > 0) {
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.clearRect(0, 0, width, height);
        draw(engine, { ctx, width, height, now, playing, compact });
      }
      frameId = requestAnimationFrame(frame);
    };
    frameId = requestAnimationFrame(frame);
    return () => {
      cancelAnimationFrame(frameId);
      observer?.disconnect();
      window.removeEventListener('resize', resize);
    };
  }, [engine, canvas, mode, playing, compact]);
}

function ModePicker({ mode, onModeChange }: { mode: VisualizerMode; onModeChange(mode: VisualizerMode): void }) {
  const { t } = useTranslation();
  // The picker's clicks stay here: the video area below would take them as its own.
  const stop = (event: ReactMouseEvent) => event.stopPropagation();
  return (
    <div className="zelmo-visualizer-picker" onClick={stop} onDoubleClick={stop} onMouseDown={stop}>
      {PICKER.map((entry) => (
        <button
          key={entry.mode}
          type="button"
          className={entry.mode === mode ? 'active' : undefined}
          title={t(entry.title)}
          aria-label={t(entry.title)}
          aria-pressed={entry.mode === mode}
          onClick={() => onModeChange(entry.mode)}
        >
          <span aria-hidden="true">{entry.icon}</span>
        </button>
      ))}
    </div>
  );
}

export function AudioVisualizer({ mode, channel, playing, compact = false, programTitle, categoryName, onModeChange, className = '', source = desktopSpectrum }: AudioVisualizerProps) {
  const { t } = useTranslation();
  const engine = useRef<VisualizerEngine | null>(null);
  engine.current ??= new VisualizerEngine();
  // The canvas as state, so that drawing starts once it is mounted.
  const [canvasElement, setCanvasElement] = useState<HTMLCanvasElement | null>(null);
  useEffect(() => engine.current!.connect(source), [source]);
  useCanvasDrawing(engine.current, canvasElement, mode, playing, compact);

  const classes = ['zelmo-audio-visualizer', compact ? 'compact-visualizer' : '', `mode-${mode}`, className].filter(Boolean).join(' ');
  const group = channel === null ? '' : groupLine(categoryName, channel.category_ids);
  const logo = channel?.stream_icon ?? null;
  return (
    <div className={classes} data-playing={playing ? 'true' : 'false'}>
      {mode !== 'off' && <div className="zelmo-visualizer-glow" aria-hidden="true" />}
      {CANVAS_MODES.has(mode) && <canvas className="zelmo-visualizer-canvas" ref={setCanvasElement} aria-hidden="true" />}
      {mode === 'vinyl' && (
        <div className={`zelmo-vinyl${playing ? ' spinning' : ''}`} aria-hidden="true">
          <div className="zelmo-vinyl-disc">
            <span className="zelmo-vinyl-ring ring-1" />
            <span className="zelmo-vinyl-ring ring-2" />
            <span className="zelmo-vinyl-ring ring-3" />
            <span className="zelmo-vinyl-hub">{logo ? <img src={logo} alt="" /> : '🎵'}</span>
          </div>
          <span className="zelmo-vinyl-arm" />
        </div>
      )}
      {mode !== 'off' && (
        <div className="zelmo-visualizer-card">
          {mode !== 'vinyl' && logo && <img className="zelmo-visualizer-logo" src={logo} alt="" />}
          {group !== '' && <div className="zelmo-visualizer-group">{group}</div>}
          <div className="zelmo-visualizer-name">{channel?.name || t('player:radioStation')}</div>
          {programTitle && (
            <div className="zelmo-visualizer-program">
              <span className="zelmo-visualizer-badge">{t('player:liveAudio')}</span>
              <span>{programTitle}</span>
            </div>
          )}
        </div>
      )}
      {compact && onModeChange !== undefined && <ModePicker mode={mode} onModeChange={onModeChange} />}
    </div>
  );
}
