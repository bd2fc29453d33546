// Freeing channels from their feed pin, so that the normal guide order fills
// them again: one channel, the channels of a source, the channels pinned to
// one feed (a deleted source or global link), or a chosen list of channels.
import type { SqlConnection, SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { chunks } from '../data/sqlText';
import { getEpgOverride } from './overrides';

const PINNED = "o.epg_source_id IS NOT NULL AND TRIM(o.epg_source_id) != ''";
const CLEAR_BATCH = 400;

const announceCleared = () => {
  dbEvents.notify('epg_channel_overrides', 'update');
  dbEvents.notify('channels', 'update');
};

/** Counts the overrides `o` that the condition picks and, if any, clears their pins; one transaction. */
function clearPinsWhere(condition: string, params: readonly SqlValue[]): Promise<number> {
  return db.transaction(async (connection: SqlConnection) => {
    const [row] = await connection.select<{ n: number }>(`SELECT COUNT(*) AS n FROM epg_channel_overrides o WHERE ${condition}`, params);
    const count = Number(row?.n) || 0;
    if (count > 0) {
      await connection.execute(
        `UPDATE epg_channel_overrides SET epg_source_id = NULL WHERE stream_id IN (SELECT o.stream_id FROM epg_channel_overrides o WHERE ${condition})`,
        params,
      );
    }
    return count;
  });
}

const OF_SOURCE = `${PINNED} AND o.stream_id IN (SELECT stream_id FROM channels WHERE source_id = $1)`;

/** Clears one channel's pin; answers whether it had one. Errors reach the caller. */
export async function clearFeedPin(streamId: string): Promise<boolean> {
  const record = await getEpgOverride(streamId);
  if (record === null || (record.epg_source_id ?? '').trim() === '') return false;
  await db.epgChannelOverrides.update(streamId, { epg_source_id: null });
  dbEvents.notify('channels', 'update');
  return true;
}

/** How many channels of the source are pinned to a feed; 0 when the count cannot be read. */
export async function countFeedPins(sourceId: string): Promise<number> {
  try {
    const [row] = await db.query<{ n: number }>(`SELECT COUNT(*) AS n FROM epg_channel_overrides o WHERE ${OF_SOURCE}`, [sourceId]);
    return Number(row?.n) || 0;
  } catch {
    return 0;
  }
}

/** Clears the pins of every channel of the source; answers how many. Errors of the update reach the caller. */
export async function clearFeedPinsForSource(sourceId: string): Promise<number> {
  if ((await countFeedPins(sourceId)) === 0) return 0;
  const cleared = await clearPinsWhere(OF_SOURCE, [sourceId]);
  if (cleared > 0) announceCleared();
  return cleared;
}

/**
 * Clears every pin naming the feed (a source id, or "global_epg_" + a link
 * id), only on channels of the given sources when some are named; answers
 * how many, 0 on errors.
 */
export async function clearFeedPinsToFeed(feedRef: string, sourceIds?: readonly string[] | null): Promise<number> {
  const feed = feedRef.trim();
  if (feed === '') return 0;
  const sources = (sourceIds ?? []).map((id) => id.trim()).filter((id) => id !== '');
  let condition = `${PINNED} AND TRIM(o.epg_source_id) = $1`;
  const params: SqlValue[] = [feed];
  if (sources.length > 0) {
    condition += ' AND o.stream_id IN (SELECT stream_id FROM channels WHERE source_id IN (SELECT value FROM json_each($2)))';
    params.push(JSON.stringify(sources));
  }
  try {
    const cleared = await clearPinsWhere(condition, params);
    if (cleared > 0) announceCleared();
    return cleared;
  } catch {
    return 0;
  }
}

/**
 * Clears the pins of the channels, 400 at a time; answers how many were
 * pinned, also when a later batch fails (the earlier ones stay cleared).
 */
export async function clearFeedPinsForChannels(streamIds: readonly string[]): Promise<number> {
  const ids = [...new Set(streamIds.filter((id) => typeof id === 'string' && id.trim() !== ''))];
  let total = 0;
  try {
    for (const batch of chunks(ids, CLEAR_BATCH)) {
      total += await clearPinsWhere(`${PINNED} AND o.stream_id IN (SELECT value FROM json_each($1))`, [JSON.stringify(batch)]);
    }
  } catch {
    // The batches before the failure are cleared and counted.
  }
  if (total > 0) announceCleared();
  return total;
}
