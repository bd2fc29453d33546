// Pieces the channel and category managers share: the rename field, the
// reorder of a filtered view inside the whole list, and the save's alert text.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';

/**
 * The whole list after the rows of a view (a filter, a folder) were put in a
 * new order: they keep the positions they held, in their new order.
 */
export function intoPositions<T>(whole: readonly T[], keyOf: (row: T) => string, reordered: readonly T[]): T[] {
  const keys = new Set(reordered.map(keyOf));
  let next = 0;
  return whole.map((row) => (keys.has(keyOf(row)) ? reordered[next++] : row));
}

/** Swaps the row with its neighbour in the view (-1 before, 1 after), in the whole list. */
export function swapWithNeighbour<T>(whole: readonly T[], view: readonly T[], keyOf: (row: T) => string, key: string, step: -1 | 1): T[] {
  const at = view.findIndex((row) => keyOf(row) === key);
  const other = view[at + step];
  if (at < 0 || other === undefined) return [...whole];
  const a = whole.findIndex((row) => keyOf(row) === key);
  const b = whole.findIndex((row) => keyOf(row) === keyOf(other));
  const out = [...whole];
  [out[a], out[b]] = [out[b], out[a]];
  return out;
}

/** Moves the row to the front of the whole list. */
export function toFront<T>(whole: readonly T[], keyOf: (row: T) => string, key: string): T[] {
  const row = whole.find((r) => keyOf(r) === key);
  return row === undefined ? [...whole] : [row, ...whole.filter((r) => keyOf(r) !== key)];
}

/** "Failed to save …", a blank line, then the error's name and message (or its text). */
export function saveFailureText(lead: string, error: unknown): string {
  const detail = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
  return `${lead}\n\n${detail}`;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const SAVE_SETTLE_MS = 300;

export interface ManagerSave {
  /** The log prefix, e.g. "[ChannelManager]". */
  component: string;
  write(): Promise<void>;
  /** Shows the blocking alert of a failed write; the dialog and its working copy stay. */
  onFailure(error: unknown): void;
  /** Clears the pending state once the write landed. */
  onSaved(): void;
  onChange?: () => unknown;
  onClose(): void;
}

/** A manager's save: the write, then a short settle, the owner's refresh (its failure only logged) and closing. */
export async function saveThenClose(save: ManagerSave): Promise<void> {
  try {
    await save.write();
  } catch (error) {
    console.error(`${save.component} Failed to save:`, error);
    save.onFailure(error);
    return;
  }
  save.onSaved();
  await wait(SAVE_SETTLE_MS);
  try {
    await save.onChange?.();
  } catch (error) {
    console.error(`${save.component} Post-save refresh failed (changes were saved):`, error);
  }
  save.onClose();
}

/** A name being edited: Enter or leaving the field commits, Escape cancels. */
export function RenameField({ initial, label, onCommit, onCancel }: { initial: string; label: string; onCommit(text: string): void; onCancel(): void }) {
  const [text, setText] = useState(initial);
  const [done, setDone] = useState(false);
  const finish = (commit: boolean) => {
    if (done) return;
    setDone(true);
    if (commit) onCommit(text);
    else onCancel();
  };
  return (
    <input
      className="manager-rename"
      // The field opens on the user's own double-click or pencil press.
      // eslint-disable-next-line jsx-a11y/no-autofocus
      autoFocus
      value={text}
      aria-label={label}
      title={label}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish(false);
        }
      }}
    />
  );
}

export interface ManagerDialogProps {
  title: string;
  className: string;
  /** While there are unsaved edits a press outside does nothing; Escape and Cancel ask first. */
  dirty: boolean;
  saving: boolean;
  /** A name being edited keeps Escape for itself. */
  editing: boolean;
  onRequestClose(): void;
  onSave(): void;
  children: ReactNode;
}

/** The frame both managers share: the dialog over a dimmed page, and Cancel and "Save Changes" at the foot. */
export function ManagerDialog({ title, className, dirty, saving, editing, onRequestClose, onSave, children }: ManagerDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog
      title={title}
      onClose={onRequestClose}
      className={`manager-dialog ${className}`}
      backdrop
      closeOnOutsidePress={!dirty}
      onEscapeKeyDown={(event) => {
        if (editing) event.preventDefault();
      }}
    >
      {children}
      <footer className="manager-footer">
        <button type="button" className="collections-button" onClick={onRequestClose}>{t('common:cancel')}</button>
        <button type="button" className="collections-button primary" disabled={!dirty || saving} onClick={onSave}>
          {saving ? t('common:saving') : t('common:saveChanges')}
        </button>
      </footer>
    </Dialog>
  );
}
