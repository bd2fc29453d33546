// Playing a channel from a widget row: read from the library first, so a row
// whose channel has left the library plays nothing instead of a dead address.
import { emitAppEvent } from '../../common/pageEvents';
import { getChannel } from '../../live';
import { PLAY_CHANNEL_EVENT } from '../../player';

export async function playWidgetChannel(streamId: string): Promise<boolean> {
  const channel = await getChannel(streamId);
  if (channel === null) return false;
  emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id, sourceId: channel.source_id, url: channel.direct_url });
  return true;
}
