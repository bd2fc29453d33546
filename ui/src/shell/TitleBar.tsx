import { useRef, useState, type MouseEvent, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { CAST_CURRENT_STREAM_EVENT, CastPanel } from '../cast';
import { emitAppEvent } from '../common/pageEvents';
import { DownloadIndicator } from '../downloads';
import { RecordingIndicator, useRecordingSchedules } from '../dvr';
import { Bridge } from '../player';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useUIStore } from '../common/uiStore';
import { useSearchHistory } from '../common/useSearchHistory';
import { useRemoteTextField } from '../remote';
import { SearchHistoryDropdown } from './widgets/SearchHistoryDropdown';
import { useWindowControls } from './useWindowControls';
import './titleBar.css';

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

/** A title-bar button shown as a symbol; its label is its tooltip and its accessible name. */
function SymbolButton(props: {
  label: string;
  className?: string;
  onClick: () => void;
  children: ReactNode;
  view?: string;
}) {
  return (
    <button
      type="button"
      className={props.className}
      data-view={props.view}
      title={props.label}
      aria-label={props.label}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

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
  /** The multiview's layout picker, among the bar's actions. */
  layoutPicker?: ReactNode;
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
  const castEnabled = useSettingsStore((s) => s.castEnabled) === true;
  const setCastEnabled = useSettingsStore((s) => s.setCastEnabled);
  const { handleMinimize, handleMaximize, handleClose, isMaximized, isFullscreen } = useWindowControls();
  const shown = new Set(visiblePanelButtons(hiddenTabs, jellyfinEnabled));
  const searchPointed = useRef(false);
  const maximizeLabel = isMaximized || isFullscreen ? t('common:restoreDown') : t('common:maximize');
  const { isRecording } = useRecordingSchedules();
  const searches = useSearchHistory('titlebar');
  const [historyOpen, setHistoryOpen] = useState(false);
  const remoteField = useRemoteTextField({
    label: t('common:searchPlaceholder'),
    value: props.searchQuery,
    setValue: props.onSearchChange,
    commit: (text) => {
      props.onSearchChange(text);
      searches.addToHistory(text);
    },
  });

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
    <>
      <header className="title-bar" data-drag-region="" onMouseDown={startDragging}>
        <nav className="title-bar-nav">
          {navButton('guide', t('nav:items.liveTv'), props.onLiveTv)}
          {PANEL_BUTTONS.filter(({ view }) => shown.has(view)).map(({ view, labelKey, titleKey }) =>
            navButton(view, t(labelKey), () => props.onPanel(view), titleKey ? t(titleKey) : undefined),
          )}
        </nav>
        <div className="title-bar-search">
          <label htmlFor="title-bar-search" className="visually-hidden">
            {t('common:searchPlaceholder')}
          </label>
          <input
            ref={props.searchInputRef}
            id="title-bar-search"
            type="search"
            className="title-bar-search-input"
            placeholder={t('common:searchPlaceholder')}
            value={props.searchQuery}
            onChange={(event) => props.onSearchChange(event.target.value)}
            onFocusCapture={remoteField.onFocusCapture}
            onBlurCapture={remoteField.onBlurCapture}
            onClickCapture={remoteField.onClickCapture}
            onPointerDown={() => (searchPointed.current = true)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') searches.addToHistory(props.searchQuery);
              if (event.key === 'Escape') setHistoryOpen(false);
            }}
            onFocus={() => {
              setHistoryOpen(true);
              // A click into the box opens the guide to search in; Tab passing
              // through the title bar must not carry a keyboard user off the view.
              if (searchPointed.current) props.onSearchFocus();
              searchPointed.current = false;
            }}
          />
          <SearchHistoryDropdown
            inputRef={props.searchInputRef}
            open={historyOpen}
            history={searches.history}
            onPick={(entry) => {
              setHistoryOpen(false);
              props.onSearchChange(entry);
            }}
            onRemove={searches.removeFromHistory}
            onClear={() => {
              searches.clearHistory();
              setHistoryOpen(false);
            }}
            onClose={() => setHistoryOpen(false)}
          />
          {props.searchQuery !== '' && (
            <SymbolButton
              label={t('common:clearSearch')}
              className="title-bar-search-clear"
              onClick={() => props.onSearchChange('')}
            >
              ×
            </SymbolButton>
          )}
          <SymbolButton
            label={t('epg:advancedSearch')}
            className="title-bar-advanced-search"
            onClick={props.onAdvancedSearch}
          >
            ⚲
          </SymbolButton>
        </div>
        <div className="title-bar-indicators">
          {isRecording && <RecordingIndicator size="large" />}
          <DownloadIndicator />
        </div>
        <div className="title-bar-actions">
          {props.layoutPicker}
          {!hiddenTabs.includes('cast') && (
            <CastPanel
              castEnabled={castEnabled}
              onCastEnabledChange={setCastEnabled}
              onCastCurrentStream={() => emitAppEvent(CAST_CURRENT_STREAM_EVENT)}
            />
          )}
          {!hiddenTabs.includes('calendar') && (
            <SymbolButton
              label={t('settings:tvcalendar.title')}
              className={`title-bar-calendar${props.activeView === 'calendar' ? ' active' : ''}`}
              view="calendar"
              onClick={() => props.onPanel('calendar')}
            >
              ▦
            </SymbolButton>
          )}
          <SymbolButton
            label={t('nav:items.settings')}
            className="title-bar-settings"
            onClick={props.onSettings}
          >
            ⚙
          </SymbolButton>
        </div>
      </header>
      {remoteField.modal}
      {/* Beside the bar rather than in it, so that they stand above any dialog's
          backdrop: the window can be minimised, maximised or closed at any time. */}
      <div className="window-controls">
        <SymbolButton label={t('common:minimize')} onClick={handleMinimize}>
          –
        </SymbolButton>
        <SymbolButton label={maximizeLabel} onClick={handleMaximize}>
          {isMaximized || isFullscreen ? '❐' : '□'}
        </SymbolButton>
        <SymbolButton label={t('common:close')} className="window-close" onClick={handleClose}>
          ×
        </SymbolButton>
      </div>
    </>
  );
}
