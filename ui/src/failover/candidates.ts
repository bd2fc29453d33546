// Where a dying stream goes next: the members after it in its failover group,
// and, when the group is used up, back to the group's primary. A channel in no
// group follows its sports team's linked channels while the sports switch
// "Autoswap dead streams" is on.
import { type Channel, enabledSourceIds, getFailoverPrimary as getGroupPrimary } from '../live';
import { useSportsPrefsStore, useTeamChannelLinksStore, type TeamChannelLink } from '../sports';
import { channelRowsOf, failoverGroupMemberRows, failoverMembershipOf } from './groups';

async function autoSwapOn(): Promise<boolean> {
  const prefs = useSportsPrefsStore.getState();
  if (!prefs.loaded) await prefs.loadSettings();
  return useSportsPrefsStore.getState().autoSwapDeadStreams;
}

const notDisabled = (channel: Channel) => channel.enabled !== false && channel.enabled !== 0;

/** A linked channel whose row is gone still plays by what the link recorded. */
function minimalLiveChannel(link: TeamChannelLink): Channel {
  return {
    stream_id: link.stream_id,
    name: link.channel_name,
    source_id: link.source_id ?? '',
    stream_icon: '',
    epg_channel_id: '',
    category_ids: '',
    direct_url: '',
    stream_type: 'live',
  } as Channel;
}

/** The links of the first team that has this channel, in priority order; none when no team has it. */
async function teamLinksWith(streamId: string): Promise<TeamChannelLink[]> {
  const store = useTeamChannelLinksStore.getState();
  await store.ensureLoaded();
  const { links, teamIndex } = useTeamChannelLinksStore.getState();
  const first = links.find((link) => link.stream_id === streamId);
  return first === undefined ? [] : [...(teamIndex[`${first.league_id}:${first.team_id}`] ?? [])];
}

/** The playable channel of a team link, or null when its channel or source is off. */
function playableLink(link: TeamChannelLink, rows: Map<string, Channel>, enabled: Set<string>): Channel | null {
  const row = rows.get(link.stream_id);
  if (row !== undefined) return notDisabled(row) && (!row.source_id || enabled.has(row.source_id)) ? row : null;
  return !link.source_id || enabled.has(link.source_id) ? minimalLiveChannel(link) : null;
}

export async function getTeamLinkFallbacks(streamId: string): Promise<Channel[]> {
  const links = await teamLinksWith(streamId);
  if (links.length <= 1) return [];
  const after = links.slice(links.findIndex((link) => link.stream_id === streamId) + 1);
  if (after.length === 0) return [];
  const [rows, enabled] = await Promise.all([channelRowsOf(after.map((link) => link.stream_id)), enabledSourceIds()]);
  return after.map((link) => playableLink(link, rows, enabled)).filter((channel): channel is Channel => channel !== null);
}

export async function getTeamLinkPrimary(streamId: string): Promise<Channel | null> {
  const [primary] = await teamLinksWith(streamId);
  if (primary === undefined) return null;
  const [rows, enabled] = await Promise.all([channelRowsOf([primary.stream_id]), enabledSourceIds()]);
  return playableLink(primary, rows, enabled);
}

/** The channels to try after the given one, in order; members before it are never answered. */
export async function getFailoverCandidates(streamId: string): Promise<Channel[]> {
  const membership = await failoverMembershipOf(streamId);
  if (membership === undefined) return (await autoSwapOn()) ? getTeamLinkFallbacks(streamId) : [];
  const members = await failoverGroupMemberRows(membership.group_id);
  const at = members.findIndex((member) => member.stream_id === streamId);
  const after = at < 0 ? [] : members.slice(at + 1);
  if (after.length === 0) return [];
  const [rows, enabled] = await Promise.all([channelRowsOf(after.map((m) => m.stream_id)), enabledSourceIds()]);
  return after.flatMap((member) => {
    const row = rows.get(member.stream_id);
    return row !== undefined && notDisabled(row) && enabled.has(row.source_id) ? [row] : [];
  });
}

/** The primary to go back to: the group's, else (with auto-swap on) the team's first linked channel. */
export async function getFailoverPrimary(streamId: string): Promise<Channel | null> {
  if ((await failoverMembershipOf(streamId)) !== undefined) return getGroupPrimary(streamId);
  return (await autoSwapOn()) ? getTeamLinkPrimary(streamId) : null;
}
