// Portal categories are read when the user opens them: portal catalogues are
// too large to read whole at every sync. What was read last, and when, is a
// small record in page storage per category; it decides whether opening a
// category reads it again.
import { readStoredText, writeStoredText } from '../common/storage';
import type { Source } from '../common/settings/source';
import { db } from '../data/database';

export type PortalKind = 'movies' | 'series';

export const SYNC_RECORD_PREFIX = 'stalker_sync_ts_';
export const SYNC_RECORD_VERSION = 2;
/** A category with fewer rows than this under a legacy record was most likely cut short by an older sync. */
export const HEAL_MAX_ROWS = 14;

export interface SyncRecord {
  ts: number;
  legacy: boolean;
  heal?: number;
}

export const syncRecordKey = (kind: PortalKind, categoryId: string) => `${SYNC_RECORD_PREFIX}${kind}_${categoryId}`;

/** The record of a category; anything unreadable is no record, so the category is read again rather than trusted. */
export function parseSyncRecord(text: string | null): SyncRecord | null {
  if (text === null || text.trim() === '') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? { ts: value, legacy: true } : null;
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.ts !== 'number' || !Number.isFinite(record.ts)) return null;
  const legacy = typeof record.v !== 'number' || record.v < SYNC_RECORD_VERSION || record.legacy === true;
  const heal = typeof record.heal === 'number' && Number.isFinite(record.heal) ? record.heal : undefined;
  return heal === undefined ? { ts: record.ts, legacy } : { ts: record.ts, legacy, heal };
}

export function readSyncRecord(kind: PortalKind, categoryId: string): SyncRecord | null {
  return parseSyncRecord(readStoredText(syncRecordKey(kind, categoryId)));
}

export function writeSyncRecord(kind: PortalKind, categoryId: string, record: SyncRecord): void {
  const stored: Record<string, unknown> = { v: SYNC_RECORD_VERSION, ts: record.ts };
  if (record.legacy) stored.legacy = true;
  if (record.heal !== undefined) stored.heal = record.heal;
  writeStoredText(syncRecordKey(kind, categoryId), JSON.stringify(stored));
}

export interface SyncPlan {
  /** The category is read from the portal. */
  sync: boolean;
  /** A heal is due: the record is marked healed before the sync runs, so it runs once. */
  heal: boolean;
}

/** Whether opening a category reads it again: nothing cached, a stale record, or a legacy record over a short list. */
export function planCategorySync(input: {
  record: SyncRecord | null;
  rowCount: number;
  cacheMinutes: number;
  now: number;
}): SyncPlan {
  const { record, rowCount, cacheMinutes, now } = input;
  const fresh = record !== null && cacheMinutes > 0 && now - record.ts < cacheMinutes * 60_000;
  const heal = record !== null && record.legacy && record.heal === undefined && rowCount >= 1 && rowCount <= HEAL_MAX_ROWS;
  return { sync: rowCount === 0 || !fresh || heal, heal };
}

/** The rows of one category in the kind's table. */
export async function countCategoryRows(kind: PortalKind, categoryId: string): Promise<number> {
  const table = kind === 'movies' ? 'vodMovies' : 'vodSeries';
  const rows = await db.query<{ n: number }>(
    `SELECT COUNT(*) AS n FROM ${table} v
      WHERE json_valid(v.category_ids) AND EXISTS (SELECT 1 FROM json_each(v.category_ids) f WHERE CAST(f.value AS TEXT) = $1)`,
    [categoryId],
  );
  return Number(rows[0]?.n ?? 0);
}

/** The portal source a category belongs to; undefined for a category of any other kind of source. */
export async function portalSourceOfCategory(categoryId: string): Promise<Source | undefined> {
  const rows = await db.query<{ source_id: string | null }>('SELECT source_id FROM vodCategories WHERE category_id = $1', [
    categoryId,
  ]);
  const sourceId = rows[0]?.source_id;
  if (sourceId === null || sourceId === undefined) return undefined;
  const sources = ((await window.storage?.getSources())?.data ?? []) as Source[];
  const source = sources.find((s) => s?.id === sourceId);
  return source?.type === 'stalker' ? source : undefined;
}
