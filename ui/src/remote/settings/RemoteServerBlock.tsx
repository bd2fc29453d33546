// The phone remote's server in Settings > Controllers & Remote: the switch that
// starts and stops it, its state, and the addresses a phone opens. Opening it
// on the network is the user's answer in the desktop's own window: the switch
// asks the desktop, which writes `remoteControlEnabled` itself, and shows what
// the desktop answered. The addresses carry the pairing token, so they live
// only in this screen's state while the tab is open and are never written to
// a log line.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { copyText } from '../../common/clipboard';
import { Dialog } from '../../common/Dialog';
import { readStoredText, writeStoredText } from '../../common/storage';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { HowItWorks } from './pairing/HowItWorks';
import { PairingQr } from './pairing/PairingQr';
import { startRemoteServer, type RemoteServerStatus, type StartTries } from './serverStart';

export const PROMPT_SEEN_KEY = 'zelmo:phoneRemotePromptSeen';
/** How often the state (and the number of paired phones) is read while the tab is open. */
export const STATUS_POLL_MS = 1500;
const COPIED_MS = 2000;
const DEFAULT_PORT = 11470;

interface RemoteServerBlockProps {
  /** The setting as the tab opened with it. */
  enabled: boolean;
  port: unknown;
}

function errorText(error: unknown): string | null {
  if (typeof error === 'string' && error.trim() !== '') return error;
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return null;
}

/** The system browser shows the phone's page on this computer; a window of the page's own where there is no opener. */
function openInBrowser(url: string): void {
  invoke('plugin:opener|open_url', { url }).catch(() => window.open(url, '_blank', 'noopener'));
}

function CopyableUrl({ url }: { url: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      className="remote-server-url"
      title={t('settings:controllers.remote.clickToCopy')}
      onClick={() => void copyText(url).then(() => setCopied(true), () => setCopied(false))}
    >
      <code>{url}</code>
      <span className="remote-server-url-hint">
        {copied ? t('settings:controllers.remote.copied') : t('settings:controllers.remote.clickToCopy')}
      </span>
    </button>
  );
}

export function RemoteServerBlock({ enabled: opened, port }: RemoteServerBlockProps) {
  const { t } = useTranslation();
  // What the desktop answered since, once the switch was used.
  const [answered, setAnswered] = useState<boolean | null>(null);
  const enabled = answered ?? opened;
  const [status, setStatus] = useState<RemoteServerStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  // The prompt belongs to the first visit whatever the answer, so the visit itself is what is remembered.
  const [prompt, setPrompt] = useState(() => readStoredText(PROMPT_SEEN_KEY) === null);
  useEffect(() => {
    if (readStoredText(PROMPT_SEEN_KEY) === null) writeStoredText(PROMPT_SEEN_KEY, '1');
  }, []);
  const tries = useRef<StartTries | null>(null);
  const portNumber = typeof port === 'number' && Number.isInteger(port) && port > 0 && port < 65536 ? port : DEFAULT_PORT;

  const readStatus = useCallback(() => {
    invoke<RemoteServerStatus>('web_serve_status').then(setStatus, () => setStatus(null));
  }, []);

  useEffect(() => {
    readStatus();
    const timer = setInterval(readStatus, STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [readStatus]);

  useEffect(() => () => tries.current?.cancel(), []);

  const start = useCallback(() => {
    tries.current?.cancel();
    const attempt = startRemoteServer(portNumber);
    tries.current = attempt;
    setFailure(null);
    setStarting(true);
    void attempt.done.then((outcome) => {
      if (tries.current !== attempt) return;
      tries.current = null;
      setStarting(false);
      if (outcome.kind === 'started') setStatus(outcome.status);
      if (outcome.kind === 'failed') {
        setFailure(outcome.error ?? t('settings:controllers.remote.failedToStart', { defaultValue: 'Failed to start server' }));
        readStatus();
      }
    });
  }, [portNumber, readStatus, t]);

  // Switched on but not running when the tab opens (the start at launch failed, or the port was
  // held): the tab tries once more by itself. Only once per visit, and never over tries or a failure shown.
  const triedOnOpen = useRef(false);
  useEffect(() => {
    if (!enabled || status === null || status.running || triedOnOpen.current || tries.current !== null || failure !== null) return;
    triedOnOpen.current = true;
    start();
  }, [enabled, status, failure, start]);

  const switchTo = (on: boolean) => {
    triedOnOpen.current = true;
    tries.current?.cancel();
    tries.current = null;
    setStarting(false);
    setFailure(null);
    const asked = useSettingsStore.getState().setRemoteControlEnabled(on);
    // Off: the desktop stops the server as it turns the setting off.
    if (!on) return void asked.then(setAnswered).finally(readStatus);
    void asked.then(
      (allowed) => {
        setAnswered(allowed);
        if (allowed) start();
      },
      (error) => setFailure(errorText(error) ?? t('settings:controllers.remote.failedToStart', { defaultValue: 'Failed to start server' })),
    );
  };

  const restart = () => {
    tries.current?.cancel();
    tries.current = null;
    invoke('web_serve_stop').then(start, start);
  };

  const closePrompt = (enable: boolean) => {
    setPrompt(false);
    if (enable) switchTo(true);
  };

  const running = status?.running === true;
  const others = running ? status.all_urls.filter((url) => url !== status.remote_url) : [];
  return (
    <section className="remote-server" aria-labelledby="remote-server-title">
      <h4 className="remote-server-title" id="remote-server-title">
        {t('settings:controllers.remote.title')}
      </h4>
      <p className="remote-server-text">{t('settings:controllers.remote.description')}</p>
      <div className="remote-server-row">
        <label className="remote-server-switch">
          <span className="remote-server-switch-text">
            <strong>{t('settings:controllers.remote.enableServer')}</strong>
            <small>
              {running
                ? t('settings:controllers.remote.enabledHint', { url: `http://${status.local_ip}:${status.port}` })
                : t('settings:controllers.remote.disabledHint')}
            </small>
          </span>
          <input
            className="toggle-switch"
            type="checkbox"
            role="switch"
            checked={enabled}
            aria-checked={enabled}
            onChange={(event) => switchTo(event.target.checked)}
          />
        </label>
        <span className={running ? 'remote-server-state remote-server-state--on' : 'remote-server-state'} role="status">
          {running
            ? t('settings:controllers.remote.serverActive', { port: status.port })
            : t('settings:controllers.remote.serverStopped')}
        </span>
        {running && (
          <span className="remote-server-phones" data-count={status.connected_clients}>
            {t('settings:controllers.remote.connectedPhones', {
              count: status.connected_clients,
              defaultValue: 'Connected phones: {{count}}',
            })}
          </span>
        )}
      </div>
      {failure !== null && !starting && (
        <div className="remote-server-failure" role="alert">
          <strong>{t('settings:controllers.remote.serverFailed')}</strong>
          <span className="remote-server-failure-text">{failure}</span>
          <button type="button" className="modal-btn" onClick={start}>
            {t('settings:controllers.remote.retry')}
          </button>
        </div>
      )}
      {enabled && <HowItWorks />}
      {running && enabled && (
        <div className="remote-server-pairing">
          <PairingQr url={status.remote_url} />
          <div className="remote-server-urls">
            <span>{t('settings:controllers.remote.openUrlLabel')}</span>
            <span className="remote-server-main-url">
              <CopyableUrl url={status.remote_url} />
              <button type="button" className="modal-btn" title={t('settings:controllers.remote.testInBrowser')} onClick={() => openInBrowser(status.remote_url)}>
                {t('settings:controllers.remote.open')}
              </button>
            </span>
            {others.length > 0 && (
              <>
                <span>{t('settings:controllers.remote.altUrlsTitle')}</span>
                {others.map((url) => (
                  <CopyableUrl key={url} url={url} />
                ))}
              </>
            )}
            <p className="remote-server-text">{t('settings:controllers.remote.instructions')}</p>
            <button type="button" className="modal-btn remote-server-restart" onClick={restart}>
              {t('settings:controllers.remote.restartServer', { port: status.port })}
            </button>
          </div>
        </div>
      )}
      {prompt && !enabled && (
        <Dialog
          title={t('settings:controllers.remote.enablePromptTitle')}
          className="confirm-dialog"
          overlayClassName="dialog-backdrop"
          onClose={() => closePrompt(false)}
        >
          <p>{t('settings:controllers.remote.enablePromptText')}</p>
          <div className="remote-server-prompt-actions">
            <button type="button" className="modal-btn" onClick={() => closePrompt(false)}>
              {t('settings:controllers.remote.notNow')}
            </button>
            <button type="button" className="modal-btn modal-btn-primary" onClick={() => closePrompt(true)}>
              {t('settings:controllers.remote.enable')}
            </button>
          </div>
        </Dialog>
      )}
    </section>
  );
}
