// Asked before a portal download: its subtitles come separately and take
// longer, so the user chooses whether to extract them.
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useDownloadsStore } from './downloadsStore';
import './downloads.css';

export function StalkerDownloadQuestion() {
  const { t } = useTranslation();
  const pending = useDownloadsStore((state) => state.pendingStalkerDownload);
  const { confirmStalkerDownload, cancelStalkerDownload } = useDownloadsStore.getState();
  if (pending === null) return null;
  return (
    <Dialog
      title={t('subtitles:extractSubtitlesQuestion')}
      onClose={cancelStalkerDownload}
      role="alertdialog"
      backdrop
      className="stalker-download-question"
    >
      <p className="stalker-download-title">{pending.title}</p>
      <p>{t('subtitles:extractDesc')}</p>
      <p>{t('subtitles:extractQuestion')}</p>
      <footer className="stalker-download-answers">
        <button type="button" className="downloads-button" onClick={cancelStalkerDownload}>
          {t('subtitles:cancel')}
        </button>
        <button type="button" className="downloads-button" onClick={() => void confirmStalkerDownload(false)}>
          {t('subtitles:downloadVideoOnly')}
        </button>
        <button
          type="button"
          className="downloads-button downloads-button-primary"
          onClick={() => void confirmStalkerDownload(true)}
        >
          {t('subtitles:extractSubtitles')}
        </button>
      </footer>
    </Dialog>
  );
}
