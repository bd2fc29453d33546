// What the player bar's team streams menu lists: every team that links the
// playing channel and has more than one link, with its name, logo, league and
// the rows of its linked channels.
import { db } from '../../data/database';
import type { Channel } from '../../live';
import { leagueDisplayName } from '../data/leagues';
import { fetchLeagueTeams } from '../data/leagueTeams';
import { teamLinksOf, type TeamChannelLink } from '../links/linksStore';

export interface TeamStreams {
  key: string;
  leagueId: string;
  teamId: string;
  name: string;
  logo: string | null;
  leagueName: string;
  links: TeamChannelLink[];
  channels: Map<string, Channel>;
}

/** Films, episodes and recordings have no team streams. */
export function hasTeamStreams(streamId: string | null | undefined): streamId is string {
  return typeof streamId === 'string' && streamId !== '' && streamId !== 'vod' && !streamId.startsWith('recording_');
}

// Leading quality and country tags of a channel name ("HD | US: "), each a
// whole word, so "Canal" keeps its "Ca".
const LEADING_TAGS = /^(?:(?:hd|fhd|4k|sd|us|uk|ca|es|fr|de|it)(?=[\s\-:|]|$)|[\s\-:|])+/i;

/** A channel name without its leading quality and country tags. */
export function withoutLeadingTags(name: string): string {
  return name.replace(LEADING_TAGS, '').trim();
}

/** The teams whose links hold the stream and that have a backup, in the order their links were stored. */
export function teamsLinking(links: readonly TeamChannelLink[], streamId: string): { leagueId: string; teamId: string; links: TeamChannelLink[] }[] {
  const seen = new Set<string>();
  const teams: { leagueId: string; teamId: string; links: TeamChannelLink[] }[] = [];
  for (const link of links) {
    const key = `${link.league_id}:${link.team_id}`;
    if (link.stream_id !== streamId || seen.has(key)) continue;
    seen.add(key);
    const list = teamLinksOf(links, link.league_id, link.team_id);
    if (list.length > 1) teams.push({ leagueId: link.league_id, teamId: link.team_id, links: list });
  }
  return teams;
}

export async function loadTeamStreams(links: readonly TeamChannelLink[], streamId: string): Promise<TeamStreams[]> {
  const teams = teamsLinking(links, streamId);
  if (teams.length === 0) return [];
  const ids = [...new Set(teams.flatMap((team) => team.links.map((l) => l.stream_id)))];
  const rows = await db
    .query<Channel>('SELECT * FROM channels WHERE stream_id IN (SELECT value FROM json_each(?))', [JSON.stringify(ids)])
    .catch(() => [] as Channel[]);
  const channels = new Map(rows.map((row) => [row.stream_id, row]));
  return Promise.all(
    teams.map(async ({ leagueId, teamId, links: list }) => {
      const team = (await fetchLeagueTeams(leagueId).catch(() => [])).find((t) => t.id === teamId);
      const fallback = withoutLeadingTags(list[0]?.channel_name ?? '');
      return {
        key: `${leagueId}:${teamId}`,
        leagueId,
        teamId,
        name: team?.name ?? (fallback !== '' ? fallback : teamId),
        logo: team?.logo ?? null,
        leagueName: leagueDisplayName(leagueId),
        links: list,
        channels,
      };
    }),
  );
}

/** The channel to play for a link: its row, else one read by id, else a live channel made from the link. */
export async function channelForLink(link: TeamChannelLink, known: ReadonlyMap<string, Channel>): Promise<Channel> {
  const stored = known.get(link.stream_id) ?? (await db.channels.get(link.stream_id).catch(() => undefined));
  if (stored !== undefined && stored !== null) return stored as Channel;
  return {
    stream_id: link.stream_id,
    name: link.channel_name,
    source_id: link.source_id,
    stream_icon: '',
    epg_channel_id: '',
    category_ids: '[]',
    direct_url: '',
    stream_type: 'live',
  } as unknown as Channel;
}
