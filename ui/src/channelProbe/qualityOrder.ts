// The quality ordering of the probe manager: every failover group, or every
// sports team's channel list, rewritten best-measured stream first, from the
// stored quality facts of `channelMetadata`. Building the preview reads only;
// applying writes one group (one transaction) at a time.
import { db } from '../data/database';
import { reorderFailoverMembers } from '../failover';
import type { ChannelMetadataRow } from '../probe';
import { teamLinksOf, useTeamLinksStore, type TeamChannelLink } from '../sports';

export type SortMode = 'resolution' | 'bitrate';
export const SORT_MODE_KEY = 'zelmo:probeSortMode';

export function readSortMode(): SortMode {
  try {
    return localStorage.getItem(SORT_MODE_KEY) === 'bitrate' ? 'bitrate' : 'resolution';
  } catch {
    return 'resolution';
  }
}

export function writeSortMode(mode: SortMode): void {
  try {
    localStorage.setItem(SORT_MODE_KEY, mode);
  } catch {
    // A refused storage only forgets the choice.
  }
}

export interface QualityFacts {
  pixels: number;
  bitrate: number;
  text: string;
}

const NO_FACTS: QualityFacts = { pixels: 0, bitrate: 0, text: '' };
const positive = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);

/** Pixel count, bitrate and the preview's text ("1920×1080 · 50 fps · 5.1 · 4.5 Mbps") of a stored row. */
export function qualityFacts(row: ChannelMetadataRow | undefined): QualityFacts {
  if (row === undefined) return NO_FACTS;
  const width = positive(row.resolution_width);
  const height = positive(row.resolution_height);
  const bitrate = positive(row.video_bitrate_kbps) || positive(row.bitrate_kbps);
  const parts: string[] = [];
  if (width > 0 && height > 0) parts.push(`${width}×${height}`);
  if (positive(row.fps) > 0) parts.push(`${Math.round(positive(row.fps))} fps`);
  if (typeof row.audio_channels === 'string' && row.audio_channels !== '') parts.push(row.audio_channels);
  if (bitrate > 0) parts.push(`${bitrate >= 10000 ? Math.round(bitrate / 1000) : (bitrate / 1000).toFixed(1)} Mbps`);
  return { pixels: width * height, bitrate, text: parts.join(' · ') };
}

/** Best first; equal on both keys keeps the order read. */
export function orderByQuality<T extends { stream_id: string }>(members: readonly T[], facts: ReadonlyMap<string, QualityFacts>, mode: SortMode): T[] {
  const keys = (m: T) => {
    const f = facts.get(m.stream_id) ?? NO_FACTS;
    return mode === 'bitrate' ? [f.bitrate, f.pixels] : [f.pixels, f.bitrate];
  };
  return members
    .map((member, index) => ({ member, index, key: keys(member) }))
    .sort((a, b) => b.key[0] - a.key[0] || b.key[1] - a.key[1] || a.index - b.index)
    .map((entry) => entry.member);
}

export interface PreviewChannel {
  stream_id: string;
  name: string;
  quality: string;
}

export interface PreviewGroup {
  /** The failover group id, or the league and team. */
  key: { groupId: string } | { league: string; team: string };
  label: string;
  channels: PreviewChannel[];
}

async function channelNames(ids: readonly string[]): Promise<Map<string, string>> {
  const names = new Map<string, string>();
  const unique = [...new Set(ids)];
  for (let i = 0; i < unique.length; i += 500) {
    const slice = unique.slice(i, i + 500);
    const rows = await db.query<{ stream_id: string; name: string | null; alias: string | null }>(
      `SELECT stream_id, name, alias FROM channels WHERE stream_id IN (${slice.map((_, k) => `$${k + 1}`).join(', ')})`,
      slice,
    );
    for (const row of rows) names.set(row.stream_id, row.alias || row.name || row.stream_id);
  }
  return names;
}

async function allFacts(): Promise<Map<string, QualityFacts>> {
  const rows = await db.query<ChannelMetadataRow>('SELECT * FROM channelMetadata');
  return new Map(rows.map((row) => [row.stream_id, qualityFacts(row)]));
}

/** The groups of the scope in their new order, for the preview. */
export async function buildSortPreview(scope: 'failover' | 'sports-linked', mode: SortMode, league: string): Promise<PreviewGroup[]> {
  const facts = await allFacts();
  const grouped = new Map<string, { key: PreviewGroup['key']; label: string; ids: string[] }>();
  if (scope === 'failover') {
    const members = await db.query<{ group_id: string; stream_id: string }>(
      'SELECT group_id, stream_id FROM failover_group_members ORDER BY priority, id',
    );
    const firstSeen = await db.query<{ group_id: string }>('SELECT group_id FROM failover_group_members GROUP BY group_id ORDER BY MIN(id)');
    for (const { group_id } of firstSeen) grouped.set(group_id, { key: { groupId: group_id }, label: group_id, ids: [] });
    for (const m of members) grouped.get(m.group_id)?.ids.push(m.stream_id);
  } else {
    const links = (await db.query<TeamChannelLink>('SELECT * FROM team_channel_links')).filter((l) => league === 'all' || l.league_id === league);
    for (const link of links) {
      const id = `${link.league_id}\u0000${link.team_id}`;
      if (grouped.has(id)) continue;
      const ids = teamLinksOf(links, link.league_id, link.team_id).map((l) => l.stream_id);
      grouped.set(id, { key: { league: link.league_id, team: link.team_id }, label: `${link.league_id} · ${link.team_id}`, ids });
    }
  }
  const names = await channelNames([...grouped.values()].flatMap((g) => g.ids));
  return [...grouped.values()].map(({ key, label, ids }) => ({
    key,
    label,
    channels: orderByQuality(ids.map((id) => ({ stream_id: id })), facts, mode).map(({ stream_id }) => ({
      stream_id,
      name: names.get(stream_id) ?? stream_id,
      quality: facts.get(stream_id)?.text ?? '',
    })),
  }));
}

/** Writes each group's new order; a failure stops here and what was written stays written. */
export async function applySortPreview(groups: readonly PreviewGroup[]): Promise<void> {
  for (const group of groups) {
    const ids = group.channels.map((c) => c.stream_id);
    if ('groupId' in group.key) await reorderFailoverMembers(group.key.groupId, ids);
    else await useTeamLinksStore.getState().reorderTeamLinks(group.key.league, group.key.team, ids);
  }
}
