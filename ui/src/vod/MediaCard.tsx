// One poster card of the VOD grids. Titles, names and labels come from
// providers and metadata services: they are rendered as text only.
import { useState, type CSSProperties, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { itemIdOf, vodYear, type VodItem } from './browse';
import { useShownVodItem } from './shownItem';
import './mediaCard.css';

export interface MediaCardProps {
  item: VodItem;
  type: 'movie' | 'series';
  onClick(item: VodItem): void;
  onRemove?(item: VodItem): void;
  size?: 'small' | 'medium' | 'large';
  progressPercent?: number;
  isRecentlyWatched?: boolean;
  seasonNum?: number;
  episodeNum?: number;
  isFavorited?: boolean;
  onToggleFavorite?(item: VodItem): void;
  style?: CSSProperties;
  sourceName?: string;
  /** The title's category names: the first is shown, all in the tooltip. */
  categoryLabels?: readonly string[];
  onPlayDirect?(item: VodItem): void;
  /** The card's place in its grid, which a controller's up and down count rows by. */
  index?: number;
}

export function MediaCard(props: MediaCardProps) {
  const { type, onClick, onRemove, progressPercent = 0, seasonNum, episodeNum } = props;
  const { t } = useTranslation();
  // The user's corrections and the rated poster; a poster that fails to load gives way to the next.
  const { item, posters } = useShownVodItem(props.item, type);
  const [failedPosters, setFailedPosters] = useState(0);
  const name = String(item.title || item.name || '');
  const poster = posters[failedPosters] ?? null;
  const year = vodYear(item);
  const rating = Number(item.rating);
  const open = () => onClick(props.item);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
  return (
    <div
      className={`media-card media-card-${props.size ?? 'medium'}`}
      role="button"
      tabIndex={0}
      data-vod-id={itemIdOf(item)}
      data-index={props.index}
      style={props.style}
      title={props.categoryLabels?.length ? `${name}\n${props.categoryLabels.join(', ')}` : name}
      onClick={open}
      onKeyDown={onKeyDown}
    >
      <div className="media-card-poster">
        {poster !== null ? (
          <img key={poster} src={poster} alt={name} loading="lazy" onError={() => setFailedPosters((n) => n + 1)} />
        ) : (
          <span className="media-card-letter">{Array.from(name)[0] ?? '?'}</span>
        )}
        {props.sourceName && <span className="media-card-source">{props.sourceName}</span>}
        {type === 'series' && seasonNum !== undefined && episodeNum !== undefined && (
          <span className="media-card-episode">{`S${seasonNum} E${episodeNum}`}</span>
        )}
        {progressPercent > 0 && progressPercent < 100 && (
          <div className="media-card-progress" role="progressbar" aria-valuenow={progressPercent} aria-valuemin={0} aria-valuemax={100}>
            <div style={{ width: `${progressPercent}%` }} />
          </div>
        )}
        {props.onPlayDirect && (
          <button
            type="button"
            className="media-card-play"
            aria-label={`${t('vod:play')} ${name}`}
            title={t('vod:play')}
            onClick={(event) => {
              event.stopPropagation();
              props.onPlayDirect?.(item);
            }}
            onKeyDown={(event) => event.stopPropagation()}
          >
            ▶
          </button>
        )}
        {props.onToggleFavorite && (
          <button
            type="button"
            className={`media-card-favorite${props.isFavorited ? ' favorited' : ''}`}
            aria-label={props.isFavorited ? t('vod:removeFavorite') : t('vod:addFavorite')}
            aria-pressed={props.isFavorited === true}
            title={props.isFavorited ? t('vod:removeFavorite') : t('vod:addFavorite')}
            onClick={(event) => {
              event.stopPropagation();
              props.onToggleFavorite?.(props.item);
            }}
            onKeyDown={(event) => event.stopPropagation()}
          >
            {props.isFavorited ? '★' : '☆'}
          </button>
        )}
        {props.isRecentlyWatched && onRemove && (
          <button
            type="button"
            className="media-card-remove"
            aria-label={t('vod:removeFromRecent')}
            title={t('vod:removeFromRecent')}
            onClick={(event) => {
              event.stopPropagation();
              onRemove(item);
            }}
          >
            ×
          </button>
        )}
      </div>
      <div className="media-card-info">
        <span className="media-card-title">{name}</span>
        <span className="media-card-meta">
          {year !== null && <span>{year}</span>}
          {Number.isFinite(rating) && rating > 0 && <span>{rating.toFixed(1)}</span>}
        </span>
        {props.categoryLabels?.[0] !== undefined && <span className="media-card-category">{props.categoryLabels[0]}</span>}
      </div>
    </div>
  );
}
