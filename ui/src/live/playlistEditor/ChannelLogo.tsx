// A channel's logo in the editor's rows, or a television sign when it has none or it fails to load.
import { useState } from 'react';
import type { ChannelRow } from '../channelOrder';

export function ChannelLogo({ channel }: { channel: ChannelRow }) {
  const [broken, setBroken] = useState(false);
  const icon = typeof channel.stream_icon === 'string' ? channel.stream_icon : '';
  if (icon === '' || broken) return <span className="collections-logo" aria-hidden="true">📺</span>;
  return <img className="collections-logo" src={icon} alt="" loading="lazy" onError={() => setBroken(true)} />;
}

/** Row props of a list inside a draggable card: its drags stay its own. */
export function innerRow<P extends { onDragStart(): void; onDrop(event: React.DragEvent): void }>(props: P): P {
  return {
    ...props,
    onDragStart: (event: React.DragEvent) => {
      event.stopPropagation();
      props.onDragStart();
    },
    onDrop: (event: React.DragEvent) => {
      event.stopPropagation();
      props.onDrop(event);
    },
  };
}
