// Settings > Simkl: the PIN sign-in, and once connected the scrobbling
// switch and the sign-out.
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { localizeNativeError } from '../../i18n';
import { scrobbleService, SimklError, simklConfigured, simklSignIn, SIMKL_SITE } from '../../scrobble';
import { SettingSwitch } from '../security/SettingSwitch';
import { AccountHeader, BrowserLink, ConnectButton, FailedSignIn, SignInCode, Waiting } from './ScrobbleParts';
import { openInBrowser, useSignIn } from './useSignIn';
import './scrobbling.css';

const countdown = (seconds: number) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

/** A failure of the sign-in in the user's language: the service's own texts by key, the desktop's through its table. */
function failureText(t: TFunction, error: unknown, expired: boolean): string {
  if (error instanceof SimklError) return t(error.key, error.values);
  if (error === null && expired) return t('settings:simkl.codeExpired');
  if (error instanceof Error) return localizeNativeError(error.message) || t('settings:simkl.authStartFailed');
  const text = typeof error === 'string' ? error : '';
  return localizeNativeError(text) || text || t('common:authenticationFailed');
}

export function SimklSettingsScreen({ modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const connected = useSettingsStore((s) => s.simklEnabled === true && typeof s.simklAccessToken === 'string');
  const scrobbleOn = useSettingsStore((s) => s.simklScrobbleEnabled === true);
  const signIn = useSignIn(() => simklSignIn(scrobbleService));
  const configured = simklConfigured();
  const { state } = signIn;
  const showConnected = connected && state.phase !== 'success';

  const about = (
    <button type="button" className="modal-btn scrobble-about" onClick={() => openInBrowser(SIMKL_SITE)}>
      {t('settings:simkl.aboutSimkl')}
    </button>
  );
  const disconnect = () =>
    modal.showConfirm(t('settings:simkl.disconnect'), t('settings:simkl.disconnectConfirm'), () => scrobbleService.logoutSimkl());

  return (
    <section className="settings-tab-panel scrobble-tab" data-tab="simkl" aria-labelledby="scrobble-simkl-title">
      <AccountHeader
        id="scrobble-simkl-title"
        title={t('settings:simkl.title')}
        state={connected ? t('settings:simkl.connected') : t('settings:simkl.notConnected')}
        connected={connected}
      />
      <p className="scrobble-text">{t('settings:simkl.description')}</p>

      {showConnected ? (
        <div className="scrobble-card">
          <SettingSwitch
            label={t('settings:simkl.enableScrobble')}
            hint={t('settings:simkl.enableScrobbleHint')}
            checked={scrobbleOn}
            onChange={(on) => scrobbleService.saveSettings({ simklScrobbleEnabled: on })}
          />
          <div className="scrobble-actions">
            {about}
            <button type="button" className="modal-btn scrobble-danger" onClick={disconnect}>
              {t('settings:simkl.disconnect')}
            </button>
          </div>
        </div>
      ) : (
        <div className="scrobble-card" aria-live="polite">
          {(state.phase === 'idle' || state.phase === 'starting') && (
            <>
              <div className="scrobble-actions">
                <ConnectButton
                  label={t('settings:simkl.connectBtn')}
                  busyLabel={t('common:loading')}
                  busy={state.phase === 'starting'}
                  disabled={!configured}
                  onClick={signIn.begin}
                />
                {about}
              </div>
              {!configured && <p className="scrobble-error">{t('settings:simkl.noCredentials')}</p>}
            </>
          )}
          {state.phase === 'polling' && (
            <div className="scrobble-code-block">
              <span className="scrobble-code-label">{t('settings:simkl.step1')}</span>
              <p className="scrobble-text">{t('settings:simkl.enterCodeHint')}</p>
              <SignInCode code={state.userCode} tooltip={t('settings:scrobbling.clickToCopy')} />
              <BrowserLink url={state.url}>{t('settings:simkl.openPin')}</BrowserLink>
              <Waiting>
                {state.remaining > 0 ? t('settings:simkl.codeExpires', { countdown: countdown(state.remaining) }) : t('settings:simkl.checkingAuth')}
              </Waiting>
              <p className="scrobble-text">{t('settings:simkl.waitingAuth')}</p>
              <button type="button" className="modal-btn" onClick={signIn.cancel}>
                {t('settings:simkl.cancelAuth')}
              </button>
            </div>
          )}
          {state.phase === 'success' && <p className="scrobble-success">{t('settings:simkl.authSuccess')}</p>}
          {state.phase === 'error' && (
            <FailedSignIn
              text={failureText(t, state.error, state.expired)}
              retry={t('settings:simkl.tryAgain')}
              disabled={!configured}
              onRetry={signIn.begin}
            />
          )}
        </div>
      )}
      <p className="scrobble-footer">{t('settings:simkl.footer')}</p>
    </section>
  );
}
