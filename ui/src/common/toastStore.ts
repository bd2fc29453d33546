// One way for every module to tell the user that something worked or failed.
// Errors in a row fold into the newest error toast instead of flooding the
// corner.
import { create } from 'zustand';

export type ToastType = 'success' | 'error';

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
  /** Messages folded into an error toast; unset for other toasts. */
  count?: number;
}

export const TOAST_DISPLAY_MS = 6000;
/** A grouped toast keeps its count but shows only its newest lines. */
export const TOAST_MAX_LINES = 20;

interface ToastState {
  toasts: Toast[];
  addToast(message: unknown, type: ToastType): void;
  removeToast(id: number): void;
}

const timers = new Map<number, ReturnType<typeof setTimeout>>();
let nextId = 1;

function foldMessage(existing: string, added: string): string {
  const lines = `${existing}\n${added}`.split('\n');
  return lines.length > TOAST_MAX_LINES ? lines.slice(-TOAST_MAX_LINES).join('\n') : lines.join('\n');
}

export const useToastStore = create<ToastState>()((set, get) => {
  const armTimer = (id: number) => {
    const previous = timers.get(id);
    if (previous !== undefined) clearTimeout(previous);
    timers.set(
      id,
      setTimeout(() => get().removeToast(id), TOAST_DISPLAY_MS),
    );
  };

  return {
    toasts: [],
    addToast(message, type) {
      const text = String(message);
      const { toasts } = get();
      if (type === 'error') {
        let index = toasts.length - 1;
        while (index >= 0 && toasts[index].type !== 'error') index -= 1;
        if (index >= 0) {
          const target = toasts[index];
          const folded: Toast = { ...target, message: foldMessage(target.message, text), count: (target.count ?? 1) + 1 };
          set({ toasts: toasts.map((toast, i) => (i === index ? folded : toast)) });
          armTimer(target.id);
          return;
        }
      }
      const id = nextId;
      nextId += 1;
      const toast: Toast = type === 'error' ? { id, message: text, type, count: 1 } : { id, message: text, type };
      set({ toasts: [...toasts, toast] });
      armTimer(id);
    },
    removeToast(id) {
      const timer = timers.get(id);
      if (timer !== undefined) clearTimeout(timer);
      timers.delete(id);
      const { toasts } = get();
      if (toasts.some((toast) => toast.id === id)) set({ toasts: toasts.filter((toast) => toast.id !== id) });
    },
  };
});

export function addToast(message: unknown, type: ToastType): void {
  useToastStore.getState().addToast(message, type);
}
