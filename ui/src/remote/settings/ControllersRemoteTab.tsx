// Settings > Controllers & Remote: controller navigation on or off, the pads
// connected now, the phone remote's server and its layout editor. Every
// switch writes its setting through the overlay, which keeps the settings
// store in step and saves the file; the phone remote's asks the desktop.
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { ConnectedPads } from './ConnectedPads';
import { ButtonChords } from './mapping/ButtonChords';
import { ButtonMapping } from './mapping/ButtonMapping';
import { ControllerSliders } from './mapping/ControllerSliders';
import { KeyboardBindings } from './KeyboardBindings';
import { PhoneLayoutEditor } from './PhoneLayoutEditor';
import { RemoteServerBlock } from './RemoteServerBlock';
import './controllersTab.css';

const CONTROLLER_SWITCHES = [
  ['controllerEnabled', 'settings:controllers.enableNavigation', 'settings:controllers.enableNavigationHint'],
  ['controllerBackgroundListening', 'settings:controllers.backgroundListening', 'settings:controllers.backgroundListeningHint'],
] as const;
const KEYBOARD_SWITCH = [
  ['keyboardControllerEnabled', 'settings:controllers.keyboard.enableLabel', 'settings:controllers.keyboard.enableHint'],
] as const;

export function ControllersRemoteTab({ overlay, modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const flag = (key: string) => values[key] === true;
  const switchRow = ([key, label, hint]: readonly [string, string, string]) => (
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
  );
  return (
    <section className="settings-tab-panel controllers-tab" data-tab="controllers" aria-labelledby="controllers-title">
      <h3 className="settings-tab-title" id="controllers-title">
        {t('settings:controllers.title')}
      </h3>
      <p className="controllers-tab-text">{t('settings:controllers.description')}</p>
      {CONTROLLER_SWITCHES.map(switchRow)}
      <ConnectedPads
        profiles={values.customGamepadProfiles}
        layout={values.controllerVisualizerLayout}
        onLayoutChange={(layout) => change('controllerVisualizerLayout', layout)}
        onProfilesChange={(profiles) => change('customGamepadProfiles', profiles)}
      />
      <ControllerSliders values={values} onChange={change} />
      <RemoteServerBlock enabled={flag('remoteControlEnabled')} port={values.remoteControlPort} />
      <PhoneLayoutEditor overlay={overlay} modal={modal} />
      <ButtonMapping stored={values.controllerMappings} onChange={(next) => change('controllerMappings', next)} />
      <ButtonChords stored={values.controllerChords} onChange={(next) => change('controllerChords', next)} />
      <section className="controllers-section" aria-labelledby="controllers-keyboard-title">
        <h4 id="controllers-keyboard-title">{t('settings:controllers.keyboard.title')}</h4>
        <p className="controllers-tab-text">{t('settings:controllers.keyboard.description')}</p>
        {KEYBOARD_SWITCH.map(switchRow)}
        {flag('keyboardControllerEnabled') && (
          <KeyboardBindings mappings={values.keyboardControllerMappings} onChange={(next) => change('keyboardControllerMappings', next)} />
        )}
      </section>
    </section>
  );
}
