// Text fields the phone may type into, by a page-unique id.
import { invoke } from '../../bridge';

export interface RemoteTextField {
  id: string;
  label: string;
  getValue(): string;
  setValue(text: string): void;
  commit(text?: string): void;
}

const fields = new Map<string, RemoteTextField>();

export function registerRemoteTextField(field: RemoteTextField): () => void {
  fields.set(field.id, field);
  return () => {
    // A later field under the same id stays registered.
    if (fields.get(field.id) === field) fields.delete(field.id);
  };
}

export function lookupRemoteTextField(id: string): RemoteTextField | undefined {
  return fields.get(id);
}

export function sendToPhones(message: unknown): void {
  invoke('remote_ws_broadcast', { payload: JSON.stringify(message) }).catch(() => undefined);
}

/** The shell's side of a phone text: into the field it was meant for, never into another. */
export function applyRemoteTextInput(detail: unknown): void {
  const { fieldId, text, commit, cancel } = (detail ?? {}) as { fieldId?: unknown; text?: unknown; commit?: unknown; cancel?: unknown };
  if (cancel === true || typeof fieldId !== 'string') return;
  const field = fields.get(fieldId);
  if (field === undefined) return;
  const value = typeof text === 'string' ? text : '';
  field.setValue(value);
  if (commit === true) field.commit(value);
}
