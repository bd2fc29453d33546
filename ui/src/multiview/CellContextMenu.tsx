// The menu of a viewer cell: play, pause, reload or clear the slot.
import { useTranslation } from 'react-i18next';
import { ContextMenu, type MenuPoint } from '../live';

export interface CellContextMenuProps {
  at: MenuPoint;
  channelName: string | null;
  onPlay(): void;
  onPause(): void;
  onReload(): void;
  onStop(): void;
  onClose(): void;
}

export function CellContextMenu({ at, channelName, onPlay, onPause, onReload, onStop, onClose }: CellContextMenuProps) {
  const { t } = useTranslation();
  return (
    <ContextMenu
      position={at}
      onClose={onClose}
      header={channelName ?? ''}
      className="mv-cell-menu"
      items={[
        { key: 'play', label: t('player:playStream'), icon: '▶', onSelect: onPlay },
        { key: 'pause', label: t('player:pauseStream'), icon: '⏸', onSelect: onPause },
        { key: 'reload', label: t('player:reloadStream'), icon: '⟳', onSelect: onReload },
        { key: 'stop', label: t('player:stopClearSlot'), icon: '■', onSelect: onStop, danger: true },
      ]}
    />
  );
}
