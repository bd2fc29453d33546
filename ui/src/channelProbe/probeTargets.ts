// Which channels the probe manager scans, and what it sends for each: the
// six target scopes over the library, and the probe input of a channel
// (its link, or the Xtream live link built from its source, and the user
// agent its source plays with). Portal links are turned into addresses by
// the portal all at once before a scan.
import { db } from '../data/database';
import { isEnabled, parseCategoryIds, type ChannelRow } from '../live';
import type { ProbeChannelInput } from '../probe';
import { resolvePlayUrl } from '../sources';

export const SCOPES = ['enabled', 'missing-badges', 'dead-only', 'all-including-dead', 'failover', 'sports-linked'] as const;
export type ProbeScope = (typeof SCOPES)[number];
export type FailoverScope = 'all' | 'missing-badges';

/** The scopes whose channels come from groups, not from the source and category pickers. */
export const groupScope = (scope: ProbeScope) => scope === 'failover' || scope === 'sports-linked';

export interface ProbeSource {
  id: string;
  name?: unknown;
  type?: unknown;
  url?: unknown;
  username?: unknown;
  password?: unknown;
  user_agent?: unknown;
  epg_url?: unknown;
  enabled?: unknown;
  [field: string]: unknown;
}

export interface LeagueChoice {
  id: string;
  name: string;
}

export interface TargetQuery {
  scope: ProbeScope;
  failoverScope: FailoverScope;
  league: string;
  enabledLeagues: readonly string[];
  /** League id -> name, for the leagues offered. */
  leagueNames: ReadonlyMap<string, string>;
  selectedSources: readonly string[];
  selectedCategories: readonly string[];
  initialChannels: readonly ChannelRow[] | null;
  /** The enabled sources; null before they are read. */
  sources: readonly ProbeSource[] | null;
}

export interface Targets {
  channels: ChannelRow[];
  /** Offered in the sports scope only. */
  leagues: LeagueChoice[];
  /** The league still in force (a league no longer offered falls back to "all"). */
  league: string;
}

const placeholders = (count: number, from = 1) => Array.from({ length: count }, (_, i) => `$${i + from}`).join(', ');

/** The channel rows of these ids, in the order of the ids; ids without a row are left out. */
export async function channelsById(ids: readonly string[]): Promise<ChannelRow[]> {
  const unique = [...new Set(ids)];
  const rows: ChannelRow[] = [];
  // Bound parameters, in slices the engine accepts.
  for (let i = 0; i < unique.length; i += 500) {
    const slice = unique.slice(i, i + 500);
    rows.push(...(await db.query<ChannelRow>(`SELECT * FROM channels WHERE stream_id IN (${placeholders(slice.length)})`, slice)));
  }
  const order = new Map(unique.map((id, index) => [id, index]));
  return rows.sort((a, b) => (order.get(a.stream_id) ?? 0) - (order.get(b.stream_id) ?? 0));
}

async function badgedIds(): Promise<Set<string>> {
  const rows = await db.query<{ stream_id: string }>('SELECT stream_id FROM channelMetadata');
  return new Set(rows.map((row) => row.stream_id));
}

const ofEnabledSources = (channels: ChannelRow[], sources: readonly ProbeSource[] | null) => {
  if (sources === null) return channels;
  const ids = new Set(sources.map((s) => s.id));
  return channels.filter((c) => ids.has(String(c.source_id ?? '')));
};

function byState(channels: ChannelRow[], scope: ProbeScope): ChannelRow[] {
  if (scope === 'dead-only') return channels.filter((c) => !isEnabled(c));
  if (scope === 'all-including-dead') return channels;
  return channels.filter(isEnabled);
}

/** The channels the next scan probes, with the leagues the sports scope offers. */
export async function loadTargets(query: TargetQuery): Promise<Targets> {
  const { scope } = query;
  if (query.initialChannels !== null && query.initialChannels.length > 0 && !groupScope(scope)) {
    // A list handed over is probed as given; its badges are not looked at.
    return { channels: byState([...query.initialChannels], scope), leagues: [], league: query.league };
  }
  if (scope === 'sports-linked') {
    const links = await db.query<{ league_id: string; stream_id: string }>('SELECT league_id, stream_id FROM team_channel_links');
    const enabled = new Set(query.enabledLeagues);
    const offered = [...new Set(links.map((l) => l.league_id))].filter((id) => enabled.size === 0 || enabled.has(id));
    const leagues = offered.map((id) => ({ id, name: query.leagueNames.get(id) ?? id }));
    const league = query.league !== 'all' && !offered.includes(query.league) ? 'all' : query.league;
    const ids = links.filter((l) => league === 'all' || l.league_id === league).map((l) => l.stream_id);
    return { channels: ofEnabledSources(await channelsById(ids), query.sources), leagues, league };
  }
  if (scope === 'failover') {
    const members = await db.query<{ stream_id: string }>('SELECT stream_id FROM failover_group_members ORDER BY group_id, priority, id');
    let ids = members.map((m) => m.stream_id);
    if (query.failoverScope === 'missing-badges') {
      const badged = await badgedIds();
      ids = ids.filter((id) => !badged.has(id));
    }
    return { channels: ofEnabledSources(await channelsById(ids), query.sources), leagues: [], league: query.league };
  }
  let channels: ChannelRow[];
  if (query.selectedSources.length > 0) {
    const ids = [...query.selectedSources];
    channels = await db.query<ChannelRow>(`SELECT * FROM channels WHERE source_id IN (${placeholders(ids.length)})`, ids);
  } else {
    channels = ofEnabledSources(await db.query<ChannelRow>('SELECT * FROM channels'), query.sources);
  }
  if (query.selectedCategories.length > 0) {
    const wanted = new Set(query.selectedCategories);
    channels = channels.filter((c) => parseCategoryIds(c.category_ids).some((id) => wanted.has(id)));
  }
  if (scope === 'missing-badges') {
    const badged = await badgedIds();
    channels = channels.filter((c) => isEnabled(c) && !badged.has(c.stream_id));
  } else {
    channels = byState(channels, scope);
  }
  return { channels, leagues: [], league: query.league };
}

export interface ProbeCategory {
  id: string;
  name: string;
  count: number | null;
  sourceId: string;
}

/** The enabled categories of these sources, named by their alias when they have one. */
export async function loadProbeCategories(sourceIds: readonly string[]): Promise<ProbeCategory[]> {
  if (sourceIds.length === 0) return [];
  const rows = await db.query<Record<string, unknown>>(`SELECT * FROM categories WHERE source_id IN (${placeholders(sourceIds.length)})`, [...sourceIds]);
  return rows.filter((row) => isEnabled(row)).map((row) => ({
    id: String(row.category_id),
    name: String(row.alias || row.category_name || row.category_id),
    count: typeof row.channel_count === 'number' ? row.channel_count : null,
    sourceId: String(row.source_id ?? ''),
  }));
}

export const FALLBACK_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The user agent a channel of this source is probed with. */
export function probeUserAgent(source: ProbeSource | undefined, globalAgent: string): string {
  return text(source?.user_agent).trim() || globalAgent.trim() || FALLBACK_USER_AGENT;
}

/** The channel's link, or, for an Xtream channel without one, its live link built from the account. */
export function probeUrl(channel: ChannelRow, source: ProbeSource | undefined): string {
  const url = text(channel.direct_url);
  if (url !== '' && url.startsWith('http')) return url;
  if (source?.type === 'xtream' && text(source.url) !== '' && text(source.username) !== '' && text(source.password) !== '') {
    const base = text(source.url).replace(/\/+$/, '');
    const prefix = `${source.id}_`;
    const providerId = channel.stream_id.startsWith(prefix) ? channel.stream_id.slice(prefix.length) : channel.stream_id;
    return `${base}/live/${encodeURIComponent(text(source.username))}/${encodeURIComponent(text(source.password))}/${providerId}.ts`;
  }
  return url;
}

/** A link only the portal turns into an address. */
export const needsPortal = (input: ProbeChannelInput, source: ProbeSource | undefined) =>
  source?.type === 'stalker' || input.url.startsWith('stalker_') || input.url.startsWith('/media/');

export function probeInput(channel: ChannelRow, source: ProbeSource | undefined, globalAgent: string): ProbeChannelInput {
  const categories = parseCategoryIds(channel.category_ids);
  const display = channel.source_category_display;
  return {
    stream_id: channel.stream_id,
    source_id: String(channel.source_id ?? ''),
    name: text(channel.alias) || text(channel.name),
    url: probeUrl(channel, source),
    category_id: categories[0] ?? null,
    category_name: typeof display === 'string' ? display : null,
    user_agent: probeUserAgent(source, globalAgent),
  };
}

/** Portal links resolved, all at once; one that fails is sent as it is. */
export async function resolvePortalInputs(
  inputs: readonly ProbeChannelInput[],
  sources: ReadonlyMap<string, ProbeSource>,
): Promise<ProbeChannelInput[]> {
  return Promise.all(
    inputs.map(async (input) => {
      if (!needsPortal(input, sources.get(input.source_id))) return input;
      try {
        const resolved = await resolvePlayUrl(input.source_id, input.url);
        return { ...input, url: resolved.url, user_agent: resolved.userAgent || input.user_agent };
      } catch {
        return input;
      }
    }),
  );
}

/** The probe inputs of the targets, portal links resolved. */
export function buildProbeInputs(
  channels: readonly ChannelRow[],
  sources: ReadonlyMap<string, ProbeSource>,
  globalAgent: string,
): Promise<ProbeChannelInput[]> {
  const inputs = channels.map((c) => probeInput(c, sources.get(String(c.source_id ?? '')), globalAgent));
  return resolvePortalInputs(inputs, sources);
}
