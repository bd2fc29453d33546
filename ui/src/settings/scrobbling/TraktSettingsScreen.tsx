// Settings > Trakt: the device-code sign-in, and once connected the
// scrobbling switch, the catalogue dialogs of both views and the sign-out.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { scrobbleService, traktConfigured, traktSignIn, type CatalogView } from '../../scrobble';
import { SettingSwitch } from '../security/SettingSwitch';
import { TraktCatalogsDialog } from './TraktCatalogsDialog';
import { AccountHeader, BrowserLink, ConnectButton, FailedSignIn, SignInCode, Waiting } from './ScrobbleParts';
import { useSignIn } from './useSignIn';
import './scrobbling.css';

export function TraktSettingsScreen({ modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const connected = useSettingsStore((s) => s.traktEnabled === true && typeof s.traktAccessToken === 'string');
  const scrobbleOn = useSettingsStore((s) => s.traktScrobbleEnabled === true);
  const [dialog, setDialog] = useState<CatalogView | null>(null);
  const signIn = useSignIn(() => traktSignIn(scrobbleService));
  const configured = traktConfigured();
  const { state } = signIn;
  // The success text stays for its moment even though the account is already stored.
  const showConnected = connected && state.phase !== 'success';

  const disconnect = () =>
    modal.showConfirm(t('settings:scrobbling.disconnect'), t('settings:scrobbling.disconnectConfirm'), () => scrobbleService.logoutTrakt());

  return (
    <section className="settings-tab-panel scrobble-tab" data-tab="scrobbling" aria-labelledby="scrobble-trakt-title">
      <AccountHeader
        id="scrobble-trakt-title"
        title={t('settings:scrobbling.title')}
        state={connected ? t('settings:scrobbling.connected') : t('settings:scrobbling.notConnected')}
        connected={connected}
      />
      <p className="scrobble-text">{t('settings:scrobbling.description')}</p>

      {showConnected ? (
        <div className="scrobble-card">
          <SettingSwitch
            label={t('settings:scrobbling.enableScrobble')}
            hint={t('settings:scrobbling.enableScrobbleHint')}
            checked={scrobbleOn}
            onChange={(on) => scrobbleService.saveSettings({ traktScrobbleEnabled: on })}
          />
          <div className="scrobble-actions">
            <button type="button" className="modal-btn" onClick={() => setDialog('strem')}>
              {t('settings:scrobbling.configureStremCatalogs')}
            </button>
            <button type="button" className="modal-btn" onClick={() => setDialog('nuvio')}>
              {t('settings:scrobbling.configureNuvioCatalogs')}
            </button>
            <button type="button" className="modal-btn scrobble-danger" onClick={disconnect}>
              {t('settings:scrobbling.disconnect')}
            </button>
          </div>
        </div>
      ) : (
        <div className="scrobble-card" aria-live="polite">
          {(state.phase === 'idle' || state.phase === 'starting') && (
            <>
              <ConnectButton
                label={t('settings:scrobbling.connectBtn')}
                busyLabel={t('common:loading')}
                busy={state.phase === 'starting'}
                disabled={!configured}
                onClick={signIn.begin}
              />
              {!configured && <p className="scrobble-error">{t('settings:scrobbling.noCredentials')}</p>}
            </>
          )}
          {state.phase === 'polling' && (
            <div className="scrobble-code-block">
              <span className="scrobble-code-label">{t('settings:scrobbling.enterPin')}</span>
              <SignInCode code={state.userCode} tooltip={t('settings:scrobbling.clickToCopy')} />
              <p className="scrobble-text">
                {t('settings:scrobbling.goToUrlPrefix')}{' '}
                <BrowserLink url={state.url}>{state.url}</BrowserLink>{' '}
                {t('settings:scrobbling.goToUrlSuffix')}
              </p>
              <Waiting>
                {t('settings:scrobbling.waitingVerification', { minutes: Math.floor(state.remaining / 60), seconds: state.remaining % 60 })}
              </Waiting>
              <button type="button" className="modal-btn" onClick={signIn.cancel}>
                {t('settings:scrobbling.cancelCode')}
              </button>
            </div>
          )}
          {state.phase === 'success' && <p className="scrobble-success">{`✓ ${t('settings:scrobbling.authSuccess')}`}</p>}
          {state.phase === 'error' && (
            <FailedSignIn
              text={configured ? t('settings:scrobbling.codeExpired') : t('settings:scrobbling.noCredentials')}
              retry={t('settings:scrobbling.tryAgain')}
              disabled={!configured}
              onRetry={signIn.begin}
            />
          )}
        </div>
      )}
      <p className="scrobble-footer">{t('settings:scrobbling.footer')}</p>
      {dialog !== null && <TraktCatalogsDialog view={dialog} onClose={() => setDialog(null)} />}
    </section>
  );
}
