// The Security tab. Its first control is the switch of local network
// sources: the desktop asks the user in its own window before turning it on,
// so the switch shows what the desktop answered, never merely what was
// clicked.
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addToast } from '../../shell/toastStore';
import { useSettingsStore } from '../useSettingsStore';

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

export function SecurityTab() {
  const { t } = useTranslation();
  const ids = useId();
  const allowed = useSettingsStore((s) => s.allowLanSources);
  const [asking, setAsking] = useState(false);

  const toggle = async (on: boolean) => {
    setAsking(true);
    try {
      await useSettingsStore.getState().setAllowLanSources(on);
    } catch (error) {
      addToast(failureText(error), 'error');
    } finally {
      setAsking(false);
    }
  };

  return (
    <section className="settings-tab-panel security-tab" data-tab="security" aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {t('settings:security.title')}
      </h3>
      <p className="security-tab-description">{t('settings:security.description')}</p>
      <div className="security-setting" data-setting-id="allow-lan-sources">
        <label className="security-setting-text" htmlFor={`${ids}-lan`}>
          <span className="security-setting-label">{t('settings:security.allowLan')}</span>
          <small className="security-setting-hint" id={`${ids}-lan-hint`}>
            {t('settings:security.allowLanHint')}
          </small>
        </label>
        <input
          id={`${ids}-lan`}
          className="security-switch"
          type="checkbox"
          role="switch"
          checked={allowed}
          disabled={asking}
          aria-checked={allowed}
          aria-describedby={`${ids}-lan-hint`}
          onChange={(event) => void toggle(event.target.checked)}
        />
      </div>
      <p className="security-tab-note">{t('settings:security.disclaimer')}</p>
    </section>
  );
}
