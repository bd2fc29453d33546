// The main player's bar in its layout placeholder: slot 1, what plays, and
// the controls of the one main player (the same operations the player's own
// bar and the guide's mini bar use).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../common/pageEvents';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { Bridge, REPLAY_LAST_STREAM_EVENT, setMainVolume, toggleMainMute, useMainPlayerStatus } from '../player';
import { AspectMenu, SoundControls } from './CellControls';
import type { AspectMode } from './canvasRules';

export function MainPlayerBar({ name }: { name: string | null }) {
  const { t } = useTranslation();
  const status = useMainPlayerStatus();
  const maxVolume = Number(useSettingsStore((s) => s.subtitleSettings)?.audioMaxVolume) || 100;
  const [aspect, setAspect] = useState<AspectMode>('fit');
  const muted = status.muted;
  return (
    <div className="mv-main-bar" onClick={(event) => event.stopPropagation()}>
      <span className="mv-badge-slot">1</span>
      <span className="mv-main-name">{name ?? t('player:mainPlayer')}</span>
      <SoundControls muted={muted} volume={status.volume} max={maxVolume} onToggleMute={toggleMainMute} onVolume={setMainVolume} />
      <button type="button" className="mv-control" aria-label={t('player:playPause')} title={t('player:playPause')} onClick={() => status.operations.togglePlay()}>
        {status.playing ? '⏸' : '▶'}
      </button>
      <AspectMenu
        mode={aspect}
        onChoose={(mode) => {
          setAspect(mode);
          void Bridge.applyAspectRatio(mode).catch(() => undefined);
        }}
      />
      <button type="button" className="mv-control" aria-label={t('player:reloadStream')} title={t('player:reloadStream')} onClick={() => emitAppEvent(REPLAY_LAST_STREAM_EVENT)}>
        ⟳
      </button>
      <button type="button" className="mv-control" aria-label={t('player:stop')} title={t('player:stop')} onClick={() => status.operations.stop()}>
        ■
      </button>
    </div>
  );
}
