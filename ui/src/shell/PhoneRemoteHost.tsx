// The phone remote as the shell hosts it for the main window's life (here,
// since it joins the guide, the player and the remote): what the
// main player shows, the shell's view and search, and the ways a phone plays
// a channel and sets the volume.
import { emitAppEvent } from '../common/pageEvents';
import { guideCategory, selectGuideCategory } from '../guide';
import type { Channel } from '../live';
import { PLAY_CHANNEL_EVENT, setMainVolume, useMainPlayerStatus } from '../player';
import { type RemoteMultiview, type SportsFeed, usePhoneRemote } from '../remote';

export interface PhoneRemoteHostProps {
  activeView: string;
  searchQuery: string;
  multiview?: RemoteMultiview;
  sports?: SportsFeed;
}

// The guide follows the phone's category first, so the desktop's channel up and down step through the same list.
function playChannel(channel: Channel, categoryId: string | undefined): void {
  if (categoryId !== undefined && categoryId !== '' && categoryId !== guideCategory()) selectGuideCategory(categoryId);
  emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id });
}

export function PhoneRemoteHost({ activeView, searchQuery, multiview, sports }: PhoneRemoteHostProps) {
  const liveChannel = useMainPlayerStatus((s) => s.liveChannel);
  const volume = useMainPlayerStatus((s) => s.volume);
  const muted = useMainPlayerStatus((s) => s.muted);
  usePhoneRemote({
    currentChannel: liveChannel,
    viewedChannel: liveChannel === null ? null : { stream_id: liveChannel.stream_id, name: liveChannel.alias || liveChannel.name },
    activeView,
    searchQuery,
    volume: Number.isFinite(volume) ? volume : null,
    muted,
    multiview,
    sports,
    playChannel,
    setVolume: setMainVolume,
  });
  return null;
}
