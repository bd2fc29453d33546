// The channels a game centre opened from the widgets plays. A broadcaster's
// name: the first channel of that exact name in the list the playing channel
// steps through (so the viewer stays in the playlist they are watching), else
// the first library channel of that name. A stream id: a team link's channel
// as the cards play it (still playing when a sync renamed or dropped the row),
// else the library's row. Null when there is nothing to play.
import { channelNamed, getChannel, stepList, type Channel } from '../../live';
import { useTeamChannelLinksStore } from '../links/linksStore';
import { channelForTeamLink } from './teamLinkChannel';

export async function channelForName(name: string, playing: Channel | null): Promise<Channel | null> {
  if (name === '') return null;
  if (playing !== null) {
    const { channels } = await stepList(playing, null).catch(() => ({ channels: [] as Channel[] }));
    const listed = channels.find((channel) => channel.name === name);
    if (listed !== undefined) return listed;
  }
  return channelNamed(name).catch(() => null);
}

export async function channelForStream(streamId: string): Promise<Channel | null> {
  const link = useTeamChannelLinksStore.getState().links.find((entry) => entry.stream_id === streamId);
  if (link !== undefined) return channelForTeamLink(link);
  return getChannel(streamId).catch(() => null);
}
