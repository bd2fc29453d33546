// The floating pill over the main window while the pop-out plays: what it
// shows, its controls, keep-above, mute and volume. It can be dragged
// anywhere inside the page and fades when nothing happens.
import { type PointerEvent as ReactPointerEvent, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { persistSettings, useSettingsStore } from '../../common/settings/useSettingsStore';
import { ACTIVITY_EVENT } from '../../spatial';
import { Bridge } from '../Bridge';
import { PILL_HIDE_MS, pillPosition, startsDrag } from './popoutPill';
import { popoutTitle, type PopoutPlayer } from './usePopoutPlayer';
import './popoutPill.css';

export function PopoutControlPill({ popout }: { popout: PopoutPlayer }) {
  const { t } = useTranslation();
  const onTop = useSettingsStore((s) => s.popoutAlwaysOnTop) === true;
  const [shown, setShown] = useState(true);
  const [hovered, setHovered] = useState(false);
  const [position, setPosition] = useState<{ x: number; y: number } | null>(null);
  const [volume, setVolume] = useState(100);
  const pill = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hoveredRef = useRef(false);
  hoveredRef.current = hovered;

  const activity = useCallback(() => {
    setShown(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (!hoveredRef.current) setShown(false);
    }, PILL_HIDE_MS);
  }, []);

  const { isOpen } = popout;
  useEffect(() => {
    if (!isOpen) {
      // Shown anew after the next open: at the default corner, at full volume.
      setPosition(null);
      setVolume(100);
      return;
    }
    activity();
    window.addEventListener('mousemove', activity);
    window.addEventListener(ACTIVITY_EVENT, activity);
    return () => {
      window.removeEventListener('mousemove', activity);
      window.removeEventListener(ACTIVITY_EVENT, activity);
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, [isOpen, activity]);

  const startDrag = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!startsDrag(event.target, event.button) || pill.current === null) return;
    const box = pill.current.getBoundingClientRect();
    const offset = { x: event.clientX - box.left, y: event.clientY - box.top };
    const size = { width: box.width, height: box.height };
    const move = (e: PointerEvent) =>
      setPosition(pillPosition({ x: e.clientX, y: e.clientY }, offset, size, { width: window.innerWidth, height: window.innerHeight }));
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    event.preventDefault();
  };

  const toggleOnTop = () => {
    const next = !onTop;
    useSettingsStore.setState({ popoutAlwaysOnTop: next });
    void persistSettings({ popoutAlwaysOnTop: next }).catch(() => undefined);
    void Bridge.popoutSetAlwaysOnTop(next).catch(() => undefined);
  };

  if (!isOpen) return null;
  const title = popoutTitle(popout.content) ?? t('player:popoutActive');
  const classes = ['popout-pill'];
  if (!shown && !hovered) classes.push('popout-pill-faded');
  return (
    <div
      ref={pill}
      className={classes.join(' ')}
      style={position === null ? undefined : { left: position.x, top: position.y, right: 'auto', bottom: 'auto' }}
      onPointerDown={startDrag}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => {
        setHovered(false);
        activity();
      }}
      role="group"
      aria-label={t('player:popoutPlayer')}
    >
      <div className="popout-pill-title">
        <span aria-hidden="true">📺</span>
        <span className="popout-pill-name" title={title}>
          {title}
        </span>
      </div>
      <div className="popout-pill-buttons">
        <button type="button" title={t('player:playPause')} aria-label={t('player:playPause')} onClick={() => void popout.togglePause()}>
          ⏯
        </button>
        <button type="button" title={t('player:stop')} aria-label={t('player:stop')} onClick={() => void popout.stopPlayback()}>
          ⏹
        </button>
        <button type="button" title={t('common:fullscreen')} aria-label={t('common:fullscreen')} onClick={() => void popout.toggleFullscreen()}>
          ⛶
        </button>
        <button
          type="button"
          className={onTop ? 'popout-pill-pin active' : 'popout-pill-pin'}
          title={onTop ? t('player:disableAlwaysOnTop') : t('player:enableAlwaysOnTop')}
          aria-label={onTop ? t('player:disableAlwaysOnTop') : t('player:enableAlwaysOnTop')}
          aria-pressed={onTop}
          onClick={toggleOnTop}
        >
          {onTop ? '📌' : '📍'}
        </button>
        <span className="popout-pill-divider" aria-hidden="true" />
        <button type="button" title={t('player:closePopout')} aria-label={t('player:closePopout')} onClick={() => void popout.closePopout()}>
          ✕
        </button>
      </div>
      <div className="popout-pill-volume">
        <button type="button" title={t('player:mute')} aria-label={t('player:mute')} onClick={() => void popout.setPopoutMuted(true)}>
          🔊
        </button>
        <input
          type="range"
          min={0}
          max={100}
          step={1}
          value={volume}
          aria-label={t('player:volume')}
          onChange={(event) => {
            const value = Math.round(Number(event.target.value));
            setVolume(value);
            void popout.setPopoutVolume(value);
          }}
        />
      </div>
    </div>
  );
}
