// The guide time shift of a whole source: whole hours between -12 and +12,
// kept in the source object and in `sourcesMeta`, where the programme view
// applies it.
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import type { Source } from '../common/settings/source';

export const MAX_SHIFT_HOURS = 12;

export const clampShift = (hours: number) => Math.max(-MAX_SHIFT_HOURS, Math.min(MAX_SHIFT_HOURS, Math.round(hours)));

/** "0h", "+2h", "-3h". */
export const shiftText = (hours: number) => (hours > 0 ? `+${hours}h` : `${hours}h`);

export async function readEpgShift(sourceId: string): Promise<number> {
  const rows = await db.query<{ h: number | null }>('SELECT epg_timeshift_hours AS h FROM sourcesMeta WHERE source_id = $1', [sourceId]);
  return Number(rows[0]?.h) || 0;
}

/**
 * Saves the source with its new shift, then the table the programme view
 * reads; a failed save leaves the table as it was.
 */
export async function applyEpgShift(sourceId: string, hours: number): Promise<void> {
  const storage = window.storage;
  if (storage === undefined) throw new Error('Storage API not available');
  const source = (await storage.getSource(sourceId))?.data as Source | undefined;
  if (source === undefined) throw new Error(`no source ${sourceId}`);
  await storage.saveSource({ ...source, epg_timeshift_hours: hours });
  await db.execute('UPDATE sourcesMeta SET epg_timeshift_hours = $1 WHERE source_id = $2', [hours, sourceId]);
  dbEvents.notify('programs', 'update');
}
