// The sort selector and direction button of the VOD grids' toolbars.
import { useTranslation } from 'react-i18next';
import type { SortDirection, VodSortKey } from './browse';

export interface SortControlsProps {
  keys: readonly VodSortKey[];
  sort: { key: VodSortKey; direction: SortDirection };
  label(key: VodSortKey): string;
  /** The current key again flips the direction. */
  onChoose(key: VodSortKey): void;
}

export function SortControls({ keys, sort, label, onChoose }: SortControlsProps) {
  const { t } = useTranslation();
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
