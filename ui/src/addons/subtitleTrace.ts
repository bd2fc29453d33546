// The in-memory trace of addon subtitle activity, for the debug screens; it is
// mirrored to the debug log only while the user has switched the trace on.
import { isAddonSubtitleTraceEnabled } from '../bridge/windowObjects';
import { log, LogLevel } from '../bridge/log';

export interface SubtitleTraceEntry {
  id: number;
  time: string;
  area: string;
  msg: string;
}

const MAX_ENTRIES = 300;
export const addonSubtitleTrace: SubtitleTraceEntry[] = [];
// Ids grow from the page's start time, so entries of two sessions never share one.
let nextId = Date.now();
const listeners = new Set<() => void>();
const changed = () => listeners.forEach((listener) => listener());

/** Told after every change of the trace; returns the unsubscribe. */
export function subscribeSubLogs(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function logSub(area: string, msg: string, level: LogLevel = LogLevel.Debug): void {
  addonSubtitleTrace.push({ id: nextId++, time: new Date().toLocaleTimeString(), area, msg });
  if (addonSubtitleTrace.length > MAX_ENTRIES) addonSubtitleTrace.splice(0, addonSubtitleTrace.length - MAX_ENTRIES);
  changed();
  if (isAddonSubtitleTraceEnabled()) log(level, `[Stremio][addon-subs] [${area}] ${msg}`).catch(() => undefined);
}

export function clearSubLogs(): void {
  addonSubtitleTrace.length = 0;
  changed();
}
