// The start view of a user with no source yet: what the app needs first and
// the one button that gets it. Whether sources exist is read from the stored
// sources, again whenever an editor saves or removes one.
import { useContext, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SourcesVersionContext } from '../common/SourcesVersionContext';
import './welcome.css';

export interface WelcomeInputs {
  /** Stored sources; null while the first read has not answered. */
  sourceCount: number | null;
  activeView: string;
  settingsOpen: boolean;
  searchOpen: boolean;
}

/** Shown only when the start view stands alone and the stored sources are known to be none. */
export function showsWelcome({ sourceCount, activeView, settingsOpen, searchOpen }: WelcomeInputs): boolean {
  return sourceCount === 0 && activeView === 'none' && !settingsOpen && !searchOpen;
}

/** The number of stored sources, null until the first read answers (or when it fails). */
export function useStoredSourceCount(): number | null {
  const { version } = useContext(SourcesVersionContext);
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    const storage = window.storage;
    if (storage === undefined) return;
    let gone = false;
    storage.getSources().then(
      (answer) => {
        if (!gone) setCount(Array.isArray(answer?.data) ? answer.data.length : 0);
      },
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, [version]);
  return count;
}

export function Welcome({ onAddPlaylist }: { onAddPlaylist(): void }) {
  const { t } = useTranslation();
  const button = useRef<HTMLButtonElement>(null);
  // Enter adds a playlist straight away.
  useEffect(() => button.current?.focus(), []);
  return (
    <section className="welcome" aria-labelledby="welcome-heading">
      <div className="welcome-card">
        <div className="welcome-mark" aria-hidden="true">
          <svg viewBox="0 0 24 24" width="40" height="40" fill="none" stroke="currentColor" strokeWidth="1.6">
            <rect x="2.5" y="5" width="19" height="13" rx="2" />
            <path d="M8 21h8M12 18v3M10 9.5v5l4.5-2.5z" strokeLinejoin="round" />
          </svg>
        </div>
        <h1 id="welcome-heading" className="welcome-heading">
          {t('common:welcome.heading')}
        </h1>
        <p className="welcome-line">{t('common:welcome.line')}</p>
        <button ref={button} type="button" className="welcome-add" onClick={onAddPlaylist}>
          {t('common:welcome.addPlaylist')}
        </button>
      </div>
    </section>
  );
}
