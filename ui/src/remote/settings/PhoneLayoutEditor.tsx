// "Customize Phone Remote Layout & Skins": the phone remote's skin, tabs,
// D-pad corner and middle buttons, quick actions and display options, beside
// a mock-up of the phone. Each change writes the whole record through the
// overlay; the broadcaster sends every stored change to the paired phones, so
// they follow live.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { defaultPhoneRemoteConfig, mergePhoneRemoteConfig, type PhoneRemoteConfig } from '../../common/settings/defaults';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { SKINS, TABS } from '../presets';
import { BUTTON_SIZES, LAYOUT_SWITCHES } from '../remoteConfig';
import { CenterSlots, CornerSlots } from './editor/ButtonSlots';
import { PhoneMockup } from './editor/PhoneMockup';
import { QuickActions } from './editor/QuickActions';
import { withLayout, withTabShown } from './phoneLayout';

const SIZE_LABELS = { compact: 'buttonSizeCompact', normal: 'buttonSizeNormal', large: 'buttonSizeLarge' } as const;
const key = (name: string) => `settings:controllers.remoteCustomizer.${name}`;

type EditorProps = Pick<SettingsScreenProps, 'overlay' | 'modal'>;

export function PhoneLayoutEditor({ overlay, modal }: EditorProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const stored = overlay.values.phoneRemoteConfig as PhoneRemoteConfig | undefined;
  const config = stored === undefined ? defaultPhoneRemoteConfig() : mergePhoneRemoteConfig(defaultPhoneRemoteConfig(), stored);
  const save = (next: PhoneRemoteConfig) => overlay.change('phoneRemoteConfig', next);
  const reset = () =>
    modal.showConfirm(
      `⚠️ ${t('settings:controllers.remoteCustomizer.resetDefaults')}`,
      t('settings:controllers.remoteCustomizer.resetConfirm'),
      () => save(defaultPhoneRemoteConfig()),
      undefined,
      t('settings:controllers.mapping.reset'),
    );

  return (
    <>
      <button type="button" className="modal-btn phone-layout-open" title={t('settings:controllers.remote.customizeHint')} onClick={() => setOpen(true)}>
        {t('settings:controllers.remote.customizeBtn')}
      </button>
      {open && (
        <Dialog title={t('settings:controllers.remoteCustomizer.title')} className="confirm-dialog phone-layout-editor" overlayClassName="dialog-backdrop" onClose={() => setOpen(false)}>
          <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.subtitle')}</p>
          <div className="phone-layout-body">
            <PhoneMockup config={config} />
            <div className="phone-layout-controls">
              <fieldset className="phone-layout-group">
                <legend>{t('settings:controllers.remoteCustomizer.skinsTitle')}</legend>
                <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.skinsDesc')}</p>
                <div className="phone-layout-skins">
                  {SKINS.map((skin) => (
                    <label key={skin.id} className="phone-layout-choice phone-layout-skin">
                      <input type="radio" name="phone-skin" checked={config.skin === skin.id} onChange={() => save({ ...config, skin: skin.id })} />
                      <span className="phone-layout-swatch" style={{ background: skin.background }}>
                        <span style={{ background: skin.accent }} />
                      </span>
                      <span>{skin.name}</span>
                    </label>
                  ))}
                </div>
              </fieldset>
              <fieldset className="phone-layout-group">
                <legend>{t('settings:controllers.remoteCustomizer.tabsTitle')}</legend>
                <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.tabsDesc')}</p>
                {TABS.map((tab) => (
                  <label key={tab.id} className="phone-layout-choice">
                    <input
                      type="checkbox"
                      aria-label={tab.label}
                      aria-describedby={`phone-tab-${tab.id}`}
                      checked={tab.id === 'remote' || config.enabledTabs.includes(tab.id)}
                      disabled={tab.id === 'remote'}
                      onChange={(event) => save(withTabShown(config, tab.id, event.target.checked))}
                    />
                    <span>{tab.label}</span>
                    <small id={`phone-tab-${tab.id}`}>{tab.description}</small>
                  </label>
                ))}
                <label className="phone-layout-field">
                  <span>{t('settings:controllers.remoteCustomizer.defaultTabLabel')}</span>
                  <select value={String(config.layout.defaultTab)} onChange={(event) => save(withLayout(config, { defaultTab: event.target.value }))}>
                    {TABS.filter((tab) => config.enabledTabs.includes(tab.id)).map((tab) => (
                      <option key={tab.id} value={tab.id}>
                        {tab.label}
                      </option>
                    ))}
                  </select>
                </label>
              </fieldset>
              <CornerSlots config={config} save={save} />
              <CenterSlots config={config} save={save} />
              <QuickActions config={config} save={save} />
              <fieldset className="phone-layout-group">
                <legend>{t('settings:controllers.remoteCustomizer.layoutTitle')}</legend>
                {LAYOUT_SWITCHES.map((name) => (
                  <label key={name} className="phone-layout-choice">
                    <input type="checkbox" checked={config.layout[name] !== false} onChange={(event) => save(withLayout(config, { [name]: event.target.checked }))} />
                    <span>{t(key(name))}</span>
                  </label>
                ))}
                <label className="phone-layout-field">
                  <span>{t('settings:controllers.remoteCustomizer.buttonSize')}</span>
                  <select value={String(config.layout.buttonSize)} onChange={(event) => save(withLayout(config, { buttonSize: event.target.value }))}>
                    {BUTTON_SIZES.map((size) => (
                      <option key={size} value={size}>
                        {t(key(SIZE_LABELS[size]))}
                      </option>
                    ))}
                  </select>
                </label>
              </fieldset>
            </div>
          </div>
          <footer className="phone-layout-footer">
            <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.liveSyncNotice')}</p>
            <button type="button" className="modal-btn" onClick={reset}>
              {t('settings:controllers.remoteCustomizer.resetDefaults')}
            </button>
            <button type="button" className="modal-btn modal-btn-primary" onClick={() => setOpen(false)}>
              {t('common:done')}
            </button>
          </footer>
        </Dialog>
      )}
    </>
  );
}
