// The controls a viewer cell and the main player's bar share: mute and the
// volume slider, and the aspect button with its menu of the five modes.
import { useState } from 'react';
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
