// The title bar's mark while anything downloads: "DL", with the count when
// more than one runs.
import { useTranslation } from 'react-i18next';
import { useDownloadsStore } from './downloadsStore';
import './downloads.css';

export function DownloadIndicator() {
  const { t } = useTranslation();
  const count = useDownloadsStore((state) => state.downloads.filter((d) => d.status === 'downloading').length);
  if (count === 0) return null;
  return (
    <span className="download-indicator" role="status" title={t('player:downloadsInProgress', { count })}>
      <span className="download-indicator-dot" aria-hidden="true" />
      {count > 1 ? t('player:dlWithCount', { n: count }) : t('player:dl')}
    </span>
  );
}
