// The texts the home screen and the widgets build from state: the sync status
// line and the what's-next time span.
import type { TFunction } from 'i18next';

export interface SyncFlags {
  syncStatusMessage: string | null;
  channelSyncing: boolean;
  vodSyncing: boolean;
  tmdbMatching: boolean;
}

/** Whether the home screen shows the spinner and the status line. */
export const syncRuns = (flags: SyncFlags) => flags.channelSyncing || flags.vodSyncing || flags.tmdbMatching;

/** The status line: the sync's own text, else what runs. */
export function syncStatusLine(flags: SyncFlags, t: TFunction): string {
  if (flags.syncStatusMessage) return flags.syncStatusMessage;
  if (flags.channelSyncing && flags.vodSyncing) return t('widgets:syncingChannelsAndVod');
  if (flags.channelSyncing) return t('widgets:syncingChannels');
  if (flags.vodSyncing) return t('widgets:syncingVod');
  return t('widgets:matchingTmdb');
}

const CLOCKS = new Map<string, Intl.DateTimeFormat>();

/** "start – end" in hours and minutes of two digits, 12-hour unless the guide's clock is "24h". */
export function timeSpan(start: number, end: number, clockFormat: string, language?: string): string {
  const hour12 = clockFormat !== '24h';
  const key = `${language ?? ''}|${hour12}`;
  let clock = CLOCKS.get(key);
  if (clock === undefined) {
    clock = new Intl.DateTimeFormat(language, { hour: '2-digit', minute: '2-digit', hour12 });
    CLOCKS.set(key, clock);
  }
  if (!Number.isFinite(start) || !Number.isFinite(end)) return '';
  return `${clock.format(start)} – ${clock.format(end)}`;
}
