// Settings > Optimization: GPU drawing of the web view (read by the desktop
// at start, so changing it asks whether to restart now), and the switches
// that trade the theme's and the guide's effects for speed. Each goes
// through the settings store, which the theme runtime and the guide follow.
import { useTranslation } from 'react-i18next';
import { desktopCommands } from '../../bridge/windowObjects/desktopCommands';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore, type SettingsState } from '../../common/settings/useSettingsStore';
import { SettingSwitch } from '../security/SettingSwitch';
import '../playback/playbackSettings.css';
import '../interface/generalTabs.css';

type SwitchKey =
  | 'disableThemeBackdropBlur'
  | 'reduceEffectsWhileScrolling'
  | 'flatChrome'
  | 'epgLazyLoadingEnabled'
  | 'disableEpgTransitions'
  | 'epgReduceGpuLayers'
  | 'epgDisableChannelFade';

const SETTERS: Readonly<Record<SwitchKey, (state: SettingsState, on: boolean) => void>> = {
  disableThemeBackdropBlur: (s, on) => s.setDisableThemeBackdropBlur(on),
  reduceEffectsWhileScrolling: (s, on) => s.setReduceEffectsWhileScrolling(on),
  flatChrome: (s, on) => s.setFlatChrome(on),
  epgLazyLoadingEnabled: (s, on) => s.setEpgLazyLoadingEnabled(on),
  disableEpgTransitions: (s, on) => s.setDisableEpgTransitions(on),
  epgReduceGpuLayers: (s, on) => s.setEpgReduceGpuLayers(on),
  epgDisableChannelFade: (s, on) => s.setEpgDisableChannelFade(on),
};

function StoreSwitch({ name, label, hint }: { name: SwitchKey; label: string; hint: string }) {
  const on = useSettingsStore((s) => s[name] === true);
  return <SettingSwitch label={label} hint={hint} checked={on} onChange={(next) => SETTERS[name](useSettingsStore.getState(), next)} />;
}

export function OptimizationSettingsTab({ modal }: Pick<SettingsScreenProps, 'modal'>) {
  const { t } = useTranslation();
  const gpu = useSettingsStore((s) => s.hardwareAcceleration !== false);

  // Nothing changes until the user answers; closing the question keeps the old value.
  const askGpu = (on: boolean) =>
    modal.showConfirm(
      t('settings:optimization.restartTitle'),
      `${t('settings:optimization.restartMessage')} ${t('settings:optimization.restartQuestion')}`,
      async () => {
        await useSettingsStore.getState().setHardwareAcceleration(on);
        // A restart that fails leaves the value stored for the next start.
        await desktopCommands.relaunchApp().catch(() => undefined);
      },
      () => void useSettingsStore.getState().setHardwareAcceleration(on),
      t('settings:optimization.restartNow'),
      t('settings:optimization.saveOnly'),
      true,
    );

  return (
    <section className="settings-tab-panel general-tab" data-tab="optimization" aria-label={t('settings:tabs.optimization')}>
      <section className="playback-card" aria-labelledby="optimization-gpu">
        <h3 className="settings-tab-title" id="optimization-gpu">
          {t('settings:optimization.title')}
        </h3>
        <p className="general-hint">{t('settings:optimization.description')}</p>
        <SettingSwitch
          label={t('settings:optimization.enableGpu')}
          hint={`${t('settings:optimization.enableGpuHint')} ${t('settings:optimization.requiresRestart')}`}
          checked={gpu}
          onChange={askGpu}
        />
      </section>
      <section className="playback-card" aria-labelledby="optimization-theme">
        <h4 className="playback-card-title" id="optimization-theme">
          {t('settings:optimization.themeTitle')}
        </h4>
        <p className="general-hint">{t('settings:optimization.themeDescription')}</p>
        <StoreSwitch name="disableThemeBackdropBlur" label={t('settings:optimization.disableBlur')} hint={t('settings:optimization.disableBlurHint')} />
        <StoreSwitch
          name="reduceEffectsWhileScrolling"
          label={t('settings:optimization.reduceWhileScrolling')}
          hint={t('settings:optimization.reduceWhileScrollingHint')}
        />
        <StoreSwitch name="flatChrome" label={t('settings:optimization.flatChrome')} hint={t('settings:optimization.flatChromeHint')} />
      </section>
      <section className="playback-card" aria-labelledby="optimization-epg">
        <h4 className="playback-card-title" id="optimization-epg">
          {t('settings:optimization.epgTitle')}
        </h4>
        <p className="general-hint">{t('settings:optimization.epgDescription')}</p>
        <StoreSwitch name="epgLazyLoadingEnabled" label={t('settings:optimization.enableLazy')} hint={t('settings:optimization.enableLazyHint')} />
        <StoreSwitch
          name="disableEpgTransitions"
          label={t('settings:optimization.disableTransitions')}
          hint={t('settings:optimization.disableTransitionsHint')}
        />
        <StoreSwitch
          name="epgReduceGpuLayers"
          label={t('settings:optimization.reduceGpuLayers')}
          hint={t('settings:optimization.reduceGpuLayersHint')}
        />
        <StoreSwitch
          name="epgDisableChannelFade"
          label={t('settings:optimization.disableChannelFade')}
          hint={t('settings:optimization.disableChannelFadeHint')}
        />
      </section>
    </section>
  );
}
