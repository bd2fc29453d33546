// The root tree rendered into #root; the shell removes the boot splash beside it once it shows.
import { useEffect, useState, type ReactNode } from 'react';
import i18next, { type i18n } from 'i18next';
import { I18nextProvider } from 'react-i18next';
import { AppShell } from './AppShell';
import { ErrorBoundary } from './ErrorBoundary';
import { SourcesVersionProvider } from '../common/SourcesVersionContext';

/** Renders nothing on its first pass and its children from the next one on. */
export function StartGate({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(true), []);
  return open ? children : null;
}

export function App({ i18n = i18next, children }: { i18n?: i18n; children?: ReactNode }) {
  return (
    <ErrorBoundary>
      <I18nextProvider i18n={i18n}>
        <SourcesVersionProvider>
          <StartGate>{children ?? <AppShell />}</StartGate>
        </SourcesVersionProvider>
      </I18nextProvider>
    </ErrorBoundary>
  );
}
