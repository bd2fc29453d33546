// The probe manager as the shell keeps it: always mounted (so a scan sent to
// the background keeps its listeners and its badge saving), opened by
// `window.openChannelProbe` with a source, a category or a channel list.
import { useEffect, useState } from 'react';
import type { ChannelRow } from '../live';
import { ChannelProbeManager } from './ChannelProbeManager';

interface Opening {
  sourceId?: string;
  categoryId?: string;
  channels: ChannelRow[] | null;
}

const asChannels = (list: unknown[] | undefined): ChannelRow[] | null =>
  Array.isArray(list)
    ? list.filter((c): c is ChannelRow => typeof c === 'object' && c !== null && typeof (c as ChannelRow).stream_id === 'string')
    : null;

export function ChannelProbeHost({ onPlayChannel }: { onPlayChannel(channel: ChannelRow): void }) {
  const [open, setOpen] = useState(false);
  const [opening, setOpening] = useState<Opening>({ channels: null });
  useEffect(() => {
    window.openChannelProbe = (sourceId, categoryId, channels) => {
      setOpening({ sourceId, categoryId, channels: asChannels(channels) });
      setOpen(true);
    };
    return () => {
      delete window.openChannelProbe;
    };
  }, []);
  return (
    <ChannelProbeManager
      isOpen={open}
      initialSourceId={opening.sourceId}
      initialCategoryId={opening.categoryId}
      initialChannels={opening.channels}
      onPlayChannel={onPlayChannel}
      onClose={() => {
        setOpen(false);
        setOpening((current) => ({ ...current, channels: null }));
      }}
    />
  );
}
