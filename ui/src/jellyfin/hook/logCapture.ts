// Console capture into the desktop's Jellyfin log: while debug logging is on,
// every console line of the web client is queued (the newest 500 kept) and
// sent in one batch at most 250 ms after the first line of the batch. While
// it is off a line costs nothing: it is not even built.
import { callDesktop } from './desktop';
import { maskSecrets } from './mask';
import { hookWindow } from './types';

const LOG_QUEUE_MAX = 500;
const FLUSH_DELAY_MS = 250;
const LEVELS = { log: 'INFO', info: 'INFO', warn: 'WARN', error: 'ERROR', debug: 'DEBUG' } as const;
type ConsoleMethod = keyof typeof LEVELS;
type Patchable = ((...args: unknown[]) => void) & { __zelmoPatched?: boolean };

let debugLoggingActive = false;
let logQueue: string[] = [];
let logFlushTimer: ReturnType<typeof setTimeout> | null = null;

const pad = (value: number, width: number) => String(value).padStart(width, '0');

function stamp(now: Date): string {
  return (
    `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1, 2)}-${pad(now.getDate(), 2)} ` +
    `${pad(now.getHours(), 2)}:${pad(now.getMinutes(), 2)}:${pad(now.getSeconds(), 2)}.${pad(now.getMilliseconds(), 3)}`
  );
}

function argumentText(value: unknown): string {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.stack || value.message || String(value);
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

function flushLogs(): void {
  logFlushTimer = null;
  if (!debugLoggingActive || logQueue.length === 0) return;
  const lines = logQueue;
  logQueue = [];
  callDesktop('jellyfin_append_logs', { lines });
}

export function pushLog(level: string, args: readonly unknown[]): void {
  if (!debugLoggingActive) return;
  try {
    const message = maskSecrets(args.map(argumentText).join(' '));
    logQueue.push(`[${stamp(new Date())}] [WEB] [${level}] ${message}`);
    if (logQueue.length > LOG_QUEUE_MAX) logQueue.splice(0, logQueue.length - LOG_QUEUE_MAX);
    if (logFlushTimer === null) logFlushTimer = setTimeout(flushLogs, FLUSH_DELAY_MS);
  } catch {
    // a line that cannot be built is lost, never the page's own output
  }
}

export function isLogCaptureOn(): boolean {
  return debugLoggingActive;
}

function patchConsole(): void {
  const target = console as unknown as Record<ConsoleMethod, Patchable>;
  for (const method of Object.keys(LEVELS) as ConsoleMethod[]) {
    const original = target[method];
    if (typeof original !== 'function' || original.__zelmoPatched) continue;
    const level = LEVELS[method];
    const replacement: Patchable = function (this: unknown, ...args: unknown[]) {
      pushLog(level, args);
      try {
        original.apply(this, args);
      } catch {
        // the page's console failing is not ours to report
      }
    };
    replacement.__zelmoPatched = true;
    target[method] = replacement;
  }
}

function watchPageErrors(): void {
  window.addEventListener('error', (event) => {
    if (!debugLoggingActive) return;
    const where = `${event.filename || ''}:${event.lineno || 0}:${event.colno || 0}`;
    pushLog('ERROR', ['Uncaught exception:', event.error || event.message || 'Unknown Error', 'at', where]);
  });
  window.addEventListener('unhandledrejection', (event) => {
    if (!debugLoggingActive) return;
    pushLog('ERROR', ['Unhandled promise rejection:', event.reason || 'Unknown Rejection']);
  });
}

// F12 or Ctrl+Shift+I open the embed's inspector, only while capture is on (a
// user who never switched debug logging on gets the page's own keys). The key
// is left to the page as well.
function watchDevtoolsKey(): void {
  window.addEventListener(
    'keydown',
    (event) => {
      if (!debugLoggingActive) return;
      const inspector = event.ctrlKey && event.shiftKey && (event.key === 'I' || event.key === 'i');
      if (event.key === 'F12' || inspector) callDesktop('jellyfin_embed_open_devtools');
    },
    true,
  );
}

export function installLogCapture(): void {
  debugLoggingActive = hookWindow.__ZELMO_DEBUG_LOGGING__ === true;
  patchConsole();
  watchPageErrors();
  watchDevtoolsKey();
  hookWindow.__zelmoSetDebugLogging = (enabled: unknown) => {
    debugLoggingActive = Boolean(enabled);
    hookWindow.__ZELMO_DEBUG_LOGGING__ = debugLoggingActive;
    if (debugLoggingActive) pushLog('INFO', ['[Jellyfin Embed] Debug logging enabled']);
  };
}
