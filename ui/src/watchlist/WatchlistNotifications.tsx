// The cards the watchlist's clock raises: a reminder that a programme starts,
// or word that the player switched to it. Each counts down ten seconds and
// then slides away; Switch Now (or Stay Here) acts and closes it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../common/uiStore';
import { formatLocaleTime } from '../i18n';
import type { WatchlistNotice } from './scheduler';
import './watchlist.css';

const STEP_MS = 50;
const STEP_PERCENT = 0.5;
export const CARD_HIDE_MS = 300;

/** A start time as the watchlist shows it: two-digit hour and minute, on the guide's clock. */
export function watchlistTime(ms: number, clockFormat: string): string {
  return formatLocaleTime(new Date(ms), { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' });
}

interface CardProps {
  notification: WatchlistNotice;
  onSwitch(record: WatchlistNotice): void;
  onDismiss(id: number): void;
}

export function WatchlistNotification({ notification, onSwitch, onDismiss }: CardProps) {
  const { t } = useTranslation();
  const clockFormat = useEpgClockFormat();
  const [hiding, setHiding] = useState(false);
  const [width, setWidth] = useState(100);
  const closing = useRef(false);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;

  const close = useCallback(() => {
    if (closing.current) return;
    closing.current = true;
    setHiding(true);
    setTimeout(() => dismiss.current(notification.id), CARD_HIDE_MS);
  }, [notification.id]);

  useEffect(() => {
    const timer = setInterval(() => {
      setWidth((current) => {
        const next = current - STEP_PERCENT;
        if (next > STEP_PERCENT) return next;
        clearInterval(timer);
        close();
        return 0;
      });
    }, STEP_MS);
    return () => clearInterval(timer);
  }, [close]);

  const reminder = notification.type === 'reminder';
  return (
    <div className={`watchlist-notification${hiding ? ' hiding' : ''}`} role="status" data-type={notification.type}>
      <div className="watchlist-notification-header">
        <span className="watchlist-notification-icon" aria-hidden="true">{reminder ? '🔔' : '🔄'}</span>
        <span className="watchlist-notification-title">{reminder ? t('common:programStarting') : t('common:autoSwitched')}</span>
        <button type="button" className="watchlist-notification-close" aria-label={t('common:close')} onClick={close}>
          ✕
        </button>
      </div>
      <div className="watchlist-notification-body">
        <div className="watchlist-notification-program">{notification.programTitle}</div>
        <div className="watchlist-notification-channel">{notification.channelName}</div>
        <div className="watchlist-notification-time">{t('common:startsAt', { time: watchlistTime(notification.startTime, clockFormat) })}</div>
      </div>
      <div className="watchlist-notification-actions">
        <button
          type="button"
          className="watchlist-notification-btn switch"
          onClick={() => {
            onSwitch(notification);
            close();
          }}
        >
          <span aria-hidden="true">▶</span> {reminder ? t('common:switchNow') : t('common:stayHere')}
        </button>
        <button type="button" className="watchlist-notification-btn dismiss" onClick={close}>
          {t('common:dismiss')}
        </button>
      </div>
      <div className="watchlist-notification-progress" aria-hidden="true">
        <div className="watchlist-notification-progress-bar" style={{ width: `${width}%` }} />
      </div>
    </div>
  );
}

export interface WatchlistNotificationsProps {
  notifications: readonly WatchlistNotice[];
  onSwitch(record: WatchlistNotice): void;
  onDismiss(id: number): void;
}

export function WatchlistNotifications({ notifications, onSwitch, onDismiss }: WatchlistNotificationsProps) {
  if (notifications.length === 0) return null;
  return (
    <div className="watchlist-notification-container">
      {notifications.map((n) => (
        <WatchlistNotification key={n.id} notification={n} onSwitch={onSwitch} onDismiss={onDismiss} />
      ))}
    </div>
  );
}
