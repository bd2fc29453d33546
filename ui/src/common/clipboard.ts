// Text to the system clipboard. The web view grants the asynchronous
// clipboard to a press of the user; where it is missing or refused (an older
// engine, a page that lost the focus) the selection of a hidden field is
// copied instead. What is copied is never logged: a stream link carries the
// account's credentials.

/** Puts `text` on the clipboard; rejects when neither way was allowed. */
export async function copyText(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText !== undefined) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // Refused: the older way below may still be allowed.
  }
  if (!copyThroughSelection(text)) throw new Error('The clipboard is not available');
}

function copyThroughSelection(text: string): boolean {
  if (typeof document === 'undefined' || typeof document.execCommand !== 'function') return false;
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  const focused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  document.body.appendChild(field);
  field.select();
  try {
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    field.remove();
    focused?.focus({ preventScroll: true });
  }
}
