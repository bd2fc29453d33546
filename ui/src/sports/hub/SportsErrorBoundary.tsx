// Keeps a drawing fault of one sports screen inside that screen: the rest of
// the hub (its tab bar, the player) stays usable and "Try Again" redraws it.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { logError } from '../../common/logger';

interface Props {
  children: ReactNode;
  fallback?: ReactNode;
}

interface State {
  error: Error | null;
}

export class SportsErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    logError('sports screen failed to draw', error.message, info.componentStack ?? '');
  }

  render(): ReactNode {
    const { error } = this.state;
    if (error === null) return this.props.children;
    if (this.props.fallback !== undefined) return this.props.fallback;
    return <SportsErrorPanel message={error.message} onRetry={() => this.setState({ error: null })} />;
  }
}

function SportsErrorPanel({ message, onRetry }: { message: string; onRetry(): void }) {
  const { t } = useTranslation();
  return (
    <div className="sh-error" role="alert">
      <h3>{t('sports:somethingWentWrong')}</h3>
      <p>{message !== '' ? message : t('sports:unexpectedError')}</p>
      <button type="button" className="sh-button" onClick={onRetry}>
        {t('sports:tryAgain')}
      </button>
    </div>
  );
}
