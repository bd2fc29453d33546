// The download and copy-link buttons of a movie page and of an episode card.
// Each says while it resolves the link; copying shows its mark for 2 s, and
// a failure is said in a toast.
import { useTranslation } from 'react-i18next';
import { addToast } from '../common/toastStore';
import { copyStreamUrl, downloadTitle, logActionFailure, useActionState, type DownloadItem } from './titleActions';
import './titleActions.css';

export function DownloadButton({ item, label, className }: { item: DownloadItem; label?: string; className: string }) {
  const { t } = useTranslation();
  const action = useActionState();
  const start = () =>
    action.run(
      () => downloadTitle(item),
      (error) => {
        logActionFailure('Download', error);
        addToast(t('vod:failedStartDownload'), 'error');
      },
    );
  return (
    <button type="button" className={className} onClick={start} disabled={action.busy} aria-busy={action.busy}>
      {action.busy ? t('vod:resolving') : (label ?? t('vod:download'))}
    </button>
  );
}

export function CopyLinkButton(props: { sourceId?: string; url: string; label?: string; className: string }) {
  const { t } = useTranslation();
  const action = useActionState();
  const copy = () =>
    action.run(
      () => copyStreamUrl(props.sourceId, props.url),
      (error) => {
        logActionFailure('Copy stream URL', error);
        addToast(t('vod:failedResolveCopy'), 'error');
      },
      true,
    );
  const label = action.busy ? t('vod:resolving') : action.done ? t('vod:copiedUrl') : (props.label ?? t('vod:copyStreamUrl'));
  return (
    <button type="button" className={`${props.className}${action.done ? ' done' : ''}`} onClick={copy} disabled={action.busy} aria-busy={action.busy}>
      <span aria-live="polite">{label}</span>
    </button>
  );
}
