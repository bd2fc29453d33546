// The pieces both account screens draw: the header with the link state, the
// sign-in code, a link that opens in the user's browser, the waiting line
// and the error with its retry.
import type { ReactNode } from 'react';
import { copyCode, openInBrowser } from './useSignIn';

export function AccountHeader({ id, title, state, connected }: { id: string; title: string; state: string; connected: boolean }) {
  return (
    <div className="scrobble-header">
      <h3 className="settings-tab-title" id={id}>
        {title}
      </h3>
      <span className={`scrobble-status${connected ? ' scrobble-status--on' : ''}`} role="status">
        {state}
      </span>
    </div>
  );
}

export function SignInCode({ code, tooltip }: { code: string; tooltip: string }) {
  return (
    <button type="button" className="scrobble-code" title={tooltip} onClick={() => copyCode(code)}>
      {code}
    </button>
  );
}

export function BrowserLink({ url, children }: { url: string; children: ReactNode }) {
  return (
    <a
      className="scrobble-link"
      href={url}
      onClick={(event) => {
        event.preventDefault();
        openInBrowser(url);
      }}
    >
      {children}
    </a>
  );
}

export function Waiting({ children }: { children: ReactNode }) {
  return (
    <p className="scrobble-waiting">
      <span className="vod-spinner scrobble-spinner" aria-hidden="true" />
      {children}
    </p>
  );
}

export function FailedSignIn({ text, retry, disabled, onRetry }: { text: string; retry: string; disabled: boolean; onRetry(): void }) {
  return (
    <>
      <p className="scrobble-error" role="alert">
        {text}
      </p>
      <button type="button" className="modal-btn modal-btn-primary" disabled={disabled} onClick={onRetry}>
        {retry}
      </button>
    </>
  );
}

export function ConnectButton({ label, busyLabel, busy, disabled, onClick }: { label: string; busyLabel: string; busy: boolean; disabled: boolean; onClick(): void }) {
  return (
    <button type="button" className="modal-btn modal-btn-primary scrobble-connect" disabled={disabled || busy} aria-busy={busy} onClick={onClick}>
      {busy ? busyLabel : label}
    </button>
  );
}
