// The channel a team link plays: its library row; when a sync gave the
// channel another id, the library's channel of the name the link keeps (its
// own source first); else a live channel made from the link alone.
import { channelNamed, getChannel, type Channel } from '../../live';
import { channelForLink } from '../channels/teamStreams';
import type { TeamChannelLink } from '../links/linksStore';

const NO_CHANNELS: ReadonlyMap<string, Channel> = new Map();

export async function channelForTeamLink(link: TeamChannelLink): Promise<Channel> {
  const stored = await getChannel(link.stream_id).catch(() => null);
  if (stored !== null) return stored;
  const named = await channelNamed(link.channel_name, link.source_id).catch(() => null);
  return named ?? channelForLink(link, NO_CHANNELS);
}
