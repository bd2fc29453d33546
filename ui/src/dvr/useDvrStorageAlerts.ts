// A recording the desktop ended because its folder could not take it (the
// disk full, the folder gone or not writable) is news the user needs at
// once, wherever the page is: the recorder's "failed" event then carries one
// of these texts, and a toast says it. Other failures stay on the DVR
// screen's row.
import { useEffect } from 'react';
import i18next from 'i18next';
import { listenAll } from '../bridge';
import { addToast } from '../common/toastStore';

// Joined so that it is not read as a translation key.
const DVR_EVENT = ['dvr', 'event'].join(':');

/** The desktop's words for a folder that cannot take a recording. */
export const STORAGE_FAULTS: ReadonlySet<string> = new Set([
  'The disk is full',
  'The recording folder is gone',
  'The recording folder cannot be written',
]);

interface DvrEventPayload {
  event_type?: unknown;
  program_title?: unknown;
  message?: unknown;
}

/** Toasts a storage fault of one recorder event; answers whether it did. */
export function alertStorageFault(payload: DvrEventPayload | null | undefined): boolean {
  const message = payload?.message;
  if (payload?.event_type !== 'failed' || typeof message !== 'string' || !STORAGE_FAULTS.has(message)) return false;
  const title = typeof payload.program_title === 'string' ? payload.program_title : '';
  const detail = title === '' ? message : `${message} (${title})`;
  addToast(i18next.t('player:quickRecordOutcome', { title: i18next.t('player:recordingFailed'), detail }), 'error');
  return true;
}

/** Listens for as long as the shell is mounted. */
export function useDvrStorageAlerts(): void {
  useEffect(() => {
    const listening = listenAll([[DVR_EVENT, (payload) => void alertStorageFault(payload as DvrEventPayload)]]);
    return () => listening.stop();
  }, []);
}
