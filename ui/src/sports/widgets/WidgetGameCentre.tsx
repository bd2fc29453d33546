// The game centre as the widgets over the player open it: the glass form, so
// the video stays visible behind it, with its channels played the way every
// widget plays one (at once, or asking for a screen in a multiview layout).
import type { SportsEvent } from '../data/types';
import { GameDetailModal } from '../hub/detail';

export interface GameCentreActions {
  /** A broadcaster's name: the channel of that name. */
  onChannelClickName(name: string): void;
  /** A linked or found channel of the library, by its stream id. */
  onPlayStream(streamId: string): void;
}

export function WidgetGameCentre({ event, onClose, actions }: { event: SportsEvent; onClose(): void; actions: GameCentreActions }) {
  return <GameDetailModal event={event} onClose={onClose} variant="glass" onChannelClick={actions.onChannelClickName} onWatch={actions.onPlayStream} />;
}
