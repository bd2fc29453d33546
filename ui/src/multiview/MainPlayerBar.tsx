// The main player's bar in its layout placeholder: slot 1, what plays, and
// the controls of the one main player (the same operations the player's own
// bar and the guide's mini bar use).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../common/pageEvents';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { Bridge, REPLAY_LAST_STREAM_EVENT, setMainVolume, toggleMainMute, useMainPlayerStatus } from '../player';
import { ASPECT_MODES, aspectLabel, type AspectMode } from './canvasRules';

export function MainPlayerBar({ name }: { name: string | null }) {
  const { t } = useTranslation();
  const status = useMainPlayerStatus();
  const maxVolume = Number(useSettingsStore((s) => s.subtitleSettings)?.audioMaxVolume) || 100;
  const [aspect, setAspect] = useState<AspectMode>('fit');
  const [aspectOpen, setAspectOpen] = useState(false);
  const muted = status.muted;
  return (
    <div className="mv-main-bar" onClick={(event) => event.stopPropagation()}>
      <span className="mv-badge-slot">1</span>
      <span className="mv-main-name">{name ?? t('player:mainPlayer')}</span>
      <button type="button" className="mv-control" aria-label={muted ? t('player:unmute') : t('player:mute')} title={muted ? t('player:unmute') : t('player:mute')} onClick={toggleMainMute}>
        {muted ? '🔇' : '🔊'}
      </button>
      <input
        type="range"
        className="mv-volume"
        min={0}
        max={maxVolume}
        value={muted ? 0 : Math.min(status.volume, maxVolume)}
        aria-label={t('player:volume')}
        onChange={(event) => setMainVolume(Number(event.target.value))}
      />
      <button type="button" className="mv-control" aria-label={t('player:playPause')} title={t('player:playPause')} onClick={() => status.operations.togglePlay()}>
        {status.playing ? '⏸' : '▶'}
      </button>
      <div className="mv-aspect">
        <button type="button" className="mv-control" title={t('player:aspectRatioLabel', { mode: aspectLabel(aspect) })} aria-haspopup="menu" aria-expanded={aspectOpen} onClick={() => setAspectOpen(!aspectOpen)}>
          ⛶
        </button>
        {aspectOpen && (
          <div className="mv-aspect-menu" role="menu">
            {ASPECT_MODES.map((mode) => (
              <button
                key={mode}
                type="button"
                role="menuitemradio"
                aria-checked={mode === aspect}
                className={mode === aspect ? 'current' : ''}
                onClick={() => {
                  setAspect(mode);
                  setAspectOpen(false);
                  void Bridge.applyAspectRatio(mode).catch(() => undefined);
                }}
              >
                {aspectLabel(mode)}
              </button>
            ))}
          </div>
        )}
      </div>
      <button type="button" className="mv-control" aria-label={t('player:reloadStream')} title={t('player:reloadStream')} onClick={() => emitAppEvent(REPLAY_LAST_STREAM_EVENT)}>
        ⟳
      </button>
      <button type="button" className="mv-control" aria-label={t('player:stop')} title={t('player:stop')} onClick={() => status.operations.stop()}>
        ■
      </button>
    </div>
  );
}
