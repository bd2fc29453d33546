// Reading what a phone sends. A phone is outside input: every member is
// checked for its type before use, and a message that does not fit is dropped
// with a debug line, never thrown.
import { logDebugError } from '../common/logger';

export type PhoneMessage = Record<string, unknown> & { action: string };

export function readPhoneMessage(payload: unknown): PhoneMessage | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
    if (payload !== null) logDebugError('[remote] dropped a phone message that is not an object');
    return null;
  }
  const action = (payload as { action?: unknown }).action;
  if (typeof action !== 'string') {
    logDebugError('[remote] dropped a phone message without an action');
    return null;
  }
  return payload as PhoneMessage;
}

/** A member as text, or undefined (with a debug line when it is there but not text). */
export function textMember(message: PhoneMessage, key: string): string | undefined {
  const value = message[key];
  if (typeof value === 'string') return value;
  if (value !== undefined) logDebugError(`[remote] ${message.action}: ${key} is not text`);
  return undefined;
}

/** A member as a finite number, or undefined. */
export function numberMember(message: PhoneMessage, key: string): number | undefined {
  const value = message[key];
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (value !== undefined) logDebugError(`[remote] ${message.action}: ${key} is not a finite number`);
  return undefined;
}

export function booleanMember(message: PhoneMessage, key: string): boolean | undefined {
  const value = message[key];
  if (typeof value === 'boolean') return value;
  if (value !== undefined) logDebugError(`[remote] ${message.action}: ${key} is not a boolean`);
  return undefined;
}
