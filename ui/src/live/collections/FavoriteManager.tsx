// The favourites editor: the order of all favourites or of one source's,
// saved on "Save Order"; a removal is written at once.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { displayName, type ChannelRow } from '../channelOrder';
import { loadFavorites, saveFavoriteOrder, toggleFavorite } from './favorites';
import { useRowReorder } from '../../common/useRowReorder';
import './collections.css';

export interface FavoriteManagerProps {
  onClose(): void;
  onChange?: () => void;
  sourceId?: string | null;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export function FavoriteManager({ onClose, onChange, sourceId = null }: FavoriteManagerProps) {
  const { t } = useTranslation();
  const [favorites, setFavorites] = useState<ChannelRow[] | null>(null);
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    loadFavorites(sourceId).then(
      (rows) => live && setFavorites(rows),
      () => live && setFavorites([]),
    );
    return () => {
      live = false;
    };
  }, [sourceId]);

  const reorder = (next: ChannelRow[]) => {
    setFavorites(next);
    setDirty(true);
  };
  const { rowProps } = useRowReorder(favorites, reorder);

  const remove = (channel: ChannelRow) => {
    setFavorites((current) => (current ?? []).filter((c) => c.stream_id !== channel.stream_id));
    setDirty(true);
    toggleFavorite(channel.stream_id, false).catch(() => undefined);
  };

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await saveFavoriteOrder(sourceId, (favorites ?? []).map((c) => c.stream_id));
      onChange?.();
      onClose();
    } catch {
      setError(t('settings:favoriteManager.errSave'));
      setSaving(false);
    }
  };

  const count = favorites?.length ?? 0;
  return (
    <Dialog
      title={t('settings:favoriteManager.manageTitle')}
      icon={<span aria-hidden="true">⭐</span>}
      onClose={onClose}
      className="favorite-manager"
      backdrop
      closeOnOutsidePress={!dirty}
    >
      <div className="collections-pane-head">
        <span className="collections-count-text">
          {t('settings:favoriteManager.countLabel', { count })} · {t('settings:favoriteManager.dragToReorder')}
        </span>
        <button type="button" className="collections-button" title={t('settings:favoriteManager.sortAZHint')} disabled={count < 2}
          onClick={() => reorder([...(favorites ?? [])].sort((a, b) => collator.compare(displayName(a).trim(), displayName(b).trim())))}>
          🔤 {t('customGroup:sortAbc')}
        </button>
      </div>
      {favorites !== null && favorites.length === 0 ? (
        <p className="collections-empty">{t('settings:favoriteManager.noFavorites')}</p>
      ) : (
        <ol className="collections-list favorite-manager-list">
          {(favorites ?? []).map((channel, index) => (
            <li
              key={channel.stream_id}
              {...rowProps(index)}
            >
              <span className="collections-handle" aria-hidden="true">⋮⋮</span>
              <span className="collections-position">{index + 1}</span>
              <span className="collections-name">{displayName(channel)}</span>
              <button type="button" className="collections-icon-button remove" title={t('settings:favoriteManager.removeFromFavorites')}
                aria-label={`${t('settings:favoriteManager.removeFromFavorites')}: ${displayName(channel)}`} onClick={() => remove(channel)}>
                ✕
              </button>
            </li>
          ))}
        </ol>
      )}
      {error !== null && <p className="collections-error" role="alert">{error}</p>}
      <footer className="collections-footer">
        <button type="button" className="collections-button" onClick={onClose}>
          {t('common:cancel')}
        </button>
        <button type="button" className="collections-button primary" disabled={!dirty || saving} onClick={() => void save()}>
          {saving ? t('epg:saving') : t('settings:favoriteManager.saveOrder')}
        </button>
      </footer>
    </Dialog>
  );
}
