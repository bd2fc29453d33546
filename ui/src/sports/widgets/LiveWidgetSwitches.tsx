// The switches of the live-sports widgets: the score strip's mode (off,
// autohide, persistent) and the live-games sidebar, for the screens that
// offer them (the widget settings, the live scores).
import { useTranslation } from 'react-i18next';
import { nextTickerMode } from './widgetRules';
import { useSportsWidgetSettings } from './widgetSettings';

export function LiveWidgetSwitches({ className = 'playback-btn' }: { className?: string }) {
  const { t } = useTranslation();
  const tickerMode = useSportsWidgetSettings((s) => s.tickerMode);
  const sidebarEnabled = useSportsWidgetSettings((s) => s.sidebarEnabled);
  const { setTickerMode, setSidebarEnabled } = useSportsWidgetSettings.getState();
  const tickerLabel = tickerMode === 'autohide' ? t('sports:overlayAutohide') : tickerMode === 'persistent' ? t('sports:overlayPersistent') : t('sports:overlayEnable');
  const active = (on: boolean) => (on ? `${className} is-active` : className);
  return (
    <div className="live-widget-switches">
      <button type="button" className={active(tickerMode !== null)} title={t('sports:overlayTooltip')} aria-pressed={tickerMode !== null} onClick={() => setTickerMode(nextTickerMode(tickerMode))}>
        {tickerLabel}
      </button>
      <button type="button" className={active(sidebarEnabled)} aria-pressed={sidebarEnabled} onClick={() => setSidebarEnabled(!sidebarEnabled)}>
        {t('sports:liveGamesSidebar')}
      </button>
    </div>
  );
}
