// The favourite toggle of a detail page: adds the title to the favourites or
// takes it out again.
import { useTranslation } from 'react-i18next';
import { itemIdOf, type VodItem, type VodKind } from './browse';
import { toggleFavorite, useVodFavoritesStore } from './favorites';

export function FavoriteButton({ item, type }: { item: VodItem; type: VodKind }) {
  const { t } = useTranslation();
  const id = itemIdOf(item);
  const favorited = useVodFavoritesStore((s) => s.favorites.some((f) => f.id === id && f.type === type));
  if (id === '') return null;
  return (
    <button
      type="button"
      className={`vod-detail-action vod-detail-favorite${favorited ? ' favorited' : ''}`}
      aria-pressed={favorited}
      onClick={() => toggleFavorite(item, type)}
    >
      {favorited ? `★ ${t('vod:removeFavorite')}` : `☆ ${t('vod:addFavorite')}`}
    </button>
  );
}
