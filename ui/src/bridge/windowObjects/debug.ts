// window.debug and the debug switches read from the settings at start.
import { resolveDirectory } from '../fs';
import { invoke } from '../index';
import { log, LogLevel } from '../log';
import type { DebugBridge } from './types';

let debugLoggingEnabled = false;
let addonSubtitleTraceEnabled = false;

export function isAddonSubtitleTraceEnabled(): boolean {
  return addonSubtitleTraceEnabled;
}

function utcDate(now: Date): string {
  return now.toISOString().slice(0, 10);
}

export const debugMembers: DebugBridge = {
  logFromRenderer(text) {
    if (!debugLoggingEnabled) return;
    log(LogLevel.Debug, String(text)).catch(() => undefined);
  },
  setDebugLoggingEnabled(on) {
    debugLoggingEnabled = on === true;
    window.__debugLoggingEnabled = debugLoggingEnabled;
  },
  async getLogPath() {
    try {
      const folder = (await resolveDirectory('AppLog')).replace(/\/+$/, '');
      return { data: `${folder}/zelmo_${utcDate(new Date())}.log` };
    } catch {
      return { data: 'logs/zelmo.log' };
    }
  },
  async openLogFolder() {
    await invoke('open_log_folder').catch(() => undefined);
  },
};

/** The switches as the settings file holds them. */
export function setDebugSwitches(debugLogging: boolean, addonSubtitleTrace: boolean): void {
  debugLoggingEnabled = debugLogging;
  addonSubtitleTraceEnabled = addonSubtitleTrace;
  window.__debugLoggingEnabled = debugLoggingEnabled;
}
