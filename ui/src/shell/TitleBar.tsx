import type { MouseEvent, RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { Bridge } from '../bridge/polyfills';
import { useSettingsStore } from '../settings/useSettingsStore';
import { useUIStore } from './uiStore';
import { useWindowControls } from './useWindowControls';

interface NavButton {
  view: string;
  labelKey: string;
  titleKey?: string;
}

const PANEL_BUTTONS: readonly NavButton[] = [
  { view: 'movies', labelKey: 'nav:items.movies' },
  { view: 'series', labelKey: 'nav:items.series' },
  { view: 'dvr', labelKey: 'nav:items.dvr' },
  { view: 'sports', labelKey: 'nav:items.sports' },
  { view: 'stremio', labelKey: 'nav:items.stremio', titleKey: 'nav:items.stremioAddons' },
  { view: 'nuvio', labelKey: 'nav:items.nuvio' },
  { view: 'jellyfin', labelKey: 'nav:items.jellyfin' },
];

/** The panel buttons the title bar shows: Jellyfin only while enabled, none that the user hid. */
export function visiblePanelButtons(hiddenTabs: readonly string[], jellyfinEnabled: boolean): string[] {
  return PANEL_BUTTONS.filter(
    ({ view }) => !hiddenTabs.includes(view) && (view !== 'jellyfin' || jellyfinEnabled),
  ).map(({ view }) => view);
}

interface Props {
  activeView: string;
  searchQuery: string;
  searchInputRef: RefObject<HTMLInputElement | null>;
  onLiveTv(): void;
  onPanel(view: string): void;
  onSettings(): void;
  onAdvancedSearch(): void;
  onSearchChange(text: string): void;
  onSearchFocus(): void;
}

// Pressing on the bar itself (not on one of its controls) moves the window.
function startDragging(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  if ((event.target as HTMLElement).closest('button, input, select, textarea, a, [role="button"]')) return;
  Bridge.startDragging().catch(() => undefined);
}

export function TitleBar(props: Props) {
  const { t } = useTranslation();
  const hiddenTabs = useUIStore((s) => s.navHiddenTabs);
  const jellyfinEnabled = useSettingsStore((s) => s.jellyfinEnabled);
  const { handleMinimize, handleMaximize, handleClose, isMaximized, isFullscreen } = useWindowControls();
  const shown = new Set(visiblePanelButtons(hiddenTabs, jellyfinEnabled));
  const maximizeLabel = isMaximized || isFullscreen ? t('common:restoreDown') : t('common:maximize');

  const navButton = (view: string, label: string, onClick: () => void, title?: string) => (
    <button
      key={view}
      type="button"
      className={`nav-button${props.activeView === view ? ' active' : ''}`}
      data-view={view}
      aria-pressed={props.activeView === view}
      title={title ?? label}
      onClick={onClick}
    >
      <span className="nav-button-label">{label}</span>
    </button>
  );

  return (
    <header className="title-bar" data-drag-region="" onMouseDown={startDragging}>
      <nav className="title-bar-nav">
        {navButton('guide', t('nav:items.liveTv'), props.onLiveTv)}
        {PANEL_BUTTONS.filter(({ view }) => shown.has(view)).map(({ view, labelKey, titleKey }) =>
          navButton(view, t(labelKey), () => props.onPanel(view), titleKey ? t(titleKey) : undefined),
        )}
      </nav>
      <div className="title-bar-search">
        <input
          ref={props.searchInputRef}
          type="search"
          className="title-bar-search-input"
          placeholder={t('common:searchPlaceholder')}
          value={props.searchQuery}
          onChange={(event) => props.onSearchChange(event.target.value)}
          onFocus={props.onSearchFocus}
        />
        {props.searchQuery !== '' && (
          <button
            type="button"
            className="title-bar-search-clear"
            title={t('common:clearSearch')}
            aria-label={t('common:clearSearch')}
            onClick={() => props.onSearchChange('')}
          >
            ×
          </button>
        )}
        <button
          type="button"
          className="title-bar-advanced-search"
          title={t('epg:advancedSearch')}
          aria-label={t('epg:advancedSearch')}
          onClick={props.onAdvancedSearch}
        >
          ⚲
        </button>
      </div>
      <div className="title-bar-actions">
        {!hiddenTabs.includes('calendar') && (
          <button
            type="button"
            className={`title-bar-calendar${props.activeView === 'calendar' ? ' active' : ''}`}
            data-view="calendar"
            title={t('settings:tvcalendar.title')}
            aria-label={t('settings:tvcalendar.title')}
            onClick={() => props.onPanel('calendar')}
          >
            ▦
          </button>
        )}
        <button
          type="button"
          className="title-bar-settings"
          title={t('nav:items.settings')}
          aria-label={t('nav:items.settings')}
          onClick={props.onSettings}
        >
          ⚙
        </button>
      </div>
      <div className="window-controls">
        <button type="button" title={t('common:minimize')} aria-label={t('common:minimize')} onClick={handleMinimize}>
          –
        </button>
        <button type="button" title={maximizeLabel} aria-label={maximizeLabel} onClick={handleMaximize}>
          {isMaximized || isFullscreen ? '❐' : '□'}
        </button>
        <button
          type="button"
          className="window-close"
          title={t('common:close')}
          aria-label={t('common:close')}
          onClick={handleClose}
        >
          ×
        </button>
      </div>
    </header>
  );
}
