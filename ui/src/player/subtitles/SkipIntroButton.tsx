// The "Skip Intro" button over the video while an episode's intro plays,
// with the seconds it stays. It fades out for a moment after it is gone.

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import './skipIntro.css';

const EXIT_MS = 300;

export interface SkipIntroButtonProps {
  visible: boolean;
  countdown: number;
  onSkip(): void;
}

export function SkipIntroButton({ visible, countdown, onSkip }: SkipIntroButtonProps) {
  const { t } = useTranslation();
  const [leaving, setLeaving] = useState(false);
  const [wasVisible, setWasVisible] = useState(visible);
  if (visible !== wasVisible) {
    setWasVisible(visible);
    setLeaving(!visible);
  }
  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => setLeaving(false), EXIT_MS);
    return () => clearTimeout(timer);
  }, [leaving]);
  if (!visible && !leaving) return null;
  return (
    <button type="button" className={`skip-intro-btn${visible ? '' : ' hiding'}`} onClick={onSkip}>
      <svg className="skip-intro-btn__icon" viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
        <path d="M5 5l9 7-9 7V5zm10 0h3v14h-3V5z" fill="currentColor" />
      </svg>
      <span className="skip-intro-btn__text">{t('player:skipIntro')}</span>
      <span className="skip-intro-btn__countdown">{t('time:durationS', { seconds: countdown })}</span>
    </button>
  );
}
