// The smart scan: which channels may be grouped, the backups the group
// editor suggests for a channel, and whole groups (or additions to existing
// groups) proposed across the user's sources.
import { db } from '../data/database';
import { placeholders } from '../data/sqlText';
import { type Channel, enabledSourceIds, parseCategoryIds } from '../live';
import { type PairScore, type ParsedChannelName, parseChannelName, qualityRank, scoreChannelPair } from './channelNames';
import { listFailoverGroups } from './groups';

export type FeedMode = 'merge_neutral_east' | 'combine_all' | 'strict_separate';
export type CountryMode = 'same_only' | 'acceptable_set' | 'any';

export interface ClusteringOptions {
  stripCountryPrefixes?: boolean;
  matchByCallsign?: boolean;
  feedMode?: FeedMode;
  /** The older form of the feed choice: false means "combine_all". */
  strictFeedSeparation?: boolean;
  countryMode?: CountryMode;
  acceptableCountries?: readonly string[];
  sourceIds?: readonly string[];
  categoryIds?: readonly string[];
  minConfidence?: number;
  groupQualityVariants?: boolean;
}

export interface ProposedChannel {
  channel: Channel;
  parsed: ParsedChannelName;
  priority: number;
}

export interface ProposedGroup {
  name: string;
  confidence: number;
  reason: string;
  key: string;
  channels: ProposedChannel[];
}

export interface AdditionCandidate {
  channel: Channel;
  score: number;
  reason: string;
  parsed: ParsedChannelName;
}

export interface GroupAddition {
  groupId: string;
  groupName: string;
  existingMemberCount: number;
  candidates: AdditionCandidate[];
}

export interface ClusteringResult {
  groups: ProposedGroup[];
  additions: GroupAddition[];
}

export interface BackupSuggestion extends PairScore {
  channel: Channel;
  parsed: ParsedChannelName;
}

const SUGGESTION_FLOOR = 0.75;
const DEFAULT_MIN_CONFIDENCE = 0.8;
/** What a cluster is worth when its members' own pair score says nothing (the feeds or countries the user chose to combine). */
const CLUSTER_CONFIDENCE = 0.95;

const notOff = (column: string) => `(${column} IS NULL OR ${column} != 0)`;

/** Channels that may take part in a scan: of enabled sources, not switched off, and in an enabled category when they have any. */
export async function listClusterCandidates(scope: { sourceIds?: readonly string[]; categoryIds?: readonly string[] } = {}): Promise<Channel[]> {
  let sources = [...(await enabledSourceIds())];
  if (scope.sourceIds !== undefined && scope.sourceIds.length > 0) sources = sources.filter((id) => scope.sourceIds?.includes(id));
  if (sources.length === 0) return [];
  const categories = scope.categoryIds ?? [];
  const sourceList = placeholders(sources.length);
  const rows = categories.length > 0
    ? await db.query<Channel & { enabled?: unknown }>(
      `SELECT DISTINCT c.* FROM channels c CROSS JOIN json_each(c.category_ids) AS cat
        WHERE ${notOff('c.enabled')} AND c.source_id IN (${sourceList}) AND cat.value IN (${placeholders(categories.length, sources.length + 1)}) ORDER BY c.source_id`,
      [...sources, ...categories],
    )
    : await db.query<Channel & { enabled?: unknown }>(`SELECT c.* FROM channels c WHERE ${notOff('c.enabled')} AND c.source_id IN (${sourceList}) ORDER BY c.source_id`, sources);
  const enabledCategories = new Set(
    (await db.query<{ category_id: string }>(`SELECT category_id FROM categories WHERE ${notOff('enabled')} AND source_id IN (${sourceList})`, sources))
      .map((row) => row.category_id),
  );
  return rows.filter((channel) => {
    if (channel.enabled === false || channel.enabled === 0) return false;
    const ids = parseCategoryIds(channel.category_ids);
    return ids.length === 0 || enabledCategories.size === 0 || ids.some((id) => enabledCategories.has(id));
  });
}

const nameOf = (channel: Channel) => (channel.alias !== null && channel.alias !== undefined && channel.alias.trim() !== '' ? channel.alias : channel.name ?? '');

/** Channels that carry the same station as the given one, best score first and then best quality. */
export async function suggestBackupStreams(channel: Channel, scope: { sourceIds?: readonly string[]; categoryIds?: readonly string[] } = {}): Promise<BackupSuggestion[]> {
  const own = parseChannelName(nameOf(channel), channel.stream_id, true);
  const found: BackupSuggestion[] = [];
  for (const other of await listClusterCandidates(scope)) {
    if (other.stream_id === channel.stream_id) continue;
    const parsed = parseChannelName(nameOf(other), other.stream_id, true);
    const score = scoreChannelPair(own, parsed);
    if (score !== null && score.score >= SUGGESTION_FLOOR) found.push({ ...score, channel: other, parsed });
  }
  return found.sort((a, b) => b.score - a.score || qualityRank(a.parsed.quality) - qualityRank(b.parsed.quality));
}

function feedModeOf(options: ClusteringOptions): FeedMode {
  if (options.feedMode !== undefined) return options.feedMode;
  return options.strictFeedSeparation === false ? 'combine_all' : 'merge_neutral_east';
}

function bucketOf(parsed: ParsedChannelName, mode: FeedMode): { bucket: string; suffix: string } {
  if (mode === 'combine_all') return { bucket: 'ALL', suffix: '' };
  if (mode === 'merge_neutral_east') return parsed.feed === 'west' ? { bucket: 'WEST', suffix: ' (West)' } : { bucket: 'EAST_MAIN', suffix: '' };
  const suffix = parsed.feed === 'west' ? ' (West)' : parsed.feed === 'east' ? ' (East)' : '';
  return { bucket: parsed.feed, suffix };
}

const titleCase = (text: string) => text.replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase());

interface Cluster {
  key: string;
  name: string;
  reason: string;
  members: { channel: Channel; parsed: ParsedChannelName }[];
}

/**
 * The pair score of a cluster member against the cluster's best channel, with
 * the feed and country made equal: the bucket and country key already decided
 * that the user wants those combined.
 */
function memberScore(best: ParsedChannelName, member: ParsedChannelName): number {
  const aligned = { ...member, feed: best.feed, country: best.country };
  return scoreChannelPair(best, aligned)?.score ?? CLUSTER_CONFIDENCE;
}

/** Proposes new failover groups and additions to existing ones from the candidates' names. */
export async function proposeFailoverGroups(options: ClusteringOptions = {}): Promise<ClusteringResult> {
  const candidates = await listClusterCandidates({ sourceIds: options.sourceIds, categoryIds: options.categoryIds });
  if (candidates.length === 0) return { groups: [], additions: [] };
  const [groups, memberRows] = await Promise.all([
    listFailoverGroups(),
    db.query<{ group_id: string; stream_id: string }>('SELECT group_id, stream_id FROM failover_group_members'),
  ]);
  const groupOf = new Map(memberRows.map((row) => [row.stream_id, row.group_id]));
  const strip = options.stripCountryPrefixes !== false;
  const byCallsign = options.matchByCallsign !== false;
  const feedMode = feedModeOf(options);
  const countryMode = options.countryMode ?? 'same_only';
  const accepted = new Set((options.acceptableCountries ?? ['US', 'CA']).map((code) => code.toUpperCase()));
  const minConfidence = options.minConfidence ?? DEFAULT_MIN_CONFIDENCE;
  const qualityApart = options.groupQualityVariants === false;

  const clusters = new Map<string, Cluster>();
  for (const channel of candidates) {
    const parsed = parseChannelName(nameOf(channel), channel.stream_id, strip);
    if (parsed.cleanName.length < 2) continue;
    const countryAccepted = parsed.country === null || accepted.has(parsed.country.toUpperCase());
    if (countryMode === 'acceptable_set' && accepted.size > 0 && !countryAccepted) continue;
    const { bucket, suffix } = bucketOf(parsed, feedMode);
    const countryKey = countryMode === 'any' || (countryMode === 'acceptable_set' && countryAccepted) ? 'SET' : parsed.country ?? 'ANY';
    const quality = qualityApart ? { key: `:${parsed.quality}`, name: ` ${parsed.quality.toUpperCase()}` } : { key: '', name: '' };
    const cluster: Omit<Cluster, 'members'> = byCallsign && parsed.callsign !== null
      ? { key: `CALL:${parsed.callsign}:${countryKey}:${bucket}${quality.key}`, name: parsed.cleanName.toUpperCase() + quality.name + suffix, reason: `Callsign: ${parsed.callsign}` }
      : { key: `NAME:${parsed.cleanName}:${countryKey}:${bucket}${quality.key}`, name: titleCase(parsed.cleanName) + quality.name + suffix, reason: 'Identical Channel Feed' };
    const existing = clusters.get(cluster.key) ?? { ...cluster, members: [] };
    existing.members.push({ channel, parsed });
    clusters.set(cluster.key, existing);
  }

  const proposed: ProposedGroup[] = [];
  const additionsByGroup = new Map<string, Map<string, AdditionCandidate>>();
  for (const cluster of clusters.values()) {
    if (cluster.members.length < 2) continue;
    const ordered = cluster.members
      .map((member, index) => ({ ...member, index }))
      .sort((a, b) => qualityRank(a.parsed.quality) - qualityRank(b.parsed.quality) || a.index - b.index);
    const joined = [...new Set(ordered.flatMap((member) => {
      const group = groupOf.get(member.channel.stream_id);
      return group === undefined ? [] : [group];
    }))];
    if (joined.length > 0) {
      for (const groupId of joined) {
        const anchor = ordered.find((member) => groupOf.get(member.channel.stream_id) === groupId);
        if (anchor === undefined) continue;
        const additions = additionsByGroup.get(groupId) ?? new Map<string, AdditionCandidate>();
        for (const member of ordered) {
          if (groupOf.has(member.channel.stream_id) || additions.has(member.channel.stream_id)) continue;
          const score = memberScore(anchor.parsed, member.parsed);
          if (score < minConfidence) continue;
          additions.set(member.channel.stream_id, { channel: member.channel, score, reason: cluster.reason, parsed: member.parsed });
        }
        if (additions.size > 0) additionsByGroup.set(groupId, additions);
      }
      continue;
    }
    const confidence = Math.min(...ordered.slice(1).map((member) => memberScore(ordered[0].parsed, member.parsed)));
    if (confidence < minConfidence) continue;
    proposed.push({
      name: cluster.name,
      confidence,
      reason: cluster.reason,
      key: cluster.key,
      channels: ordered.map((member, priority) => ({ channel: member.channel, parsed: member.parsed, priority })),
    });
  }

  const groupById = new Map(groups.map((group) => [group.group_id, group]));
  const additions = [...additionsByGroup].map(([groupId, found]) => ({
    groupId,
    groupName: groupById.get(groupId)?.name ?? '',
    existingMemberCount: groupById.get(groupId)?.rawMemberCount ?? 0,
    candidates: [...found.values()],
  }));
  const names = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
  proposed.sort((a, b) => names.compare(a.name, b.name));
  return { groups: proposed, additions };
}
