// One download in the list: its badge and buttons, its title and file, and
// how far it got. Titles and paths come from providers: shown as text only.
// The list is a view of the DVR screen and wears its card parts (head, badge,
// buttons, title) from the DVR sheet.
import { useTranslation } from 'react-i18next';
import { formatBytes, formatSpeed } from '../common/format';
import { useDownloadsStore, type DownloadRecord } from './downloadsStore';
import { clampPercent, downloadBadge, extractingLine, splitEpisodeTitle, watchedPercent } from './downloadCardText';

function CardButton({ label, symbol, onClick, disabled, title, tone }: {
  label: string;
  symbol: string;
  onClick(): void;
  disabled?: boolean;
  title?: string;
  tone?: 'danger';
}) {
  return (
    <button
      type="button"
      className={`dvr-card-button${tone === 'danger' ? ' dvr-cancel' : ''}`}
      aria-label={label}
      title={title ?? label}
      disabled={disabled}
      onClick={onClick}
    >
      <span aria-hidden="true">{symbol}</span>
    </button>
  );
}

function ProgressLines({ record }: { record: DownloadRecord }) {
  const { t } = useTranslation();
  if (record.statusText) {
    return (
      <div className="download-card-processing">
        <p>{t('dvr:successfullyDownloaded')}</p>
        <p>{extractingLine(record.statusText)}</p>
      </div>
    );
  }
  const percent = clampPercent(record.progress);
  const total = record.totalBytes ? formatBytes(record.totalBytes) : '?';
  return (
    <div className="download-card-progress">
      <div className="download-card-figures">
        <span>{t('dvr:progressBytes', { written: formatBytes(record.bytesWritten), total })}</span>
        {record.status === 'paused' ? (
          <span className="download-card-paused-mark">{t('dvr:badgePaused')}</span>
        ) : (
          <span className="download-card-speed">{formatSpeed(record.speedBytes)}</span>
        )}
        <span className="download-card-percent">{Math.round(percent)}%</span>
      </div>
      <div
        className="download-card-bar"
        role="progressbar"
        aria-label={record.title}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
      >
        <span className="download-card-bar-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function DownloadCard({ record, showPoster }: { record: DownloadRecord; showPoster: boolean }) {
  const { t } = useTranslation();
  const actions = useDownloadsStore.getState();
  const badge = downloadBadge(record);
  const { name, episode } = splitEpisodeTitle(record.title);
  const watched = watchedPercent(record);
  const active = record.status === 'downloading' || record.status === 'queued';
  const processing = Boolean(record.statusText);

  return (
    <article className={`download-card download-card-${record.status}`} aria-label={record.title}>
      {showPoster && (
        <div className="download-card-poster">
          {record.poster ? <img src={record.poster} alt="" loading="lazy" /> : <span aria-hidden="true">▶</span>}
          {watched !== null && (
            <span className="download-card-watched-bar" style={{ width: `${watched}%` }} aria-hidden="true" />
          )}
        </div>
      )}
      <div className="download-card-body">
        <div className="dvr-card-head">
          {badge !== null ? <span className={`dvr-badge download-badge-${record.status}`}>{badge}</span> : <span />}
          <div className="dvr-card-actions">
            {active && (
              <CardButton
                label={t('dvr:pauseDownload')}
                title={processing ? t('dvr:cannotPausePostProcessing') : undefined}
                symbol="❚❚"
                disabled={processing}
                onClick={() => void actions.pauseDownload(record.id)}
              />
            )}
            {record.status === 'paused' && (
              <CardButton label={t('dvr:resumeDownload')} symbol="▶" onClick={() => actions.resumeDownload(record.id)} />
            )}
            {(active || record.status === 'paused') && (
              <CardButton
                label={t('dvr:cancelDownload')}
                symbol="✕"
                tone="danger"
                onClick={() => void actions.cancelDownload(record.id)}
              />
            )}
            {!active && record.status !== 'paused' && (
              <CardButton label={t('dvr:removeFromList')} symbol="⌫" onClick={() => actions.removeDownload(record.id)} />
            )}
          </div>
        </div>
        <h4 className="dvr-card-title">{name}</h4>
        {episode !== undefined && <p className="download-card-episode">{episode}</p>}
        <p className="download-card-path">{record.savePath}</p>
        {(record.status === 'downloading' || record.status === 'paused') && <ProgressLines record={record} />}
        {record.status === 'queued' && <p className="download-card-note">{t('dvr:waitingInQueue')}</p>}
        {record.status === 'failed' && (
          <p className="download-card-error">
            <strong>{t('dvr:downloadError')}</strong> {record.error}
          </p>
        )}
        {watched !== null && !showPoster && (
          <p className="download-card-note">{t('dvr:watchedPercent', { percent: watched })}</p>
        )}
      </div>
    </article>
  );
}
