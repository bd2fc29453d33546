// Settings > Controllers & Remote: controller navigation on or off, the pads
// connected now, the phone remote's server and its layout editor. Every
// switch writes its setting through the overlay, which keeps the settings
// store in step and saves the file.
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { ConnectedPads } from './ConnectedPads';
import { KeyboardBindings } from './KeyboardBindings';
import { PhoneLayoutEditor } from './PhoneLayoutEditor';
import { RemoteServerBlock } from './RemoteServerBlock';
import './controllersTab.css';

const CONTROLLER_SWITCHES = [
  ['controllerEnabled', 'settings:controllers.enableNavigation', 'settings:controllers.enableNavigationHint'],
  ['controllerBackgroundListening', 'settings:controllers.backgroundListening', 'settings:controllers.backgroundListeningHint'],
  ['keyboardControllerEnabled', 'settings:controllers.keyboard.enableLabel', 'settings:controllers.keyboard.enableHint'],
] as const;

export function ControllersRemoteTab({ overlay, modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const flag = (key: string) => values[key] === true;
  return (
    <section className="settings-tab-panel controllers-tab" data-tab="controllers" aria-labelledby="controllers-title">
      <h3 className="settings-tab-title" id="controllers-title">
        {t('settings:controllers.title')}
      </h3>
      <p className="controllers-tab-text">{t('settings:controllers.description')}</p>
      {CONTROLLER_SWITCHES.map(([key, label, hint]) => (
        <label key={key} className="controllers-switch">
          <span className="controllers-switch-text">
            <strong>{t(label)}</strong>
            <small>{t(hint)}</small>
          </span>
          <input
            className="toggle-switch"
            type="checkbox"
            role="switch"
            checked={flag(key)}
            aria-checked={flag(key)}
            onChange={(event) => change(key, event.target.checked)}
          />
        </label>
      ))}
      {flag('keyboardControllerEnabled') && (
        <KeyboardBindings mappings={values.keyboardControllerMappings} onChange={(next) => change('keyboardControllerMappings', next)} />
      )}
      <ConnectedPads />
      <RemoteServerBlock
        enabled={flag('remoteControlEnabled')}
        port={values.remoteControlPort}
        onEnabledChange={(on) => change('remoteControlEnabled', on)}
      />
      <PhoneLayoutEditor overlay={overlay} modal={modal} />
    </section>
  );
}
