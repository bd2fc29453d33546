// The mark of a recording: on a guide programme being recorded or planned,
// and in the title bar while anything records.
import { useTranslation } from 'react-i18next';
import './recordingIndicator.css';

export function RecordingIndicator({
  size = 'small',
  variant = 'recording',
}: {
  size?: 'small' | 'large';
  variant?: 'recording' | 'scheduled';
}) {
  const { t } = useTranslation();
  return (
    <span
      className={`recording-indicator recording-indicator-${size} recording-indicator-${variant}`}
      title={variant === 'recording' ? t('dvr:recordingInProgress') : t('dvr:scheduledToRecord')}
    >
      <span className="recording-indicator-dot" aria-hidden="true" />
      {t('common:rec')}
    </span>
  );
}
