// The page logger every module uses. Records reach the desktop log files
// through the log plugin, only inside the desktop shell, always redacted.
import { isDesktopShell } from '../bridge';
import { log, LogLevel } from '../bridge/log';
import { redactedJson, redactSecrets } from './redact';

type Deliver = (level: LogLevel, message: string) => void;

let deliver: Deliver | null = null;

/** Makes delivery available; records written before it are dropped. */
export function startPageLogger(): void {
  if (deliver !== null || !isDesktopShell()) return;
  deliver = (level, message) => {
    log(level, message).catch(() => undefined);
  };
}

/** Forgets the delivery; for tests that start the logger in another page state. */
export function resetPageLogger(): void {
  deliver = null;
}

function argumentText(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    const json = redactedJson(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

export function formatLogArguments(args: readonly unknown[]): string {
  return redactSecrets(args.map(argumentText).join(' '));
}

function write(level: LogLevel, args: readonly unknown[]): void {
  if (deliver === null) return;
  try {
    deliver(level, formatLogArguments(args));
  } catch {
    // Logging never breaks the caller.
  }
}

const debugLogging = () => typeof window !== 'undefined' && window.__debugLoggingEnabled === true;

export function logInfo(...args: unknown[]): void {
  if (debugLogging()) write(LogLevel.Info, args);
}

export function logWarn(...args: unknown[]): void {
  if (debugLogging()) write(LogLevel.Warn, args);
}

export function logDebugError(...args: unknown[]): void {
  if (debugLogging()) write(LogLevel.Error, args);
}

export function logError(...args: unknown[]): void {
  write(LogLevel.Error, args);
}
