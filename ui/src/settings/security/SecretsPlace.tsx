// Where saved passwords and tokens are kept, as the desktop answers it: the
// key that protects them is in the system keyring, or, without one, in a key
// file in the data folder. Nothing is ever kept in the clear. The Security tab
// always says which; the overlay's notice says it once a run when there is no
// keyring, until the user closes it.
import { useTranslation } from 'react-i18next';
import { create } from 'zustand';
import type { SecretKeyHome } from '../../common/settings/settingsScreen';
import './security.css';

// A run's choice, not a setting: after a restart the notice shows again while
// the keyring is still missing.
export const useKeyringNotice = create<{ dismissed: boolean }>(() => ({ dismissed: false }));

/** The Security tab's line; nothing before the desktop has answered. */
export function SecretsStatus({ home }: { home: SecretKeyHome | null }) {
  const { t } = useTranslation();
  if (home === null) return null;
  return (
    <p className="security-secrets" role="status" data-key-home={home}>
      {home === 'keyring' ? t('settings:security.secretsInKeyring') : t('settings:security.secretsInKeyFile')}
      {home === 'key-file' && <small>{t('settings:security.keyringHint')}</small>}
    </p>
  );
}

/** The overlay's notice while secrets are protected by the key file, until closed in this run. */
export function KeyringNotice({ home }: { home: SecretKeyHome | null }) {
  const { t } = useTranslation();
  const dismissed = useKeyringNotice((s) => s.dismissed);
  if (home !== 'key-file' || dismissed) return null;
  return (
    <div className="encryption-warning" role="status">
      <p className="encryption-warning-text">
        {t('settings:security.secretsInKeyFile')}
        <small>{t('settings:security.keyringHint')}</small>
      </p>
      <button
        type="button"
        className="encryption-warning-close"
        aria-label={t('common:dismiss')}
        title={t('common:dismiss')}
        onClick={() => useKeyringNotice.setState({ dismissed: true })}
      >
        ✕
      </button>
    </div>
  );
}
