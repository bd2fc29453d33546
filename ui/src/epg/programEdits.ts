// The programme editor's data: the list of one channel's programmes as the
// guide shows them (the user's edits and the time shifts applied) with the
// hidden ones kept and marked, a feed channel's programmes as a preview, and
// the edits themselves: change, hide, restore or add one programme.
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { shiftedTimeSql } from '../data/layout';
import { GLOBAL_EPG_PREFIX } from './feedPins';
import { resolveEpgOrigin } from './epgMatches';
import { openGlobalEpgCache } from './globalEpgCache';

export interface EditableProgram {
  id: string;
  stream_id: string;
  title: string;
  subtitle: string;
  description: string;
  start: string;
  end: string;
  source_id: string;
  has_override: boolean;
  is_deleted: boolean;
  is_custom: boolean;
}

export interface ProgramOverrideRecord {
  id: string;
  stream_id: string;
  title?: string | null;
  subtitle?: string | null;
  description?: string | null;
  start?: string | null;
  end?: string | null;
  is_deleted?: boolean | null;
  is_custom?: boolean | null;
}

const DAY_MS = 86_400_000;

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));
const flag = (value: unknown) => value === true || value === 1 || value === '1';

function toEditable(row: Record<string, unknown>): EditableProgram {
  return {
    id: text(row.id),
    stream_id: text(row.stream_id),
    title: text(row.title),
    subtitle: text(row.subtitle),
    description: text(row.description),
    start: text(row.start),
    end: text(row.end),
    source_id: text(row.source_id),
    has_override: flag(row.has_override),
    is_deleted: flag(row.is_deleted),
    is_custom: flag(row.is_custom),
  };
}

// Stored programmes are chosen by their stored (unshifted) start; what is
// shown is what the guide shows, edits and shifts applied.
const EDITABLE_SQL = `SELECT p.id AS id, p.stream_id AS stream_id,
  COALESCE(o.title, p.title) AS title, COALESCE(o.subtitle, p.subtitle) AS subtitle,
  COALESCE(o.description, p.description) AS description,
  ${shiftedTimeSql('o.start', 'p.start')} AS start, ${shiftedTimeSql('o."end"', 'p."end"')} AS "end",
  p.source_id AS source_id, o.id IS NOT NULL AS has_override, COALESCE(o.is_deleted, 0) AS is_deleted, 0 AS is_custom
FROM programs p
LEFT JOIN sourcesMeta sm ON sm.source_id = p.source_id
LEFT JOIN epg_channel_overrides co ON co.stream_id = p.stream_id
LEFT JOIN epg_program_overrides o ON o.id = p.id AND o.is_custom = 0
WHERE p.stream_id = $1 AND p.start >= $2 AND p.start <= $3
UNION ALL
SELECT id, stream_id, title, subtitle, description, start, "end", '', 0, COALESCE(is_deleted, 0), 1
FROM epg_program_overrides WHERE stream_id = $1 AND is_custom = 1 AND start >= $2 AND start <= $3
ORDER BY start`;

/** A channel's programmes from `days` days before now to `days` days after, by start. */
export async function loadEditablePrograms(streamId: string, days = 3, now: number = Date.now()): Promise<EditableProgram[]> {
  const from = new Date(now - days * DAY_MS).toISOString();
  const to = new Date(now + days * DAY_MS).toISOString();
  const rows = await db.query<Record<string, unknown>>(EDITABLE_SQL, [streamId, from, to]);
  return rows.map(toEditable);
}

/**
 * The programmes an EPG id would bring: a global link's cache rows for it,
 * or the editable list of the channel that carries it; empty when there is
 * neither (or the cache cannot be read).
 */
export async function previewEpgChannelPrograms(
  epgId: string,
  days = 3,
  sourceRef?: string | null,
  now: number = Date.now(),
): Promise<EditableProgram[]> {
  const origin = await resolveEpgOrigin(epgId, sourceRef);
  if (origin === null) return [];
  if (origin.kind === 'channel') return loadEditablePrograms(origin.streamId, days, now);
  try {
    const cache = await openGlobalEpgCache(origin.linkId);
    const rows = await cache.select<Record<string, unknown>>('SELECT * FROM programs WHERE stream_id = $1 ORDER BY start', [epgId.trim()]);
    const source = `${GLOBAL_EPG_PREFIX}${origin.linkId}`;
    return rows.map((row) => toEditable({ ...row, source_id: source, has_override: false, is_deleted: false, is_custom: false }));
  } catch {
    return [];
  }
}

/** Writes a programme edit, a hidden programme or a programme the user added. */
export async function saveProgramOverride(record: ProgramOverrideRecord): Promise<void> {
  await db.epgProgramOverrides.put({
    id: record.id,
    stream_id: record.stream_id,
    title: record.title ?? null,
    subtitle: record.subtitle ?? null,
    description: record.description ?? null,
    start: record.start ?? null,
    end: record.end ?? null,
    is_deleted: record.is_deleted ? 1 : 0,
    is_custom: record.is_custom ? 1 : 0,
  });
  dbEvents.notify('programs', 'update');
}

/** Undoes an edit, or removes a programme the user added. */
export async function deleteProgramOverride(id: string): Promise<void> {
  await db.epgProgramOverrides.delete(id);
  dbEvents.notify('programs', 'update');
}

/** Shows a hidden programme again. */
export async function restoreDeletedProgram(id: string): Promise<void> {
  await db.epgProgramOverrides.update(id, { is_deleted: 0 });
  dbEvents.notify('programs', 'update');
}
