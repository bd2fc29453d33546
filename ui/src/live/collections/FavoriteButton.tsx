// The star shown wherever a channel is: the state just chosen wins over the
// row's own flag until the channels table is announced again.
import type { MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toggleFavorite, useStarOverrides } from './favorites';
import './collections.css';

export interface FavoriteButtonProps {
  streamId: string;
  isFavorite: boolean;
  onToggle?: (favorite: boolean) => void;
  svg?: boolean;
}

function StarImage({ filled }: { filled: boolean }) {
  return (
    <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      <path
        d="M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z"
        fill={filled ? 'currentColor' : 'none'}
        stroke="currentColor"
        strokeWidth="1.6"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function FavoriteButton({ streamId, isFavorite, onToggle, svg = false }: FavoriteButtonProps) {
  const { t } = useTranslation();
  const override = useStarOverrides((s) => s.overrides.get(streamId));
  const favorite = override ?? isFavorite;
  const title = favorite ? t('settings:favoriteManager.removeFromFavorites') : t('settings:favoriteManager.addToFavorites');
  const click = (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    event.preventDefault();
    const next = !favorite;
    toggleFavorite(streamId, next).then(
      () => onToggle?.(next),
      (error: unknown) => console.warn(`[live] favourite not saved: ${String(error)}`),
    );
  };
  const classes = ['favorite-btn', svg ? 'favorite-btn-svg' : '', favorite ? 'favorited' : ''].filter(Boolean).join(' ');
  return (
    <button type="button" className={classes} title={title} aria-label={title} aria-pressed={favorite} onClick={click}>
      {svg ? <StarImage filled={favorite} /> : favorite ? '★' : '☆'}
    </button>
  );
}
