// The Security tab. Its first control is the switch of local network
// sources: the desktop asks the user in its own window before turning it on,
// so the switch shows what the desktop answered, never merely what was
// clicked. Opened at the sub-tab "allow-lan-sources" (a search result, the
// sources editor's refusal) it scrolls to the switch and focuses it. Below,
// where saved passwords are kept.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addToast } from '../../common/toastStore';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SecretsStatus } from './SecretsPlace';
import './securityTab.css';

export const ALLOW_LAN_SUB_TAB = 'allow-lan-sources';

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// Each may be missing where the tab is drawn on its own.
type SecurityTabProps = Partial<Pick<SettingsScreenProps, 'overlay' | 'pendingSubTab' | 'onSubTabShown'>>;

export function SecurityTab({ overlay, pendingSubTab, onSubTabShown }: SecurityTabProps) {
  const { t } = useTranslation();
  const ids = useId();
  const allowed = useSettingsStore((s) => s.allowLanSources);
  const [asking, setAsking] = useState(false);
  const lanSwitch = useRef<HTMLInputElement>(null);
  // The row the user was sent to stays marked until the focus leaves its switch.
  const [sentTo, setSentTo] = useState(false);

  useEffect(() => {
    if (pendingSubTab !== ALLOW_LAN_SUB_TAB || lanSwitch.current === null) return;
    lanSwitch.current.scrollIntoView?.({ block: 'center' });
    lanSwitch.current.focus({ preventScroll: true });
    setSentTo(true);
    // Taken: asking for the same switch again focuses it again.
    onSubTabShown?.();
  }, [pendingSubTab, onSubTabShown]);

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
      <div
        className={sentTo ? 'security-setting security-setting--sent-to' : 'security-setting'}
        data-setting-id={ALLOW_LAN_SUB_TAB}
      >
        <label className="security-setting-text" htmlFor={`${ids}-lan`}>
          <span className="security-setting-label">{t('settings:security.allowLan')}</span>
          <small className="security-setting-hint" id={`${ids}-lan-hint`}>
            {t('settings:security.allowLanHint')}
          </small>
        </label>
        <input
          ref={lanSwitch}
          id={`${ids}-lan`}
          className="toggle-switch"
          type="checkbox"
          role="switch"
          checked={allowed}
          disabled={asking}
          aria-checked={allowed}
          aria-describedby={`${ids}-lan-hint`}
          onChange={(event) => void toggle(event.target.checked)}
          onBlur={() => setSentTo(false)}
        />
      </div>
      <p className="security-tab-note">{t('settings:security.disclaimer')}</p>
      <SecretsStatus home={overlay?.secretKeyHome ?? null} />
    </section>
  );
}
