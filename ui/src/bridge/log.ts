// Typed call of the desktop's log plugin.
import { invoke } from './index';

export const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

export interface LogRecordOptions {
  location?: string;
  file?: string;
  line?: number;
  keyValues?: Record<string, string>;
}

export function log(level: LogLevel, message: string, options: LogRecordOptions = {}): Promise<null> {
  return invoke('plugin:log|log', { level, message, ...options });
}
