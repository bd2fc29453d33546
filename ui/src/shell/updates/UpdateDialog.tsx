// The update dialog: it checks each time it opens, offers a newer release
// with its notes, and downloads, installs and restarts on "Update Now".
// While the download or install runs nothing closes it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { NO_PROGRESS, progressAfter } from './downloadProgress';
import { ReleaseNotes } from './ReleaseNotes';
import { updaterClient, type UpdateOffer } from './updaterClient';
import './updates.css';

// "saved": verified and kept, but this installation cannot be replaced in
// place; "installed": in place, but the restart failed.
export type UpdateStatus = 'checking' | 'available' | 'downloading' | 'installing' | 'uptodate' | 'error' | 'saved' | 'installed';

function heading(status: UpdateStatus, t: (key: string) => string): string {
  switch (status) {
    case 'checking':
      return t('updates:statusChecking');
    case 'available':
      return t('updates:statusAvailable');
    case 'downloading':
      return t('updates:statusDownloading');
    case 'installing':
      return t('updates:statusInstalling');
    case 'uptodate':
      return t('updates:statusUpToDate');
    case 'error':
      return t('updates:statusError');
    case 'saved':
      return t('updates:statusDownloaded');
    case 'installed':
      return t('updates:statusInstalled');
  }
}

export function UpdateDialog({ onClose, client = updaterClient }: { onClose(): void; client?: typeof updaterClient }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<UpdateStatus>('checking');
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [percent, setPercent] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [savedTo, setSavedTo] = useState('');
  const [appVersion, setAppVersion] = useState('');
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);

  useEffect(() => {
    client.appVersion().then(
      (version) => !gone.current && typeof version === 'string' && setAppVersion(version),
      () => undefined,
    );
  }, [client]);

  const check = useCallback(async () => {
    setStatus('checking');
    setPercent(0);
    setError(null);
    try {
      const found = await client.check();
      if (gone.current) return;
      setOffer(found);
      setStatus(found ? 'available' : 'uptodate');
    } catch {
      if (gone.current) return;
      setError(t('updates:checkFailed'));
      setStatus('error');
    }
  }, [client, t]);
  useEffect(() => void check(), [check]);

  const relaunch = async () => {
    try {
      await client.relaunch();
    } catch {
      // The package is in place: only the restart is left to the user.
      if (!gone.current) setStatus('installed');
    }
  };

  const update = async (chosen: UpdateOffer) => {
    setStatus('downloading');
    let progress = NO_PROGRESS;
    try {
      await client.download(chosen, (event) => {
        progress = progressAfter(progress, event);
        if (!gone.current) setPercent(progress.percent);
      });
      setStatus('installing');
      const answer = await client.install(chosen);
      if (!answer.installed) {
        setSavedTo(answer.savedTo ?? '');
        setStatus('saved');
        return;
      }
    } catch {
      setError(t('updates:installFailed'));
      setStatus('error');
      return;
    }
    await relaunch();
  };

  const busy = status === 'downloading' || status === 'installing';
  const close = () => {
    if (!busy) onClose();
  };
  const version = offer?.currentVersion || appVersion || t('updates:unknown');

  return (
    <Dialog
      title={heading(status, t)}
      onClose={close}
      className="update-dialog"
      overlayClassName="dialog-backdrop update-dialog-overlay"
      closeButton={!busy}
      closeButtonContent="✕"
      closeOnOutsidePress={!busy}
      onEscapeKeyDown={(event) => busy && event.preventDefault()}
    >
      <div className="update-dialog-body" aria-live="polite">
        {status === 'checking' && (
          <div className="update-dialog-centre">
            <span className="update-spinner" aria-hidden="true" />
            <p>{t('updates:checking')}</p>
          </div>
        )}
        {status === 'available' && offer && (
          <>
            <div className="update-dialog-centre">
              <span className="update-dialog-mark" aria-hidden="true">
                🎉
              </span>
              <p className="update-dialog-lead">{t('updates:newVersionAvailable')}</p>
            </div>
            <dl className="update-versions">
              <dt>{t('updates:currentLabel')}</dt>
              <dd>{t('updates:versionTag', { version: offer.currentVersion })}</dd>
              <dt>{t('updates:newLabel')}</dt>
              <dd className="update-version-new">{t('updates:versionTag', { version: offer.version })}</dd>
            </dl>
            {offer.body ? (
              <section className="update-notes-box">
                <h3 className="update-notes-title">{t('updates:whatsNew')}</h3>
                <ReleaseNotes notes={offer.body} />
              </section>
            ) : null}
          </>
        )}
        {status === 'downloading' && (
          <div className="update-dialog-centre">
            <div className="update-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
              <div className="update-progress-fill" style={{ width: `${percent}%` }} />
            </div>
            <p>{t('updates:percentDownloaded', { percent })}</p>
            <p className="update-dialog-hint">{t('updates:dontCloseApp')}</p>
          </div>
        )}
        {status === 'installing' && (
          <div className="update-dialog-centre">
            <span className="update-spinner" aria-hidden="true" />
            <p>{t('updates:installing')}</p>
            <p className="update-dialog-hint">{t('updates:appRestartsAutomatically')}</p>
          </div>
        )}
        {status === 'uptodate' && (
          <div className="update-dialog-centre">
            <span className="update-dialog-mark update-dialog-mark-ok" aria-hidden="true">
              ✓
            </span>
            <p className="update-dialog-lead">{t('updates:runningLatest')}</p>
            <p className="update-dialog-hint">{t('updates:currentVersionText', { version })}</p>
          </div>
        )}
        {(status === 'saved' || status === 'installed') && (
          <div className="update-dialog-centre">
            <span className="update-dialog-mark update-dialog-mark-ok" aria-hidden="true">
              ✓
            </span>
            <p className="update-dialog-lead">
              {status === 'saved' ? t('updates:savedNotInstalled', { path: savedTo }) : t('updates:restartToFinish')}
            </p>
          </div>
        )}
        {status === 'error' && (
          <div className="update-dialog-centre">
            <span className="update-dialog-mark update-dialog-mark-error" aria-hidden="true">
              ✕
            </span>
            <p className="update-dialog-lead">{error ?? t('updates:somethingWentWrong')}</p>
          </div>
        )}
      </div>
      {!busy && status !== 'checking' && (
        <footer className="update-dialog-actions">
          {status === 'available' && offer && (
            <>
              <button type="button" className="update-button" onClick={close}>
                {t('updates:later')}
              </button>
              <button type="button" className="update-button update-button-primary" onClick={() => void update(offer)}>
                {t('updates:updateNow')}
              </button>
            </>
          )}
          {(status === 'uptodate' || status === 'saved') && (
            <button type="button" className="update-button update-button-primary" onClick={close}>
              {t('updates:ok')}
            </button>
          )}
          {status === 'installed' && (
            <>
              <button type="button" className="update-button" onClick={close}>
                {t('updates:later')}
              </button>
              <button type="button" className="update-button update-button-primary" onClick={() => void relaunch()}>
                {t('updates:restartNow')}
              </button>
            </>
          )}
          {status === 'error' && (
            <>
              <button type="button" className="update-button" onClick={close}>
                {t('updates:cancel')}
              </button>
              <button type="button" className="update-button update-button-primary" onClick={() => void check()}>
                {t('updates:tryAgain')}
              </button>
            </>
          )}
        </footer>
      )}
    </Dialog>
  );
}
