// One run of the watchlist's clock: ended rows go, then each row of an enabled
// source is checked against its reminder and auto-switch windows. The marks
// are written before the run moves on, so a later run never repeats a card or
// a switch; a window that passed while the program was closed is never caught
// up on.
import { db } from '../data/database';
import {
  autoswitchWindow,
  clearExpiredWatchlist,
  getWatchlist,
  isOn,
  markAutoswitchTriggered,
  markReminderShown,
  reminderWindow,
  type WatchlistItem,
} from './watchlistData';

export const SCHEDULER_PERIOD_MS = 10_000;

export interface WatchlistNotice {
  id: number;
  watchlistId: number;
  programTitle: string;
  channelName: string;
  channelId: string;
  sourceId: string;
  startTime: number;
  type: 'reminder' | 'autoswitch';
}

/** A channel row as the player is given it. */
export type WatchlistChannelRow = { stream_id: string } & Record<string, unknown>;
export type AutoswitchAction = (channel: WatchlistChannelRow, row: WatchlistItem) => void | Promise<void>;

/** The rows of the enabled sources; all of them while that set is not known. */
export function ofEnabledSources(rows: readonly WatchlistItem[], enabled: ReadonlySet<string> | null): WatchlistItem[] {
  return enabled === null ? [...rows] : rows.filter((row) => enabled.has(String(row.source_id ?? '')));
}

function notice(row: WatchlistItem, type: WatchlistNotice['type'], created: number): WatchlistNotice {
  const rowId = Number(row.id) || 0;
  return {
    id: created + rowId + (type === 'autoswitch' ? 1000 : 0),
    watchlistId: rowId,
    programTitle: row.program_title ?? '',
    channelName: row.channel_name ?? '',
    channelId: row.channel_id,
    sourceId: row.source_id ?? '',
    startTime: Number(row.start_time),
    type,
  };
}

export async function loadChannel(streamId: string): Promise<WatchlistChannelRow | null> {
  try {
    return ((await db.channels.get(streamId)) as WatchlistChannelRow | undefined) ?? null;
  } catch {
    return null;
  }
}

/** Runs one pass and answers the cards it raised, in table order. */
export async function runWatchlistPass(enabled: ReadonlySet<string> | null, onAutoswitch?: AutoswitchAction): Promise<WatchlistNotice[]> {
  await clearExpiredWatchlist();
  const rows = ofEnabledSources(await getWatchlist(), enabled);
  const now = Date.now();
  const raised: WatchlistNotice[] = [];
  for (const row of rows) {
    const reminder = reminderWindow(row);
    if (isOn(row.reminder_enabled) && !isOn(row.reminder_shown) && now >= reminder.from && now < reminder.until) {
      raised.push(notice(row, 'reminder', now));
      await markReminderShown(row.id);
    }
    const autoswitch = autoswitchWindow(row);
    if (isOn(row.autoswitch_enabled) && !isOn(row.autoswitch_triggered) && now >= autoswitch.from && now < autoswitch.until) {
      await markAutoswitchTriggered(row.id);
      if (onAutoswitch !== undefined) {
        try {
          const channel = await loadChannel(row.channel_id);
          if (channel !== null) await onAutoswitch(channel, row);
        } catch {
          // The card still tells what was due.
        }
      }
      raised.push(notice(row, 'autoswitch', now));
    }
  }
  return raised;
}
