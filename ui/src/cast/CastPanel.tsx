// The cast button of the title bar and its dropdown. Off, it offers to switch
// casting on; on, it lists the receivers discovery finds, connects to one,
// and while connected gives play, pause, mute, the receiver's volume, a way
// to send what the player shows, and disconnect. Its controls go straight to
// the receiver's commands, not through the player.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../bridge';
import { Dialog } from '../common/Dialog';
import { sliderVolume } from './castState';
import { useCastStore } from './castStore';
import './castPanel.css';

export interface CastPanelProps {
  castEnabled: boolean;
  onCastEnabledChange(enabled: boolean): void;
  onCastCurrentStream?: () => void;
}

const ignore = () => undefined;

function CastIcon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" focusable="false">
      <path
        fill="currentColor"
        d="M21 3H3a2 2 0 0 0-2 2v3h2V5h18v14h-7v2h7a2 2 0 0 0 2-2V5a2 2 0 0 0-2-2ZM1 18v3h3a3 3 0 0 0-3-3Zm0-4v2a5 5 0 0 1 5 5h2a7 7 0 0 0-7-7Zm0-4v2a9 9 0 0 1 9 9h2A11 11 0 0 0 1 10Z"
      />
    </svg>
  );
}

function EnableDialog({ onCancel, onEnable }: { onCancel(): void; onEnable(): void }) {
  const { t } = useTranslation('cast');
  return (
    <Dialog
      title={t('disabledHeading')}
      onClose={onCancel}
      closeButton={false}
      className="confirm-dialog cast-enable-dialog"
      overlayClassName="dialog-backdrop cast-enable-dialog-overlay"
      headerClassName="cast-enable-dialog-header"
      icon={
        <span className="cast-enable-dialog-icon">
          <CastIcon />
        </span>
      }
    >
      <p>{t('disabledBody')}</p>
      <p className="cast-enable-dialog-warning">{t('disabledWarning')}</p>
      <div className="modal-footer cast-enable-dialog-actions">
        <button type="button" className="modal-btn cast-enable-dialog-cancel" onClick={onCancel}>
          {t('cancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary cast-enable-dialog-confirm" onClick={onEnable}>
          {t('enable')}
        </button>
      </div>
    </Dialog>
  );
}

export function CastPanel({ castEnabled, onCastEnabledChange, onCastCurrentStream }: CastPanelProps) {
  const { t } = useTranslation('cast');
  const [open, setOpen] = useState(false);
  const [enableDialog, setEnableDialog] = useState(false);
  const { devices, status, connectingId, error, statusCount, connect, disconnect } = useCastStore();
  // The slider's own value while the user moves it, and until the receiver
  // reports again: a status never undoes a drag in progress.
  const [moved, setMoved] = useState<{ volume: number; at: number } | null>(null);
  const draggingVolume = useRef(false);
  const container = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (moved !== null && !draggingVolume.current && statusCount > moved.at) setMoved(null);
  }, [moved, statusCount]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (container.current !== null && !container.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const moveVolume = (value: number) => {
    setMoved({ volume: value, at: useCastStore.getState().statusCount });
    invoke('cast_set_volume', { level: value / 100 }).catch(ignore);
  };
  const startDrag = () => (draggingVolume.current = true);
  const endDrag = () => {
    draggingVolume.current = false;
    // Until the receiver's next report the slider stays where it was let go.
    setMoved((now) => (now === null ? null : { ...now, at: useCastStore.getState().statusCount }));
  };

  if (!castEnabled) {
    return (
      <div className="cast-button-container" ref={container}>
        <button
          type="button"
          className="title-bar-cast-btn disabled"
          title={t('disabledTitle')}
          aria-label={t('disabledTitle')}
          onClick={() => setEnableDialog(true)}
        >
          <CastIcon />
        </button>
        {enableDialog && (
          <EnableDialog
            onCancel={() => setEnableDialog(false)}
            onEnable={() => {
              setEnableDialog(false);
              onCastEnabledChange(true);
            }}
          />
        )}
      </div>
    );
  }

  const playing = status.playerState === 'PLAYING';
  const buttonTitle = status.connected ? t('castingTo', { device: status.deviceName }) : t('googleCast');
  const volume = moved?.volume ?? sliderVolume(status.volume);
  return (
    <div className="cast-button-container" ref={container}>
      <button
        type="button"
        className={`title-bar-cast-btn${status.connected ? ' connected' : ''}${open ? ' active' : ''}`}
        title={buttonTitle}
        aria-label={buttonTitle}
        aria-expanded={open}
        onClick={() => setOpen((now) => !now)}
      >
        <CastIcon />
        {status.connected && <span className="cast-indicator-dot" />}
      </button>
      {open && (
        <div className="cast-dropdown">
          <div className="cast-dropdown-header">
            <span>{t('googleCast')}</span>
            <span className="cast-scan-pulse" aria-hidden="true" />
          </div>
          {status.connected ? (
            <div className="cast-connected-device-item-expanded">
              <div className="cast-device-info">
                <span className="cast-device-name-active">{status.deviceName}</span>
                <span className="cast-device-status-label">
                  {playing ? t('playing') : status.playerState === 'PAUSED' ? t('paused') : t('connected')}
                </span>
                <button type="button" className="cast-dropdown-disconnect-btn" onClick={() => void disconnect()}>
                  {t('disconnect')}
                </button>
              </div>
              <div className="cast-controls-row">
                {playing ? (
                  <button type="button" className="cast-control-btn" title={t('player:pause')} aria-label={t('player:pause')} onClick={() => void invoke('cast_pause').catch(ignore)}>
                    ❚❚
                  </button>
                ) : (
                  <button type="button" className="cast-control-btn" title={t('player:play')} aria-label={t('player:play')} onClick={() => void invoke('cast_play').catch(ignore)}>
                    ▶
                  </button>
                )}
                <button
                  type="button"
                  className="cast-control-btn"
                  title={status.muted ? t('player:unmute') : t('player:mute')}
                  aria-label={status.muted ? t('player:unmute') : t('player:mute')}
                  onClick={() => void invoke('cast_toggle_mute').catch(ignore)}
                >
                  {status.muted ? '🔇' : '🔊'}
                </button>
                <input
                  type="range"
                  className="cast-volume-slider"
                  min={0}
                  max={100}
                  step={1}
                  value={volume}
                  title={t('player:volume')}
                  aria-label={t('player:volume')}
                  onPointerDown={startDrag}
                  onPointerUp={endDrag}
                  onKeyDown={startDrag}
                  onKeyUp={endDrag}
                  onBlur={endDrag}
                  onChange={(event) => moveVolume(Number(event.target.value))}
                />
              </div>
              {onCastCurrentStream !== undefined && (
                <button type="button" className="cast-current-stream-btn" onClick={onCastCurrentStream}>
                  {t('castCurrentVideo')}
                </button>
              )}
            </div>
          ) : devices.length === 0 ? (
            <div className="cast-no-devices">
              <span className="cast-spinner" aria-hidden="true" />
              <span>{t('searching')}</span>
            </div>
          ) : (
            <div className="cast-device-list">
              {devices.map((device) => (
                <button
                  key={device.id}
                  type="button"
                  className={`cast-device-item${connectingId === device.id ? ' connecting' : ''}`}
                  disabled={connectingId !== null}
                  onClick={() => connect(device, t('failedToConnect'))}
                >
                  <span className="cast-device-name-text">{device.name}</span>
                  {connectingId === device.id && <span className="cast-connecting-spinner" aria-hidden="true" />}
                </button>
              ))}
            </div>
          )}
          {error !== null && <div className="cast-dropdown-error" role="alert">{error}</div>}
        </div>
      )}
    </div>
  );
}
