// The options dialog of a listed watchlist row, opened by the row's Edit.
import { updateWatchlistOptions, WatchlistOptionsModal, type WatchlistItem } from '../watchlist';

export function WatchlistEditor({ item, onClose }: { item: WatchlistItem; onClose(): void }) {
  return (
    <WatchlistOptionsModal
      isOpen
      program={{ title: item.program_title, start: Number(item.start_time), end: Number(item.end_time) }}
      channel={{ name: item.channel_name }}
      existingItem={item}
      onConfirm={(options) => {
        onClose();
        void updateWatchlistOptions(item.id, options);
      }}
      onCancel={onClose}
    />
  );
}
