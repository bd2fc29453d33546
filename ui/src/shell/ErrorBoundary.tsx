// The outermost element of the page: a render error anywhere below replaces
// the interface with a recovery screen. It sits outside the translation
// provider on purpose, so its texts are fixed English.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { removeBootSplash } from './bootSplash';
import { logError } from '../common/logger';
import {
  clearAppStorage,
  formatStorageBytes,
  isQuotaErrorName,
  reportLocalStorageUsage,
  type StorageUsageReport,
} from '../common/storage';
import './errorBoundary.css';

export const CLEAR_STORAGE_CONFIRMATION =
  "This clears the app's browser storage (expanded-sidebar state, recent channels, search history, widget layout, cached sports data, etc.). It does NOT touch your sources, settings, favorites, or the database. Use this if the app keeps crashing with a storage-quota error.\n\nContinue?";

const SHOWN_LARGEST = 5;

export interface RecoveryActions {
  reload(): void;
  confirm(text: string): boolean;
  clearStorage(): void;
}

const pageActions: RecoveryActions = {
  reload: () => window.location.reload(),
  confirm: (text) => window.confirm(text),
  clearStorage: () => clearAppStorage(),
};

interface Props {
  children?: ReactNode;
  actions?: RecoveryActions;
}

interface State {
  hasError: boolean;
  error: unknown;
  clearing: boolean;
  usage: StorageUsageReport | null;
}

export function isStorageQuotaError(error: unknown): boolean {
  const candidate = error as { name?: unknown; message?: unknown } | null;
  if (isQuotaErrorName(candidate?.name)) return true;
  return typeof candidate?.message === 'string' && /quota/i.test(candidate.message);
}

function errorMessage(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : 'Unknown error';
}

function errorStack(error: unknown): string {
  const stack = (error as { stack?: unknown } | null)?.stack;
  return typeof stack === 'string' ? stack : '';
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false, error: null, clearing: false, usage: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    logError('[ErrorBoundary] Uncaught render error:', errorMessage(error), errorStack(error), info.componentStack ?? '');
    // The recovery screen must not stay under the start's splash.
    removeBootSplash();
    if (!isStorageQuotaError(error)) return;
    try {
      this.setState({ usage: reportLocalStorageUsage() });
    } catch {
      // The screen shows without the report.
    }
  }

  private actions(): RecoveryActions {
    return this.props.actions ?? pageActions;
  }

  private clearStorage = () => {
    const actions = this.actions();
    if (!actions.confirm(CLEAR_STORAGE_CONFIRMATION)) return;
    this.setState({ clearing: true });
    try {
      actions.clearStorage();
    } catch {
      // The reload comes either way; a storage that could not be cleared shows the same screen again.
    }
    actions.reload();
  };

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    const { error, usage, clearing } = this.state;
    const quota = isStorageQuotaError(error);
    const stack = errorStack(error);
    const largest = usage?.entries.slice(0, SHOWN_LARGEST) ?? [];
    const further = (usage?.entries.length ?? 0) - largest.length;
    return (
      <div className="error-boundary" role="alert">
        <div className="error-boundary-product">Vantrel</div>
        <h1 className="error-boundary-title">Something went wrong{quota ? ' — storage is full' : ''}</h1>
        <pre className="error-boundary-details">
          {errorMessage(error)}
          {stack !== '' ? `\n\n${stack}` : ''}
        </pre>
        {quota && usage !== null && (
          <div className="error-boundary-usage">
            <div>
              localStorage usage: <strong>{formatStorageBytes(usage.total)}</strong> across {usage.entries.length}{' '}
              key(s)
            </div>
            <ul>
              {largest.map((entry) => (
                <li key={entry.key}>
                  <span className="error-boundary-size">{formatStorageBytes(entry.bytes)}</span>{' '}
                  <code>{entry.key}</code>
                </li>
              ))}
            </ul>
            {further > 0 && <div>…and {further} more</div>}
          </div>
        )}
        <div className="error-boundary-actions">
          <button type="button" onClick={() => this.actions().reload()}>
            Reload
          </button>
          <button type="button" disabled={clearing} onClick={this.clearStorage}>
            {clearing ? 'Clearing…' : 'Clear app storage'}
          </button>
        </div>
        <p className="error-boundary-hint">If this keeps happening, enable Debug logging in Settings and share the log.</p>
      </div>
    );
  }
}
