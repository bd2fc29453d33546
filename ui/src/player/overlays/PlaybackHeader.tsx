// The slim header over an on-demand item that plays: a way back, and a pill
// with the title, its source and episode line that opens the title's details.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './overlays.css';

export interface PlaybackHeaderProps {
  visible: boolean;
  /** The playback source view; nothing is drawn without one. */
  sourceView: string | null;
  title?: string;
  subtitle?: string;
  quality?: string;
  sourceName?: string;
  onBack(): void;
  onOpenDetails?(): void;
}

/** How long the header takes to fade once hidden. */
const HIDING_MS = 300;

function InfoIcon() {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="12" r="9" />
      <path d="M12 11v5M12 8h.01" />
    </svg>
  );
}

export function PlaybackHeader({ visible, sourceView, title, subtitle, quality, sourceName, onBack, onOpenDetails }: PlaybackHeaderProps) {
  const { t } = useTranslation();
  const [drawn, setDrawn] = useState(visible);
  useEffect(() => {
    if (visible) {
      setDrawn(true);
      return;
    }
    const timer = setTimeout(() => setDrawn(false), HIDING_MS);
    return () => clearTimeout(timer);
  }, [visible]);
  if (sourceView === null || sourceView === '' || (!visible && !drawn)) return null;
  return (
    <header className={`playback-header${visible ? '' : ' hiding'}`}>
      <button type="button" className="playback-header-back" title={t('player:back')} onClick={onBack}>
        {t('player:back')}
      </button>
      {onOpenDetails !== undefined && (
        <button type="button" className="playback-header-pill" title={t('player:aboutThisTitle')} onClick={onOpenDetails}>
          <span className="playback-header-text">
            <span className="playback-header-title">{title || t('player:nowPlaying')}</span>
            {subtitle !== undefined && subtitle !== '' && <span className="playback-header-subtitle">{subtitle}</span>}
          </span>
          {sourceName !== undefined && sourceName !== '' && <span className="playback-header-badge">{sourceName}</span>}
          {quality !== undefined && quality !== '' && <span className="playback-header-badge">{quality}</span>}
          <InfoIcon />
        </button>
      )}
    </header>
  );
}
