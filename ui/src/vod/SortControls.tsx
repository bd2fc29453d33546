// The sort selector and direction button of the VOD grids' toolbars.
import { useTranslation } from 'react-i18next';
import type { SortDirection, VodSortKey } from './browse';

export interface SortControlsProps {
  keys: readonly VodSortKey[];
  sort: { key: VodSortKey; direction: SortDirection };
  /** How the name key is offered ("Name" or "A-Z"). */
  nameLabel: string;
  /** The current key again flips the direction. */
  onChoose(key: VodSortKey): void;
}

export function SortControls({ keys, sort, nameLabel, onChoose }: SortControlsProps) {
  const { t } = useTranslation();
  const label = (key: VodSortKey): string => {
    switch (key) {
      case 'name':
        return nameLabel;
      case 'year':
        return t('vod:sortYear');
      case 'rating':
        return t('vod:sortRating');
      case 'lastWatched':
        return t('vod:sortLastWatched');
      default:
        return t('vod:recentlyAdded');
    }
  };
  return (
    <>
      <label className="vod-browse-sort">
        <span>{t('vod:sort')}</span>
        <select value={sort.key} onChange={(event) => onChoose(event.target.value as VodSortKey)}>
          {keys.map((key) => (
            <option key={key} value={key}>
              {label(key)}
            </option>
          ))}
        </select>
      </label>
      <button type="button" className="vod-browse-direction" onClick={() => onChoose(sort.key)}>
        {sort.direction === 'asc' ? `↑ ${t('vod:sortAscending')}` : `↓ ${t('vod:sortDescending')}`}
      </button>
    </>
  );
}
