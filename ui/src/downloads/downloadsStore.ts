// The user's downloads: kept in page storage, run one at a time through the
// desktop, and followed through its `download:event`. The desktop writes the
// files; this list only remembers what was asked and how far each got.
import i18next from 'i18next';
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { invoke, listen } from '../bridge';
import { addToast } from '../common/toastStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { localizeNativeError } from '../i18n';
import { resolvePlayUrl } from '../sources';
import { chooseSavePath } from './savePath';

export const DOWNLOADS_STORAGE_KEY = 'zelmo-media-downloads';

export type DownloadStatus = 'queued' | 'downloading' | 'paused' | 'completed' | 'failed' | 'canceled';

export interface DownloadRecord {
  id: string;
  title: string;
  url: string;
  savePath: string;
  status: DownloadStatus;
  progress: number;
  bytesWritten: number;
  totalBytes: number | null;
  speedBytes: number;
  error?: string;
  statusText?: string;
  addedAt: number;
  userAgent?: string;
  durationSecs?: number;
  poster?: string;
  sourceId?: string;
  directUrl?: string;
  extractSubtitles: boolean;
  watchProgressSeconds?: number;
}

/** What a page asks to download. */
export interface DownloadRequest {
  title: string;
  url: string;
  userAgent?: string;
  durationSecs?: number;
  /** A path the caller already chose; else one is made from the settings or asked in the save dialog. */
  savePath?: string;
  poster?: string;
  sourceId?: string;
  directUrl?: string;
  /** Unset for a portal link: the user is asked first. */
  extractSubtitles?: boolean;
  /** "Series" or a movie category; without it the title tells. */
  category?: string;
}

/** One `download:event` payload. */
export interface DownloadProgress {
  id: string;
  title?: string;
  status: DownloadStatus;
  progress: number;
  bytes_written: number;
  total_bytes: number | null;
  speed_bytes: number;
  file_path?: string;
  error?: string | null;
  status_text?: string | null;
}

export interface DownloadsState {
  downloads: DownloadRecord[];
  pendingStalkerDownload: Omit<DownloadRequest, 'extractSubtitles'> | null;
  startDownload(request: DownloadRequest): Promise<void>;
  confirmStalkerDownload(extractSubtitles: boolean): Promise<void>;
  cancelStalkerDownload(): void;
  pauseDownload(id: string): Promise<void>;
  resumeDownload(id: string): void;
  cancelDownload(id: string): Promise<void>;
  removeDownload(id: string): void;
  clearCompleted(): void;
  processQueue(): Promise<void>;
  updateDownloadProgress(payload: DownloadProgress): void;
  saveDownloadProgress(path: string, seconds: number, duration: number): void;
}

const FINAL: readonly DownloadStatus[] = ['completed', 'failed', 'canceled', 'paused'];
const QUEUE_RETRY_MS = 100;
const RESUME_DELAY_MS = 50;

const newId = () => `dl_${Date.now()}_${Math.random().toString(36).slice(2, 9).padEnd(7, '0')}`;

function isPortalLink(request: DownloadRequest): boolean {
  return (
    request.directUrl?.startsWith('stalker') === true ||
    request.url.startsWith('stalker_') ||
    request.url.includes('stalker')
  );
}

function errorText(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  return localizeNativeError(text) || text;
}

/**
 * A saved path as compared with a played one: forward slashes, no file
 * scheme, lower case. "file:///data/x" is "/data/x" (the third slash is the
 * root), "file:///C:/x" is "C:/x".
 */
function normalizedPath(path: string): string {
  return path
    .replace(/\\/g, '/')
    .replace(/^file:\/\//i, '')
    .replace(/^\/([a-z]:\/)/i, '$1')
    .toLowerCase();
}

function mediaRequest(record: DownloadRecord, resume: boolean) {
  return {
    request: {
      id: record.id,
      title: record.title,
      url: record.url,
      save_path: record.savePath,
      user_agent: record.userAgent ?? null,
      duration_secs: record.durationSecs ?? null,
      resume,
      extract_subtitles: record.extractSubtitles,
    },
  };
}

/** What the list holds at start: a download that ran when the program ended did not finish. */
export function afterRestart(downloads: DownloadRecord[]): DownloadRecord[] {
  return downloads.map((record) => {
    if (record.status !== 'downloading') return record;
    const { statusText, ...rest } = record;
    const error = statusText
      ? `${i18next.t('common:interruptedPrefix')}${statusText}`
      : i18next.t('common:interruptedRestart');
    return { ...rest, status: 'failed', error };
  });
}

export const useDownloadsStore = create<DownloadsState>()(
  persist(
    (set, get) => {
      const patch = (id: string, change: Partial<DownloadRecord>) =>
        set((state) => ({ downloads: state.downloads.map((d) => (d.id === id ? { ...d, ...change } : d)) }));
      const find = (id: string) => get().downloads.find((d) => d.id === id);
      // The desktop may give the file another name (one already taken): its answer is the file.
      const started = (id: string, answer: unknown) => {
        if (typeof answer === 'string' && answer !== '') patch(id, { savePath: answer });
      };
      const settle = (id: string, status: DownloadStatus) => {
        patch(id, { status, speedBytes: 0 });
        void get().processQueue();
      };

      return {
        downloads: [],
        pendingStalkerDownload: null,

        async startDownload(request) {
          if (request.extractSubtitles === undefined && isPortalLink(request)) {
            const { extractSubtitles: _unset, ...pending } = request;
            set({ pendingStalkerDownload: pending });
            return;
          }
          // Every change is written to storage: the stored list comes first,
          // so a download started early adds to it instead of replacing it.
          await loadDownloads();
          let record: DownloadRecord | undefined;
          try {
            const settings = useSettingsStore.getState();
            const savePath =
              request.savePath ??
              (await chooseSavePath(
                {
                  downloadsPath: settings.downloadsPath ?? '',
                  separateDownloadFolders: settings.separateDownloadFolders !== false,
                },
                request.title,
                request.url,
                request.category,
              ));
            if (savePath === null || savePath === '') return;
            const busy = get().downloads.some((d) => d.status === 'downloading');
            record = {
              id: newId(),
              title: request.title,
              url: request.url,
              savePath,
              status: busy ? 'queued' : 'downloading',
              progress: 0,
              bytesWritten: 0,
              totalBytes: null,
              speedBytes: 0,
              addedAt: Date.now(),
              userAgent: request.userAgent,
              durationSecs: request.durationSecs,
              poster: request.poster,
              sourceId: request.sourceId,
              directUrl: request.directUrl,
              extractSubtitles: request.extractSubtitles ?? true,
            };
            set((state) => ({ downloads: [record!, ...state.downloads] }));
            if (busy) return;
            started(record.id, await invoke('download_media', mediaRequest(record, false)));
          } catch (error) {
            const text = errorText(error);
            addToast(`${i18next.t('common:failedToStartDownload')}: ${text}`, 'error');
            // Nothing runs for a record the desktop refused: it ends failed,
            // and the queue moves on instead of waiting for it forever.
            if (record !== undefined && find(record.id)?.status === 'downloading') {
              patch(record.id, { status: 'failed', error: text });
              void get().processQueue();
            }
          }
        },

        async confirmStalkerDownload(extractSubtitles) {
          const pending = get().pendingStalkerDownload;
          set({ pendingStalkerDownload: null });
          if (pending !== null) await get().startDownload({ ...pending, extractSubtitles });
        },

        cancelStalkerDownload() {
          set({ pendingStalkerDownload: null });
        },

        async pauseDownload(id) {
          const record = find(id);
          if (record?.status === 'queued') return settle(id, 'paused');
          if (record?.status !== 'downloading') return;
          try {
            await invoke('pause_download', { id });
          } catch {
            // The desktop no longer runs it ("Download not found or already finished"): it stands paused.
            settle(id, 'paused');
          }
        },

        resumeDownload(id) {
          if (find(id)?.status !== 'paused') return;
          patch(id, { status: 'queued', error: undefined });
          setTimeout(() => void get().processQueue(), RESUME_DELAY_MS);
        },

        async cancelDownload(id) {
          const record = find(id);
          if (record === undefined) return;
          if (record.status === 'queued') return settle(id, 'canceled');
          if (record.status === 'paused') {
            // A part left by an earlier run is not the desktop's to delete: refused, and ignored.
            await invoke('delete_download_file', { path: record.savePath }).catch(() => undefined);
            return settle(id, 'canceled');
          }
          if (record.status !== 'downloading') return;
          try {
            await invoke('cancel_download', { id });
          } catch {
            settle(id, 'canceled');
          }
        },

        removeDownload(id) {
          set((state) => ({ downloads: state.downloads.filter((d) => d.id !== id) }));
        },

        clearCompleted() {
          set((state) => ({
            downloads: state.downloads.filter((d) => d.status === 'downloading' || d.status === 'queued'),
          }));
        },

        async processQueue() {
          const { downloads } = get();
          if (downloads.some((d) => d.status === 'downloading')) return;
          // The list is newest first: the oldest queued download is the last one.
          const next = [...downloads].reverse().find((d) => d.status === 'queued');
          if (next === undefined) return;
          // Marked at once, so that a second run of the queue meanwhile starts nothing else.
          patch(next.id, { status: 'downloading' });
          let { url, userAgent } = next;
          if (next.sourceId && next.directUrl) {
            try {
              const fresh = await resolvePlayUrl(next.sourceId, next.directUrl);
              url = fresh.url;
              userAgent = fresh.userAgent ?? userAgent;
            } catch {
              // A portal that does not answer now: the stored link is tried.
            }
          }
          patch(next.id, { url, userAgent });
          const record = find(next.id);
          if (record === undefined || record.status !== 'downloading') return;
          try {
            started(record.id, await invoke('download_media', mediaRequest(record, record.progress > 0)));
          } catch (error) {
            patch(record.id, { status: 'failed', error: errorText(error) });
            setTimeout(() => void get().processQueue(), QUEUE_RETRY_MS);
          }
        },

        updateDownloadProgress(payload) {
          if (find(payload.id) === undefined) return;
          patch(payload.id, {
            status: payload.status,
            progress: payload.progress,
            bytesWritten: payload.bytes_written,
            totalBytes: payload.total_bytes,
            speedBytes: payload.speed_bytes,
            error: payload.error || undefined,
            statusText: payload.status_text || undefined,
          });
          // A paused download lets the next queued one start too.
          if (FINAL.includes(payload.status)) void get().processQueue();
        },

        saveDownloadProgress(path, seconds, duration) {
          const wanted = normalizedPath(path);
          const record = get().downloads.find((d) => normalizedPath(d.savePath) === wanted);
          if (record === undefined) return;
          patch(record.id, { watchProgressSeconds: seconds, ...(duration > 0 ? { durationSecs: duration } : {}) });
        },
      };
    },
    {
      name: DOWNLOADS_STORAGE_KEY,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ downloads: state.downloads }),
      // Loaded by `loadDownloads`, once the texts of the fix-up can be translated.
      skipHydration: true,
      merge: (stored, current) => {
        const downloads = (stored as { downloads?: unknown } | undefined)?.downloads;
        return { ...current, downloads: Array.isArray(downloads) ? afterRestart(downloads as DownloadRecord[]) : [] };
      },
    },
  ),
);

let loading: Promise<void> | undefined;
let stopListening: (() => void) | undefined;

/**
 * Reads the stored list and follows the desktop's progress events from now on
 * (once; later calls wait for the first). Downloads still queued from the
 * last run are not started here: they wait until the user acts on one or
 * another download ends.
 */
export function loadDownloads(): Promise<void> {
  loading ??= (async () => {
    await useDownloadsStore.persist.rehydrate();
    try {
      stopListening = await listen<DownloadProgress>('download:event', (event) =>
        useDownloadsStore.getState().updateDownloadProgress(event.payload),
      );
    } catch {
      // Without the desktop nothing is heard.
    }
  })();
  return loading;
}

/** For tests: forgets the loaded list and the listener. */
export function resetDownloadsForTests(): void {
  stopListening?.();
  stopListening = undefined;
  loading = undefined;
  useDownloadsStore.setState({ downloads: [], pendingStalkerDownload: null });
}
