// The desktop's updater, as the update dialog uses it: a check answers an
// offer or none; the download reports its progress on an event of its own.
import { invoke, listen } from '../../bridge';

export interface UpdateOffer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface InstallAnswer {
  installed: boolean;
  savedTo?: string;
  message?: string;
}

export const updaterClient = {
  check: () => invoke<UpdateOffer | null>('plugin:updater|check', {}),
  async download(offer: UpdateOffer, onEvent: (event: DownloadEvent) => void): Promise<void> {
    const channel = `updater:download:${offer.rid}-${Math.random().toString(36).slice(2)}`;
    const stop = await listen<DownloadEvent>(channel, (event) => onEvent(event.payload));
    try {
      await invoke<null>('plugin:updater|download', { rid: offer.rid, onEvent: channel });
    } finally {
      stop();
    }
  },
  install: (offer: UpdateOffer) => invoke<InstallAnswer>('plugin:updater|install', { rid: offer.rid }),
  appVersion: () => invoke<unknown>('plugin:app|version', {}),
  relaunch: () => invoke<null>('plugin:process|restart', {}),
};

/** Runs a check; an offer opens the dialog. No offer or a failure shows nothing. */
export async function checkForUpdateInBackground(open: () => void, check = updaterClient.check): Promise<void> {
  try {
    if (await check()) open();
  } catch (error) {
    console.info('[updates] background check failed:', error);
  }
}
