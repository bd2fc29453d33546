// The parts of the proxy screen that only show what they are given: the
// status card, the connection test, the questions and answers, and the
// screen's dialogs (drawn with the shared confirmation dialog's look).
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { localizeNativeError } from '../../i18n';

// Names of options and schemes: the same in every language.
const PLAYER_PROXY_OPTION = '--http-proxy';
const REMOTE_DNS_SCHEME = 'socks5h://';

export function ProxyStatusCard({ enabled, server }: { enabled: boolean; server: string }) {
  const { t } = useTranslation();
  return (
    <div className={enabled ? 'proxy-status proxy-status--on' : 'proxy-status'} role="status">
      <div className="proxy-status-text">
        <span className="proxy-status-title">{t('settings:proxy.systemStatus')}</span>
        <strong className="proxy-status-state">
          {enabled ? t('settings:proxy.activeStatus') : t('settings:proxy.disabledStatus')}
        </strong>
        {enabled && server !== '' && (
          <span className="proxy-status-server">{t('settings:proxy.serverLabel', { server })}</span>
        )}
      </div>
      <span className="proxy-status-indicator">{enabled ? t('settings:proxy.active') : t('settings:proxy.inactive')}</span>
    </div>
  );
}

export type TestResult = { ok: true; ip: string } | { ok: false; error: string } | null;

interface DiagnosticsProps {
  storedEnabled: boolean;
  unsaved: boolean;
  running: boolean;
  result: TestResult;
  onRun(): void;
}

export function ProxyDiagnostics({ storedEnabled, unsaved, running, result, onRun }: DiagnosticsProps) {
  const { t } = useTranslation();
  return (
    <section className="proxy-section" aria-labelledby="proxy-diagnostics-title">
      <h4 className="proxy-section-title" id="proxy-diagnostics-title">
        {t('settings:proxy.diagnosticsTitle')}
      </h4>
      <p className="proxy-section-sub">{t('settings:proxy.diagnosticsSub')}</p>
      {unsaved && (
        <p className="proxy-warning" role="note">
          <span aria-hidden="true">⚠️ </span>
          {t('settings:proxy.unsavedWarning')}
        </p>
      )}
      <div className="proxy-test-row">
        <button type="button" className="proxy-btn" disabled={running || !storedEnabled} onClick={onRun}>
          {running ? t('settings:proxy.testing') : t('settings:proxy.runTest')}
        </button>
        {!storedEnabled && <span className="proxy-hint">{t('settings:proxy.enableToTest')}</span>}
      </div>
      {result?.ok === true && (
        <div className="proxy-result proxy-result--ok" role="status">
          <strong className="proxy-result-title">
            <span aria-hidden="true">✓ </span>
            {t('settings:proxy.testSuccess')}
          </strong>
          <span>
            {t('settings:proxy.egressIp')}: <b className="proxy-result-ip">{result.ip}</b>
          </span>
          <span className="proxy-hint">{t('settings:proxy.routingOk')}</span>
        </div>
      )}
      {result?.ok === false && (
        <div className="proxy-result proxy-result--failed" role="alert">
          <strong className="proxy-result-title">
            <span aria-hidden="true">✗ </span>
            {t('settings:proxy.testFailed')}
          </strong>
          <span>
            {t('settings:proxy.errorDetail')}:{' '}
            <span className="proxy-result-error">
              {localizeNativeError(result.error) || t('common:unknownErrorOccurred')}
            </span>
          </span>
        </div>
      )}
    </section>
  );
}

export function ProxyFaq() {
  const { t } = useTranslation();
  return (
    <section className="proxy-section" aria-labelledby="proxy-faq-title">
      <h4 className="proxy-section-title" id="proxy-faq-title">
        {t('settings:proxy.faqTitle')}
      </h4>
      <dl className="proxy-faq">
        <dt>{t('settings:proxy.faqQ1')}</dt>
        <dd>
          {t('settings:proxy.faqA1Pre')}
          <code>{PLAYER_PROXY_OPTION}</code>
          {t('settings:proxy.faqA1Mid')}
          <code>{REMOTE_DNS_SCHEME}</code>
          {t('settings:proxy.faqA1Post')}
        </dd>
        <dt>{t('settings:proxy.faqQ2')}</dt>
        <dd>
          {t('settings:proxy.faqA2Pre')}
          <strong>{t('settings:proxy.faqA2Strong')}</strong>
          {t('settings:proxy.faqA2Post')}
        </dd>
      </dl>
    </section>
  );
}

interface ProxyDialogProps {
  title: string;
  onClose(): void;
  children: ReactNode;
  /** The answer buttons. */
  footer: ReactNode;
}

/** One of the screen's questions; a click beside it, Escape or Cancel closes it. */
export function ProxyDialog({ title, onClose, children, footer }: ProxyDialogProps) {
  return (
    <Dialog
      title={title}
      onClose={onClose}
      role="alertdialog"
      className="modal-container modal-type-confirm proxy-dialog"
      overlayClassName="modal-overlay"
      headerClassName="modal-header"
      titleClassName="modal-title"
      closeButtonClassName="modal-close-btn"
    >
      <div className="modal-body">{children}</div>
      <footer className="modal-footer">{footer}</footer>
    </Dialog>
  );
}

interface QuestionProps {
  title: string;
  messages: string[];
  confirmText: string;
  /** The answer undoes something (deletes, turns off): drawn as a warning. */
  danger?: boolean;
  onConfirm(): void;
  onClose(): void;
}

/** A question with Cancel and one answer. */
export function ProxyQuestion({ title, messages, confirmText, danger = false, onConfirm, onClose }: QuestionProps) {
  const { t } = useTranslation();
  return (
    <ProxyDialog
      title={title}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="modal-btn modal-btn-secondary" onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="button" className={danger ? 'modal-btn modal-btn-danger' : 'modal-btn modal-btn-primary'} onClick={onConfirm}>
            {confirmText}
          </button>
        </>
      }
    >
      {messages.map((message) => (
        <p key={message} className="modal-message">
          {message}
        </p>
      ))}
    </ProxyDialog>
  );
}

interface NameDialogProps {
  initialName: string;
  onSave(name: string): void;
  onClose(): void;
}

/** "Save Proxy Profile": a name, saved by Enter or the button while it is not blank. */
export function ProfileNameDialog({ initialName, onSave, onClose }: NameDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(initialName);
  const blank = name.trim() === '';
  const save = () => {
    if (!blank) onSave(name);
  };
  return (
    <ProxyDialog
      title={t('settings:proxy.newProfileModalTitle')}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="modal-btn modal-btn-secondary" onClick={onClose}>
            {t('common:cancel')}
          </button>
          <button type="button" className="modal-btn modal-btn-primary" disabled={blank} onClick={save}>
            {t('common:save')}
          </button>
        </>
      }
    >
      <label className="modal-message" htmlFor="proxy-profile-name">
        {t('settings:proxy.profileNamePrompt')}
      </label>
      <input
        id="proxy-profile-name"
        className="modal-input"
        type="text"
        autoFocus
        placeholder={t('settings:proxy.profileNamePlaceholder')}
        value={name}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          save();
        }}
      />
    </ProxyDialog>
  );
}
