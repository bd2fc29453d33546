// The channel a broadcaster's name plays over the player: the first channel
// of that exact name in the list the playing channel steps through (so the
// viewer stays in the playlist they are watching), else the first library
// channel of that name; null when the library has none.
import { channelNamed, stepList, type Channel } from '../../live';

export async function channelForName(name: string, playing: Channel | null): Promise<Channel | null> {
  if (name === '') return null;
  if (playing !== null) {
    const { channels } = await stepList(playing, null).catch(() => ({ channels: [] as Channel[] }));
    const listed = channels.find((channel) => channel.name === name);
    if (listed !== undefined) return listed;
  }
  return channelNamed(name).catch(() => null);
}
