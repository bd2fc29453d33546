// Settings > Subtitles & Audio > Subtitles, the accounts: the SubSource key,
// the OpenSubtitles sign-in and the provider the player's subtitle search
// opens first.
import { useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addToast } from '../../common/toastStore';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { localizeNativeError } from '../../i18n';
import { MISSING_CONSUMER_KEY, OPENSUBTITLES_SIGN_UP_PAGE, openSubtitlesConfigured, SUBSOURCE_PROFILE_PAGE, type OpenSubtitlesUser } from '../../subtitles';
import { KeyField } from '../metadata/KeyField';
import { BrowserLink } from '../scrobbling/ScrobbleParts';
import {
  currentSubtitleSettings,
  hasOpenSubtitlesSession,
  saveSubsourceKey,
  signInToOpenSubtitles,
  signOutOfOpenSubtitles,
  type SubtitleProvider,
} from './subtitleAccounts';
import { Section, useSubtitleSettings } from './SubtitleLook';

// Names of the services, the same in every language.
const PROVIDER_NAMES: Record<SubtitleProvider, string> = { subsource: 'SubSource', opensubtitles: 'OpenSubtitles' };

export function SubSourceAccount() {
  const { t } = useTranslation();
  const stored = useSubtitleSettings().subsourceApiKey.trim();
  return (
    <Section title={t('settings:subtitles.subsourceIntegration')} text={t('settings:subtitles.subsourceIntegrationSub')}>
      <KeyField
        label={t('settings:subtitles.apiKey')}
        placeholder={t('settings:subtitles.apiKeyPlaceholder')}
        stored={stored}
        hint=""
        refusedText={t('settings:subtitles.invalid')}
        holdAnswer
        labels={{
          validating: t('settings:subtitles.validating'),
          valid: t('settings:subtitles.valid'),
          invalid: t('settings:subtitles.invalid'),
          save: t('common:save'),
        }}
        onSave={async (key) => ((await saveSubsourceKey(key)) ? 'valid' : 'invalid')}
      />
      <BrowserLink url={SUBSOURCE_PROFILE_PAGE}>{t('settings:subtitles.getApiKey')}</BrowserLink>
    </Section>
  );
}

function SignedIn({ user }: { user: OpenSubtitlesUser }) {
  const { t } = useTranslation();
  return (
    <div className="subtitles-account">
      <p className="subtitles-account-name">
        {t('settings:subtitles.loggedInAs', { username: user.username })}
        {user.vip && <span className="subtitles-badge">VIP</span>}
        {user.level !== '' && <span className="subtitles-level">({user.level})</span>}
      </p>
      {user.allowed_downloads !== null && (
        <p className="subtitles-section-text">{t('settings:subtitles.allowedDownloads', { count: user.allowed_downloads })}</p>
      )}
      <button type="button" className="modal-btn" onClick={() => void signOutOfOpenSubtitles()}>
        {t('common:logout')}
      </button>
    </div>
  );
}

function SignInForm() {
  const { t } = useTranslation();
  const ids = useId();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const configured = openSubtitlesConfigured();
  const canSignIn = configured && !busy && username.trim() !== '' && password !== '';

  const signIn = async () => {
    if (!canSignIn) return;
    setBusy(true);
    setError('');
    const answer = await signInToOpenSubtitles(username, password);
    setBusy(false);
    if ('error' in answer) {
      const text = localizeNativeError(answer.error) || t('common:loginFailed');
      setError(text);
      addToast(text, 'error');
      return;
    }
    setPassword('');
    addToast(t('settings:subtitles.loggedInToast', { username: answer.user.username }), 'success');
  };

  return (
    <form
      className="subtitles-sign-in"
      onSubmit={(event) => {
        event.preventDefault();
        void signIn();
      }}
    >
      {!configured && <p className="subtitles-error">{MISSING_CONSUMER_KEY}</p>}
      <label className="metadata-field" htmlFor={`${ids}-user`}>
        <span className="metadata-field-label">{t('settings:subtitles.username')}</span>
        <input
          id={`${ids}-user`}
          className="modal-input"
          autoComplete="username"
          placeholder={t('settings:subtitles.osUsernamePlaceholder')}
          value={username}
          disabled={!configured}
          onChange={(event) => {
            setUsername(event.target.value);
            setError('');
          }}
        />
      </label>
      <label className="metadata-field" htmlFor={`${ids}-password`}>
        <span className="metadata-field-label">{t('settings:subtitles.password')}</span>
        <input
          id={`${ids}-password`}
          className="modal-input"
          type="password"
          autoComplete="current-password"
          placeholder={t('settings:subtitles.osPasswordPlaceholder')}
          value={password}
          disabled={!configured}
          onChange={(event) => {
            setPassword(event.target.value);
            setError('');
          }}
        />
      </label>
      {error !== '' && (
        <p className="subtitles-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="modal-btn modal-btn-primary" disabled={!canSignIn}>
        {busy ? t('settings:subtitles.loggingIn') : t('common:login')}
      </button>
    </form>
  );
}

export function OpenSubtitlesAccount() {
  const { t } = useTranslation();
  const settings = useSubtitleSettings();
  const user = hasOpenSubtitlesSession(settings) ? (settings.openSubtitlesUser as OpenSubtitlesUser) : null;
  return (
    <Section title={t('settings:subtitles.openSubtitlesIntegration')} text={t('settings:subtitles.osIntegrationSub')}>
      {user !== null ? <SignedIn user={user} /> : <SignInForm />}
      <BrowserLink url={OPENSUBTITLES_SIGN_UP_PAGE}>{t('settings:subtitles.createOsAccount')}</BrowserLink>
    </Section>
  );
}

export function DefaultProvider() {
  const { t } = useTranslation();
  const ids = useId();
  const settings = useSubtitleSettings();
  const hasKey = settings.subsourceApiKey.trim() !== '';
  const signedIn = hasOpenSubtitlesSession(settings) && openSubtitlesConfigured();
  const choose = (provider: SubtitleProvider) => {
    useSettingsStore.getState().setSubtitleSettings({ preferredProvider: provider });
    addToast(t('settings:subtitles.providerSetToast', { provider: PROVIDER_NAMES[provider] }), 'success');
  };
  const current = currentSubtitleSettings().preferredProvider === 'opensubtitles' && signedIn ? 'opensubtitles' : 'subsource';
  return (
    <Section title={t('settings:subtitles.defaultProvider')} text={t('settings:subtitles.defaultProviderSub')}>
      <label className="metadata-field" htmlFor={`${ids}-provider`}>
        <span className="metadata-field-label">{t('settings:subtitles.preferredProvider')}</span>
        <small className="metadata-field-hint">{t('settings:subtitles.preferredProviderSub')}</small>
        <select id={`${ids}-provider`} className="modal-input subtitles-select" value={current} onChange={(event) => choose(event.target.value as SubtitleProvider)}>
          <option value="subsource">{`${PROVIDER_NAMES.subsource} ${hasKey ? '' : t('settings:subtitles.notConfigured')}`.trim()}</option>
          <option value="opensubtitles" disabled={!signedIn}>
            {`${PROVIDER_NAMES.opensubtitles} ${signedIn ? '' : t('settings:subtitles.requiresLogin')}`.trim()}
          </option>
        </select>
      </label>
    </Section>
  );
}
