// The download's share in whole percent, from the updater's events. Without
// a total the bar stays at 0 until the download is finished.
import type { DownloadEvent } from './updaterClient';

export interface DownloadProgress {
  total: number | null;
  received: number;
  percent: number;
}

export const NO_PROGRESS: DownloadProgress = { total: null, received: 0, percent: 0 };

export function progressAfter(state: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'Started':
      return { ...state, total: typeof event.data.contentLength === 'number' ? event.data.contentLength : null };
    case 'Progress': {
      const received = state.received + event.data.chunkLength;
      const percent = state.total ? Math.min(100, Math.round((received / state.total) * 100)) : state.percent;
      return { ...state, received, percent };
    }
    case 'Finished':
      return { ...state, percent: 100 };
  }
}
