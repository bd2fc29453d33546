// The settings overlay: header (title, interface language, search, full
// screen, close), the keyring notice, the tab list and the active tab's
// screen. Tab screens come from their own features; a tab whose screen is not
// there yet shows its title alone.
import { useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
// Before the tabs' screens: their sheets refine the overlay's fields.
import './settingsPanel.css';
import { SourcesEditor } from '../../sources';
import { KeyringNotice } from '../security/SecretsPlace';
import { SecurityTab } from '../security/SecurityTab';
import { ProxySettingsScreen } from '../proxy/ProxySettingsScreen';
import { DebugSettingsTab } from '../debug/DebugSettingsTab';
import { DiscordSettingsTab } from '../discord/DiscordSettingsTab';
import { StremSettingsTab } from '../strem/StremSettingsTab';
import { JellyfinSettingsTab } from '../jellyfin/JellyfinSettingsTab';
import { MetadataSettingsTab } from '../metadata/MetadataSettingsTab';
import { ThemeSettingsTab } from '../theme/ThemeSettingsTab';
import { SimklSettingsScreen } from '../scrobbling/SimklSettingsScreen';
import { TraktSettingsScreen } from '../scrobbling/TraktSettingsScreen';
import { PlaybackSettingsTab } from '../playback/PlaybackSettingsTab';
import { SubtitlesAudioSettingsTab } from '../subtitles/SubtitlesAudioSettingsTab';
import { TimeshiftCacheSettings } from '../playback/TimeshiftCacheSettings';
import { LiveTvSettings } from '../livetv/LiveTvSettings';
import { ShortcutsEditor } from '../shortcuts/ShortcutsEditor';
import { InterfaceSettingsTab } from '../interface/InterfaceSettingsTab';
import { OptimizationSettingsTab } from '../optimization/OptimizationSettingsTab';
import { NavigationSettingsTab } from '../navigation/NavigationSettingsTab';
import { StartupSettingsTab } from '../startup/StartupSettingsTab';
import { AboutSettingsTab } from '../about/AboutSettingsTab';
import { ExportImportTab } from '../exportImport/ExportImportTab';
import { ControllersRemoteTab } from '../../remote';
import { Dialog } from '../../common/Dialog';
import { readStoredText, writeStoredText } from '../../common/storage';
import { addToast } from '../../common/toastStore';
import { useAddonsUI } from '../../addons';
import type { SettingsSearchEntry } from '../searchIndex';
import { LanguagePicker } from './LanguagePicker';
import { SettingsSearch } from './SettingsSearch';
import { SettingsSidebar } from './SettingsSidebar';
import { DEFAULT_SETTINGS_TAB, isSettingsTab, SETTINGS_TAB_LABEL_KEYS, type SettingsTabId } from './tabs';
import { useModalDialog } from '../../common/useModalDialog';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useOverlayValues } from './useOverlayValues';

export const FULLSCREEN_STORAGE_KEY = 'settings_fullscreen';

/** The screens of the tabs whose features are built; the others show their title alone. */
export const SETTINGS_SCREENS: Partial<Record<SettingsTabId, ComponentType<SettingsScreenProps>>> = {
  sources: SourcesEditor,
  livetv: LiveTvSettings,
  playback: PlaybackSettingsTab,
  metadata: MetadataSettingsTab,
  subtitles: SubtitlesAudioSettingsTab,
  theme: ThemeSettingsTab,
  ui: InterfaceSettingsTab,
  optimization: OptimizationSettingsTab,
  navigation: NavigationSettingsTab,
  startup: StartupSettingsTab,
  scrobbling: TraktSettingsScreen,
  simkl: SimklSettingsScreen,
  cache: TimeshiftCacheSettings,
  proxy: ProxySettingsScreen,
  security: SecurityTab,
  debug: DebugSettingsTab,
  discord: DiscordSettingsTab,
  strem: StremSettingsTab,
  shortcuts: ShortcutsEditor,
  jellyfin: JellyfinSettingsTab,
  controllers: ControllersRemoteTab,
  about: AboutSettingsTab,
  'export-import': ExportImportTab,
};

export interface SettingsPanelProps {
  onClose(): void;
  initialTab?: string;
  /** A source to open for editing, handed to the sources screen. */
  editSourceId?: string | null;
  pendingSubTabFromParent?: string | null;
  onPendingSubTabTaken?(): void;
  /** Told the active tab, so the shell knows which tab a change of view leaves. */
  onTabChange?(tab: SettingsTabId): void;
}

function EmptyTab({ tab }: { tab: SettingsTabId }) {
  const { t } = useTranslation();
  return (
    <section className="settings-tab-panel settings-tab-empty" data-tab={tab} aria-label={t(SETTINGS_TAB_LABEL_KEYS[tab])}>
      <h3 className="settings-tab-title">{t(SETTINGS_TAB_LABEL_KEYS[tab])}</h3>
    </section>
  );
}

export function SettingsPanel({
  onClose,
  initialTab = DEFAULT_SETTINGS_TAB,
  editSourceId = null,
  pendingSubTabFromParent = null,
  onPendingSubTabTaken,
  onTabChange,
}: SettingsPanelProps) {
  const { t } = useTranslation();
  const overlay = useOverlayValues();
  const modal = useModalDialog();
  const [activeTab, setActiveTab] = useState<SettingsTabId>(isSettingsTab(initialTab) ? initialTab : DEFAULT_SETTINGS_TAB);
  const [pendingSubTab, setPendingSubTab] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const searchInput = useRef<HTMLInputElement>(null);
  const [fullscreen, setFullscreen] = useState(() => readStoredText(FULLSCREEN_STORAGE_KEY) === 'true');

  const selectTab = useCallback(
    (tab: SettingsTabId, subTab: string | null = null) => {
      setActiveTab(tab);
      setPendingSubTab(subTab);
      onTabChange?.(tab);
    },
    [onTabChange],
  );

  // The shell may point the open overlay at another tab ("open-settings").
  useEffect(() => {
    if (isSettingsTab(initialTab)) setActiveTab(initialTab);
  }, [initialTab]);

  useEffect(() => {
    if (pendingSubTabFromParent === null) return;
    setPendingSubTab(pendingSubTabFromParent);
    onPendingSubTabTaken?.();
  }, [pendingSubTabFromParent, onPendingSubTabTaken]);

  /** Runs `leave` at once, or after asking when the Nuvio tab holds an unsaved home layout. */
  const guarded = (leave: () => void) => {
    const ui = useAddonsUI.getState();
    if (activeTab !== 'nuvio' || !ui.nuvioHasUnsavedHomeLayout) {
      leave();
      return;
    }
    modal.showConfirm(
      t('settings:unsavedChanges'),
      t('settings:unsavedHomeLayoutConfirm'),
      async () => {
        try {
          await useAddonsUI.getState().nuvioTabSaveFn?.();
        } catch (error) {
          addToast(error instanceof Error ? error.message : String(error), 'error');
          return;
        }
        useAddonsUI.getState().setNuvioHasUnsavedHomeLayout(false);
        leave();
      },
      () => {
        useAddonsUI.getState().setNuvioHasUnsavedHomeLayout(false);
        leave();
      },
      t('common:save'),
      t('settings:discardChanges'),
      // Escape or the close button means "not now", never "throw the layout away".
      true,
    );
  };

  const changeTab = (tab: SettingsTabId, subTab: string | null = null) => {
    if (tab === activeTab && subTab === null) return;
    guarded(() => selectTab(tab, subTab));
  };

  const chooseResult = (entry: SettingsSearchEntry) => {
    setQuery('');
    guarded(() => selectTab(entry.tabId, entry.subTabId ?? null));
  };

  const toggleFullscreen = () => {
    const next = !fullscreen;
    setFullscreen(next);
    writeStoredText(FULLSCREEN_STORAGE_KEY, next ? 'true' : 'false');
  };

  const subTabShown = useCallback(() => setPendingSubTab(null), []);

  const Screen = SETTINGS_SCREENS[activeTab];
  const overlayClasses = ['settings-overlay'];
  if (fullscreen) overlayClasses.push('settings-overlay--fullscreen');
  if (activeTab === 'theme') overlayClasses.push('settings-overlay--no-blur');
  const panelClasses = ['settings-panel', 'settings-panel--sidebar', 'settings-popup'];
  if (fullscreen) panelClasses.push('settings-panel--fullscreen');

  const header = (
    <div className="settings-header-controls">
      <LanguagePicker />
      <SettingsSearch query={query} onQueryChange={setQuery} onChoose={chooseResult} inputRef={searchInput} />
      <button
        type="button"
        className="settings-fullscreen-btn"
        aria-pressed={fullscreen}
        title={fullscreen ? t('common:exitFullscreen') : t('common:fullscreen')}
        aria-label={fullscreen ? t('common:exitFullscreen') : t('common:fullscreen')}
        onClick={toggleFullscreen}
      >
        {fullscreen ? '⤡' : '⤢'}
      </button>
    </div>
  );

  return (
    <>
      <Dialog
        title={t('settings:title')}
        onClose={() => guarded(onClose)}
        className={panelClasses.join(' ')}
        overlayClassName={overlayClasses.join(' ')}
        headerClassName="settings-header"
        titleClassName="settings-title"
        closeButtonClassName="close-btn"
        closeButtonContent="✕"
        headerContent={header}
        closeOnOutsidePress={false}
        onOpenAutoFocus={(event) => {
          // Finding a setting is the likeliest first step.
          event.preventDefault();
          searchInput.current?.focus();
        }}
        onEscapeKeyDown={(event) => {
          // Escape first empties a search; only an empty search lets it close the overlay.
          if (query !== '') {
            event.preventDefault();
            setQuery('');
          }
        }}
        data-tab={activeTab}
      >
        {/* The Security tab says where secrets are kept itself. */}
        {activeTab !== 'security' && <KeyringNotice home={overlay.secretKeyHome} />}
        <div className="settings-body">
          <SettingsSidebar activeTab={activeTab} onTabChange={(tab) => changeTab(tab)} />
          <div className="settings-content" data-sub-tab={pendingSubTab ?? undefined}>
            {Screen ? (
              <Screen
                overlay={overlay}
                pendingSubTab={pendingSubTab}
                onSubTabShown={subTabShown}
                editSourceId={editSourceId}
                modal={modal}
              />
            ) : (
              <EmptyTab tab={activeTab} />
            )}
          </div>
        </div>
      </Dialog>
      <modal.ModalComponent />
    </>
  );
}
