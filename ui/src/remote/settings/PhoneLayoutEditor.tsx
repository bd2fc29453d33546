// "Customize Phone Remote Layout & Skins": the phone remote's skin, tabs,
// D-pad corner and centre buttons and display options. Each change writes the
// whole record through the overlay; the broadcaster sends every stored change
// to the paired phones, so they follow live.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { defaultPhoneRemoteConfig, type PhoneRemoteButton, type PhoneRemoteConfig } from '../../common/settings/defaults';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { ACTIONS, SKINS, TABS } from '../presets';
import { CORNERS, LAYOUT_SWITCHES } from '../remoteConfig';
import { withLayout, withTabShown } from './phoneLayout';

const CORNER_LABELS = {
  topLeft: 'cornerTopLeft',
  topRight: 'cornerTopRight',
  bottomLeft: 'cornerBottomLeft',
  bottomRight: 'cornerBottomRight',
} as const;
const CENTER_LABELS = { top: 'centerTopBtn', bottom: 'centerBottomBtn' } as const;
const key = (name: string) => `settings:controllers.remoteCustomizer.${name}`;

function ActionSelect({ label, value, onChange }: { label: string; value: string; onChange(action: string): void }) {
  return (
    <label className="phone-layout-field">
      <span>{label}</span>
      <select value={value} onChange={(event) => onChange(event.target.value)}>
        {ACTIONS.map((action) => (
          <option key={action.id} value={action.id}>
            {action.label}
          </option>
        ))}
      </select>
    </label>
  );
}

type EditorProps = Pick<SettingsScreenProps, 'overlay' | 'modal'>;

export function PhoneLayoutEditor({ overlay, modal }: EditorProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const stored = overlay.values.phoneRemoteConfig as PhoneRemoteConfig | undefined;
  const config = stored ?? defaultPhoneRemoteConfig();
  const save = (next: PhoneRemoteConfig) => overlay.change('phoneRemoteConfig', next);
  const setButton = (group: 'cornerButtons' | 'centerButtons', slot: string, action: string) => {
    const buttons = config[group] as Record<string, PhoneRemoteButton | undefined>;
    const current = buttons[slot] ?? { enabled: true, action, customLabel: '' };
    save({ ...config, [group]: { ...buttons, [slot]: { ...current, action, customLabel: '' } } });
  };
  const reset = () =>
    modal.showConfirm(t('settings:controllers.remoteCustomizer.resetDefaults'), t('settings:controllers.remoteCustomizer.resetConfirm'), () => save(defaultPhoneRemoteConfig()));

  return (
    <>
      <button type="button" className="modal-btn phone-layout-open" title={t('settings:controllers.remote.customizeHint')} onClick={() => setOpen(true)}>
        {t('settings:controllers.remote.customizeBtn')}
      </button>
      {open && (
        <Dialog title={t('settings:controllers.remoteCustomizer.title')} className="confirm-dialog phone-layout-editor" overlayClassName="dialog-backdrop" onClose={() => setOpen(false)}>
          <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.subtitle')}</p>
          <fieldset className="phone-layout-group">
            <legend>{t('settings:controllers.remoteCustomizer.skinsTitle')}</legend>
            {SKINS.map((skin) => (
              <label key={skin.id} className="phone-layout-choice">
                <input type="radio" name="phone-skin" checked={config.skin === skin.id} onChange={() => save({ ...config, skin: skin.id })} />
                <span>{skin.name}</span>
              </label>
            ))}
          </fieldset>
          <fieldset className="phone-layout-group">
            <legend>{t('settings:controllers.remoteCustomizer.tabsTitle')}</legend>
            {TABS.map((tab) => (
              <label key={tab.id} className="phone-layout-choice">
                <input
                  type="checkbox"
                  checked={config.enabledTabs.includes(tab.id)}
                  disabled={tab.id === 'remote'}
                  onChange={(event) => save(withTabShown(config, tab.id, event.target.checked))}
                />
                <span>{tab.label}</span>
              </label>
            ))}
            <label className="phone-layout-field">
              <span>{t('settings:controllers.remoteCustomizer.defaultTabLabel')}</span>
              <select
                value={String(config.layout.defaultTab)}
                onChange={(event) => save(withLayout(config, { defaultTab: event.target.value }))}
              >
                {TABS.filter((tab) => config.enabledTabs.includes(tab.id)).map((tab) => (
                  <option key={tab.id} value={tab.id}>
                    {tab.label}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>
          <fieldset className="phone-layout-group">
            <legend>{t('settings:controllers.remoteCustomizer.cornersTitle')}</legend>
            {CORNERS.map((corner) => (
              <ActionSelect
                key={corner}
                label={t(key(CORNER_LABELS[corner]))}
                value={config.cornerButtons[corner]?.action ?? 'none'}
                onChange={(action) => setButton('cornerButtons', corner, action)}
              />
            ))}
          </fieldset>
          <fieldset className="phone-layout-group">
            <legend>{t('settings:controllers.remoteCustomizer.centerButtonsTitle')}</legend>
            {(['top', 'bottom'] as const).map((slot) => (
              <ActionSelect
                key={slot}
                label={t(key(CENTER_LABELS[slot]))}
                value={config.centerButtons[slot].action}
                onChange={(action) => setButton('centerButtons', slot, action)}
              />
            ))}
          </fieldset>
          <fieldset className="phone-layout-group">
            <legend>{t('settings:controllers.remoteCustomizer.layoutTitle')}</legend>
            {LAYOUT_SWITCHES.map((name) => (
              <label key={name} className="phone-layout-choice">
                <input
                  type="checkbox"
                  checked={config.layout[name] !== false}
                  onChange={(event) => save(withLayout(config, { [name]: event.target.checked }))}
                />
                <span>{t(key(name))}</span>
              </label>
            ))}
          </fieldset>
          <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.liveSyncNotice')}</p>
          <button type="button" className="modal-btn" onClick={reset}>
            {t('settings:controllers.remoteCustomizer.resetDefaults')}
          </button>
        </Dialog>
      )}
    </>
  );
}
