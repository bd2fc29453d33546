// The controls a viewer cell and the main player's bar share: mute and the
// volume slider, and the aspect button with its menu of the five modes.
import { useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { volumeIcon } from '../player';
import { ASPECT_MODES, aspectLabel, type AspectMode } from './canvasRules';

export function AspectMenu({ mode, onChoose }: { mode: AspectMode; onChoose(mode: AspectMode): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="mv-aspect">
      <button type="button" className="mv-control" title={t('player:aspectRatioLabel', { mode: aspectLabel(mode) })} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        {aspectLabel(mode)}
      </button>
      {open && (
        <div className="mv-aspect-menu" role="menu">
          {ASPECT_MODES.map((entry) => (
            <button
              key={entry}
              type="button"
              role="menuitemradio"
              aria-checked={entry === mode}
              className={entry === mode ? 'current' : ''}
              onClick={() => {
                setOpen(false);
                onChoose(entry);
              }}
            >
              {aspectLabel(entry)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export interface SoundControlsProps {
  muted: boolean;
  volume: number;
  max: number;
  onToggleMute(): void;
  onVolume(volume: number): void;
}

/** The slider shows 0 while muted. */
export function SoundControls({ muted, volume, max, onToggleMute, onVolume }: SoundControlsProps) {
  const { t } = useTranslation();
  const label = muted ? t('player:unmute') : t('player:mute');
  return (
    <>
      <button type="button" className="mv-control" title={label} aria-label={label} onClick={onToggleMute}>
        {volumeIcon(muted, volume)}
      </button>
      <input
        type="range"
        className="mv-volume"
        min={0}
        max={max}
        value={muted ? 0 : Math.min(volume, max)}
        aria-label={t('player:volume')}
        onChange={(event) => onVolume(Number(event.target.value))}
      />
    </>
  );
}

export interface ViewerControlsProps {
  muted: boolean;
  volume: number;
  paused: boolean;
  aspect: AspectMode;
  onToggleMute(): void;
  onVolume(volume: number): void;
  onTogglePause(): void;
  onAspect(mode: AspectMode): void;
  onReload(): void;
  onStop(): void;
}

/** A viewer cell's bar, whichever engine plays it; its clicks stay off the cell, whose click swaps it into the main player. */
export function ViewerControls(props: ViewerControlsProps) {
  const { t } = useTranslation();
  const { muted, volume, paused, aspect } = props;
  return (
    <div className="mv-controls" onClick={(event) => event.stopPropagation()}>
      <SoundControls muted={muted} volume={volume} max={100} onToggleMute={props.onToggleMute} onVolume={props.onVolume} />
      <button type="button" className="mv-control" title={paused ? t('player:play') : t('player:pause')} aria-label={paused ? t('player:play') : t('player:pause')} onClick={props.onTogglePause}>
        {paused ? '▶' : '⏸'}
      </button>
      <AspectMenu mode={aspect} onChoose={props.onAspect} />
      <button type="button" className="mv-control" title={t('player:reloadStream')} aria-label={t('player:reloadStream')} onClick={props.onReload}>
        ⟳
      </button>
      <button type="button" className="mv-control" title={t('player:stopClearSlot')} aria-label={t('player:stopClearSlot')} onClick={props.onStop}>
        ■
      </button>
    </div>
  );
}

/** The mouse handlers of a viewer cell: a click swaps an active one into the main player, a right-click opens its menu. */
export function viewerCellHandlers(active: boolean, onSwap: () => void, onContextMenu: (event: ReactMouseEvent) => void) {
  return {
    onClick: (event: ReactMouseEvent) => {
      // The cell's click is no click on the video behind it.
      event.stopPropagation();
      if (active) onSwap();
    },
    onDoubleClick: (event: ReactMouseEvent) => event.stopPropagation(),
    onContextMenu: (event: ReactMouseEvent) => {
      // The cell's own menu, not the one the window offers over the video.
      event.preventDefault();
      event.stopPropagation();
      if (active) onContextMenu(event);
    },
  };
}
