// One playlist item as a row: poster, title, watched mark, kind and source,
// its progress and resume point, and the row's own controls. Titles and
// source names come from providers: rendered as text only.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../common/format';
import type { VodPlaylistItem } from './playlistTypes';
import './playQueue.css';
import type { ShownProgress } from './useItemProgress';

/** A resume point shows past 10 s of an item not yet finished. */
export function resumeSeconds(progress: ShownProgress | undefined): number | null {
  return progress !== undefined && !progress.completed && progress.progressSeconds > 10 ? progress.progressSeconds : null;
}

/** An item's poster; one that is missing or fails to load gives way to a mark of its kind. */
export function ItemPoster({ src, episode }: { src?: string; episode: boolean }) {
  const [failed, setFailed] = useState<string | null>(null);
  return (
    <div className="playlist-item-poster" aria-hidden="true">
      {src && failed !== src ? <img src={src} alt="" loading="lazy" onError={() => setFailed(src)} /> : <span>{episode ? '▤' : '▶'}</span>}
    </div>
  );
}

export function PlaylistItemRow(props: {
  item: VodPlaylistItem;
  progress: ShownProgress | undefined;
  /** Shown after the kind; absent when the playlist hides source names. */
  sourceName?: string;
  /** A mark before the title: its place, "Currently playing", "Next up", "Unavailable". */
  badge?: ReactNode;
  className?: string;
  children?: ReactNode;
  rowProps?: Record<string, unknown>;
}) {
  const { t } = useTranslation();
  const { item, progress } = props;
  const resume = resumeSeconds(progress);
  const started = progress !== undefined && !progress.completed && progress.percent > 0;
  return (
    <li className={`playlist-item${props.className ? ` ${props.className}` : ''}`} data-item-id={item.id} {...props.rowProps}>
      <ItemPoster src={item.poster} episode={item.itemType === 'episode'} />
      <div className="playlist-item-text">
        <div className="playlist-item-title-row">
          {props.badge}
          <span className="playlist-item-title">{item.title}</span>
          {progress?.completed === true && (
            <span className="playlist-item-watched" title={t('vod:watched')} aria-label={t('vod:watched')}>
              ✓
            </span>
          )}
        </div>
        <div className="playlist-item-meta">
          <span>{item.itemType === 'episode' ? t('vod:series') : t('vod:movie')}</span>
          {props.sourceName !== undefined && props.sourceName !== '' && <span>{props.sourceName}</span>}
          {resume !== null && <span className="playlist-item-resume">{t('vod:resumeFrom', { time: formatClock(resume) })}</span>}
        </div>
        {started && (
          <div className="playlist-item-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress.percent)}>
            <span style={{ width: `${progress.percent}%` }} />
          </div>
        )}
      </div>
      <div className="playlist-item-actions">{props.children}</div>
    </li>
  );
}
