// A playlist source as the sources editor stores it in the settings file, and
// the rules the rest of the interface reads off it.
import { db } from '../../data/database';
import { useSettingsStore } from './useSettingsStore';

export type SourceType = 'xtream' | 'm3u' | 'stalker';

export interface Source {
  id: string;
  name?: string;
  type?: SourceType | string;
  url?: string;
  enabled?: boolean;
  username?: string;
  password?: string;
  mac?: string;
  auto_load_epg?: boolean;
  live_tv_only?: boolean;
  vod_only?: boolean;
  epg_url?: string;
  additional_epg_urls?: string[];
  user_agent?: string;
  epg_timeshift_hours?: number;
  custom_refresh_interval?: number;
  custom_vod_refresh_interval?: number;
  backup_macs?: string[];
  backup_credentials?: { username: string; password: string }[];
  backup_urls?: string[];
  display_order?: number;
  advanced_epg_matching?: boolean;
  disable_short_epg?: boolean;
  max_connections?: number;
  xtream_catchup?: { url?: string; username?: string; password?: string };
  [field: string]: unknown;
}

/**
 * The source with its effective user agent: its own when it has one, else the
 * global live-TV user agent when that is set, else unchanged.
 */
export function resolveSourceUserAgent<S extends Source>(source: S): S {
  if (typeof source.user_agent === 'string' && source.user_agent.trim() !== '') return source;
  const global = useSettingsStore.getState().globalLiveTvUserAgent;
  if (typeof global === 'string' && global.trim() !== '') return { ...source, user_agent: global.trim() };
  return source;
}

interface SourceMetaRow {
  last_synced?: unknown;
  vod_last_synced?: unknown;
  vod_movie_count?: unknown;
  vod_series_count?: unknown;
}

async function sourceAndMeta(sourceId: string): Promise<{ source: Source | undefined; meta: SourceMetaRow | undefined }> {
  const [sources, meta] = await Promise.all([
    window.storage?.getSources().then((answer) => answer.data as Source[]).catch(() => [] as Source[]) ?? [],
    db.sourcesMeta.get(sourceId) as Promise<SourceMetaRow | undefined>,
  ]);
  return { source: sources.find((source) => source?.id === sourceId), meta };
}

function olderThan(stamp: unknown, hours: number, now: number): boolean {
  const ms = typeof stamp === 'number' ? stamp : Date.parse(String(stamp ?? ''));
  if (!Number.isFinite(ms)) return true;
  return now - ms > hours * 3_600_000;
}

function effectiveHours(own: unknown, hours: number): number {
  return typeof own === 'number' && Number.isFinite(own) && own >= 0 ? own : hours;
}

/** Whether the source's channels and guide are due: never synced, or synced more than the hours ago (its own interval wins). */
export async function isEpgStale(sourceId: string, hours: number, now = Date.now()): Promise<boolean> {
  const { source, meta } = await sourceAndMeta(sourceId).catch(() => ({ source: undefined, meta: undefined }));
  const limit = effectiveHours(source?.custom_refresh_interval, hours);
  if (limit === 0) return false;
  if (meta?.last_synced === null || meta?.last_synced === undefined || meta.last_synced === '') return true;
  return olderThan(meta.last_synced, limit, now);
}

/** As `isEpgStale` for movies and series; also due when their counts were never recorded. */
export async function isVodStale(sourceId: string, hours: number, now = Date.now()): Promise<boolean> {
  const { source, meta } = await sourceAndMeta(sourceId).catch(() => ({ source: undefined, meta: undefined }));
  const limit = effectiveHours(source?.custom_vod_refresh_interval, hours);
  if (limit === 0) return false;
  const missing = (value: unknown) => value === null || value === undefined || value === '';
  if (missing(meta?.vod_last_synced) || missing(meta?.vod_movie_count) || missing(meta?.vod_series_count)) return true;
  return olderThan(meta?.vod_last_synced, limit, now);
}
