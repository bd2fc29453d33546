// Settings > UI: the interface version, tray and start-at-login, scrollbars,
// the player overlay's timing, the interface scale, the start window and
// the font (General); the player controls and the channel-info overlay
// (Player). Most values go through the overlay's interface group, which
// writes them as one and keeps the page mirror in step; the scrollbar and
// font go through the settings store, as the theme runtime reads them there.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ChannelInfoOverlaySettings } from '../overlay/ChannelInfoOverlaySettings';
import { SettingsSubTabs, subTabId, usePendingSubTab } from '../panel/SettingsSubTabs';
import { SettingSwitch } from '../security/SettingSwitch';
import { FontPicker } from '../theme/FontPicker';
import { autohideSeconds, launchChange, shownUiVersion, type LaunchChoice } from './interfaceRules';
import { useFlash } from './useFlash';
import { WindowSizeEditor } from './WindowSizeEditor';
import '../playback/playbackSettings.css';
import './generalTabs.css';

const SUB_TABS = ['general', 'player'] as const;

type Props = Pick<SettingsScreenProps, 'overlay' | 'pendingSubTab' | 'onSubTabShown'>;

export function InterfaceSettingsTab({ overlay, pendingSubTab, onSubTabShown }: Props) {
  const { t } = useTranslation();
  const ids = useId();
  const [subTab, setSubTab] = usePendingSubTab(SUB_TABS, 'general', pendingSubTab, onSubTabShown);
  const labels = { general: t('settings:ui.general'), player: t('settings:ui.player') };
  return (
    <section className="settings-tab-panel general-tab" data-tab="ui" aria-label={t('settings:tabs.ui')}>
      <SettingsSubTabs
        tabs={SUB_TABS}
        active={subTab}
        labels={labels}
        label={t('settings:tabs.ui')}
        idPrefix={ids}
        panelId={`${ids}-panel`}
        onChange={setSubTab}
      />
      <div id={`${ids}-panel`} role="tabpanel" aria-labelledby={subTabId(ids, subTab)} className="general-tab-body">
        {subTab === 'general' ? <GeneralPart overlay={overlay} /> : <PlayerPart overlay={overlay} />}
      </div>
    </section>
  );
}

function GeneralPart({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const id = useId();
  const { values, changeInterfaceGroup } = overlay;
  const scrollbarOn = useSettingsStore((s) => s.enableCustomScrollbarWidth === true);
  const scrollbarWidth = useSettingsStore((s) => (typeof s.customScrollbarWidth === 'number' ? s.customScrollbarWidth : 12));
  const storedScale = typeof values.uiScale === 'number' ? values.uiScale : 100;
  const [scale, setScale] = useState(storedScale);
  const [applied, flashApplied] = useFlash();
  const storedAutohide = typeof values.overlayAutohideTimer === 'number' ? values.overlayAutohideTimer : 3;
  const [autohide, setAutohide] = useState(String(storedAutohide));
  const typingAutohide = useRef(false);
  useEffect(() => setScale(storedScale), [storedScale]);
  // The stored time shows once the settings are read, but never over what is being typed.
  useEffect(() => {
    if (!typingAutohide.current) setAutohide(String(storedAutohide));
  }, [storedAutohide]);

  const launch: LaunchChoice = {
    launchOnStartup: values.launchOnStartup === true,
    launchToTrayOnStartup: values.launchToTrayOnStartup === true,
  };
  const turnLaunch = (which: keyof LaunchChoice, on: boolean) => {
    const { patch, args } = launchChange(launch, which, on);
    changeInterfaceGroup({ ...patch });
    // The choice stays stored when the desktop cannot follow it; the next start pushes it again.
    invoke('set_launch_at_startup', args).catch(() => undefined);
  };

  return (
    <div className="general-sections">
      <div className="general-field">
        <label className="general-field-label" htmlFor={`${id}-version`}>
          {t('settings:ui.uiDesign')}
        </label>
        <small className="general-hint">{t('settings:ui.uiDesignTooltip')}</small>
        <select
          id={`${id}-version`}
          className="modal-input general-select"
          value={shownUiVersion(values.modernUiEnabled)}
          onChange={(event) => changeInterfaceGroup({ modernUiEnabled: event.target.value })}
        >
          <option value="v1">{t('settings:ui.v1Classic')}</option>
          <option value="v2">{t('settings:ui.v2Modern')}</option>
          <option value="v3">{t('settings:ui.v3Dynamic')}</option>
        </select>
      </div>
      <SettingSwitch
        label={t('settings:ui.collapseCategories')}
        hint={t('settings:ui.collapseCategoriesTooltip')}
        checked={values.collapseSourceCategoriesOnStartup === true}
        onChange={(on) => changeInterfaceGroup({ collapseSourceCategoriesOnStartup: on })}
      />
      <SettingSwitch
        label={t('settings:ui.minimizeTray')}
        hint={t('settings:ui.minimizeTrayTooltip')}
        checked={values.minimizeToTray === true}
        onChange={(on) => {
          changeInterfaceGroup({ minimizeToTray: on });
          invoke('set_minimize_to_tray', { enabled: on }).catch(() => undefined);
        }}
      />
      <SettingSwitch
        label={t('settings:ui.launchOnStartup')}
        hint={t('settings:ui.launchOnStartupTooltip')}
        checked={launch.launchOnStartup}
        onChange={(on) => turnLaunch('launchOnStartup', on)}
      />
      <SettingSwitch
        label={t('settings:ui.launchToTrayOnStartup')}
        hint={t('settings:ui.launchToTrayOnStartupTooltip')}
        checked={launch.launchToTrayOnStartup}
        disabled={!launch.launchOnStartup}
        onChange={(on) => turnLaunch('launchToTrayOnStartup', on)}
      />
      <SettingSwitch
        label={t('settings:ui.scrollbarWidth')}
        hint={t('settings:ui.scrollbarWidthTooltip')}
        checked={scrollbarOn}
        onChange={(on) => useSettingsStore.getState().setEnableCustomScrollbarWidth(on)}
      />
      {scrollbarOn && (
        <div className="general-field">
          <label className="general-field-label" htmlFor={`${id}-scrollbar`}>
            {t('settings:ui.customScrollbarWidthLabel', { px: scrollbarWidth })}
          </label>
          <input
            id={`${id}-scrollbar`}
            type="range"
            min={6}
            max={20}
            step={1}
            value={scrollbarWidth}
            onChange={(event) => useSettingsStore.getState().setCustomScrollbarWidth(Number(event.target.value))}
          />
        </div>
      )}
      <div className="general-field">
        <label className="general-field-label" htmlFor={`${id}-autohide`}>
          {t('settings:ui.autohideTimer')}
        </label>
        <small className="general-hint">{t('settings:ui.autohideTimerTooltip')}</small>
        <input
          id={`${id}-autohide`}
          className="modal-input general-number"
          type="number"
          min={1}
          max={60}
          value={autohide}
          onChange={(event) => {
            setAutohide(event.target.value);
            changeInterfaceGroup({ overlayAutohideTimer: autohideSeconds(event.target.value) });
          }}
          // While typing the field keeps the text; leaving it shows what was stored.
          onFocus={() => (typingAutohide.current = true)}
          onBlur={(event) => {
            typingAutohide.current = false;
            setAutohide(String(autohideSeconds(event.target.value)));
          }}
        />
      </div>
      <SettingSwitch
        label={t('settings:ui.overlayClickOnly')}
        hint={t('settings:ui.overlayClickOnlyTooltip')}
        checked={values.overlayOnClickOnly === true}
        onChange={(on) => changeInterfaceGroup({ overlayOnClickOnly: on })}
      />
      <div className="general-field">
        <label className="general-field-label" htmlFor={`${id}-scale`}>
          {t('settings:ui.uiScale')}
          <span className="general-value">{`${scale}%`}</span>
        </label>
        <small className="general-hint">{t('settings:ui.uiScaleTooltip')}</small>
        <div className="general-inline">
          <input
            id={`${id}-scale`}
            className="general-range"
            type="range"
            min={70}
            max={150}
            step={5}
            value={scale}
            onChange={(event) => setScale(Number(event.target.value))}
          />
          <button
            type="button"
            className="general-btn general-btn--primary"
            onClick={() => {
              changeInterfaceGroup({ uiScale: scale });
              flashApplied();
            }}
          >
            {applied ? t('settings:ui.applied') : t('settings:ui.applyScale')}
          </button>
        </div>
      </div>
      <section className="playback-card" aria-labelledby={`${id}-window`}>
        <h4 className="playback-card-title" id={`${id}-window`}>
          {t('settings:ui.windowSettings')}
        </h4>
        <p className="general-hint">{t('settings:ui.windowSettingsSub')}</p>
        <WindowSizeEditor
          storedWidth={values.startupWidth}
          storedHeight={values.startupHeight}
          onStore={(size) => changeInterfaceGroup({ ...size })}
        />
        <SettingSwitch
          label={t('settings:ui.doNotSaveSize')}
          hint={t('settings:ui.doNotSaveSizeSub')}
          checked={values.dontSaveWindowSizeOnClose === true}
          onChange={(on) => changeInterfaceGroup({ dontSaveWindowSizeOnClose: on })}
        />
      </section>
      <section className="playback-card" aria-labelledby={`${id}-fonts`}>
        <h4 className="playback-card-title" id={`${id}-fonts`}>
          {t('settings:ui.typographyFonts')}
        </h4>
        <p className="general-hint">{t('settings:ui.typographyFontsSub')}</p>
        <FontPicker />
      </section>
    </div>
  );
}

function PlayerPart({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const id = useId();
  const { values, changeInterfaceGroup } = overlay;
  return (
    <div className="general-sections">
      <section className="playback-card" aria-labelledby={`${id}-controls`}>
        <h4 className="playback-card-title" id={`${id}-controls`}>
          {t('settings:ui.mediaControlDesign')}
        </h4>
        <p className="general-hint">{t('settings:ui.mediaControlDesignSub')}</p>
        <div className="general-field">
          <label className="general-field-label" htmlFor={`${id}-design`}>
            {t('settings:ui.controlDesign')}
          </label>
          <small className="general-hint">{t('settings:ui.controlDesignSub')}</small>
          <select
            id={`${id}-design`}
            className="modal-input general-select"
            value={values.playerControlDesign === 'default' ? 'default' : 'clean'}
            onChange={(event) => changeInterfaceGroup({ playerControlDesign: event.target.value })}
          >
            <option value="default">{t('settings:ui.legacy')}</option>
            <option value="clean">{t('settings:ui.cleanBorderless')}</option>
          </select>
        </div>
        <SettingSwitch
          label={t('settings:ui.showVolumePercent')}
          hint={t('settings:ui.showVolumePercentSub')}
          checked={values.showVolumePercent !== false}
          onChange={(on) => changeInterfaceGroup({ showVolumePercent: on })}
        />
      </section>
      <ChannelInfoOverlaySettings overlay={overlay} />
    </div>
  );
}
