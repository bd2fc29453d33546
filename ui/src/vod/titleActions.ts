// The download and copy-link actions of the movie and series pages. A stored
// link may be a portal's, which plays only once asked of the portal, so each
// action resolves it as playing does. The resolved link carries the account's
// credentials: it goes to the clipboard or the desktop's download only, and a
// log line names it only redacted.
import { useEffect, useRef, useState } from 'react';
import { openDialog } from '../bridge/dialog';
import { copyText } from '../common/clipboard';
import { logWarn } from '../common/logger';
import { errorMessage } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useDownloadsStore } from '../downloads';
import { resolvePlayUrl } from '../sources';
import { episodeDownloadTarget, seriesDownloadBase } from './downloadNames';
import type { EpisodeRow } from '../data/watchHistory';

export const COPIED_SHOWN_MS = 2000;

/** The name of an episode's download: "<series> - S<season>E<episode>". */
export function episodeDownloadTitle(seriesTitle: string, season: number, episode: number): string {
  return `${seriesTitle} - S${season}E${episode}`;
}

/** One title to download: its stored link and what the downloads list shows of it. */
export interface DownloadItem {
  title: string;
  url: string;
  sourceId?: string;
  poster?: string;
  durationSecs?: number;
  category: 'Movies' | 'Series';
  /** A target the caller chose (a season's folder); else the downloads list chooses. */
  savePath?: string;
}

/** Resolves the link and hands the title to the downloads list, which follows it in its tab. */
export async function downloadTitle(item: DownloadItem, resolvedUrl?: string, userAgent?: string): Promise<void> {
  const resolved = resolvedUrl === undefined ? await resolvePlayUrl(item.sourceId, item.url) : { url: resolvedUrl, userAgent };
  await useDownloadsStore.getState().startDownload({
    title: item.title,
    url: resolved.url,
    userAgent: resolved.userAgent,
    durationSecs: item.durationSecs,
    savePath: item.savePath,
    poster: item.poster,
    sourceId: item.sourceId,
    directUrl: item.url,
    category: item.category,
    // A season is many downloads: the portal's subtitle question would be asked once per episode.
    ...(item.savePath !== undefined ? { extractSubtitles: true } : {}),
  });
}

/** Resolves the link and puts it on the clipboard. */
export async function copyStreamUrl(sourceId: string | undefined, url: string): Promise<void> {
  const resolved = await resolvePlayUrl(sourceId, url);
  await copyText(resolved.url);
}

/** Logs a failed action without the link it was about. */
export function logActionFailure(action: string, error: unknown): void {
  logWarn(`[VOD] ${action} failed:`, errorMessage(error));
}

/**
 * The state of an action button: whether it runs now, and whether its done
 * mark shows (for 2 s after it succeeded). A failure is handed to `onError`.
 */
export function useActionState(): {
  busy: boolean;
  done: boolean;
  run(work: () => Promise<void>, onError: (error: unknown) => void, markDone?: boolean): void;
} {
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const run = (work: () => Promise<void>, onError: (error: unknown) => void, markDone = false) => {
    if (busy) return;
    setBusy(true);
    work()
      .then(() => {
        if (!markDone) return;
        setDone(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setDone(false), COPIED_SHOWN_MS);
      })
      .catch(onError)
      .finally(() => setBusy(false));
  };
  return { busy, done, run };
}

export type SeasonDownloadMode = 'single_season' | 'all_seasons';

/**
 * The folder a season download starts from: the downloads folder (with its
 * "Series" subfolder unless turned off), else the folder the user picks;
 * null when the user closed the picker.
 */
export async function seasonDownloadBase(pickerTitle: string): Promise<string | null> {
  const settings = useSettingsStore.getState();
  const folder = String(settings.downloadsPath ?? '').trim();
  if (folder !== '') return seriesDownloadBase(folder, settings.separateDownloadFolders !== false);
  const picked = await openDialog({ directory: true, title: pickerTitle });
  return typeof picked === 'string' && picked !== '' ? picked : null;
}

export interface SeasonDownload {
  base: string;
  seriesTitle: string;
  sourceId?: string;
  poster?: string;
  organise: boolean;
  episodes: readonly EpisodeRow[];
}

/**
 * Queues every episode with a link: resolved, named "<title> - S<s>E<e>" and
 * placed in the chosen folder (with the show's and the season's folders when
 * organising). An episode that fails is skipped; answers how many were queued.
 */
export async function queueSeasonDownloads(plan: SeasonDownload): Promise<number> {
  let queued = 0;
  for (const episode of plan.episodes) {
    const url = typeof episode.direct_url === 'string' ? episode.direct_url : '';
    if (url === '') continue;
    const season = Number(episode.season_num) || 0;
    const number = Number(episode.episode_num) || 0;
    try {
      const resolved = await resolvePlayUrl(plan.sourceId, url);
      const item: DownloadItem = {
        title: episodeDownloadTitle(plan.seriesTitle, season, number),
        url,
        sourceId: plan.sourceId,
        poster: plan.poster,
        category: 'Series',
        savePath: episodeDownloadTarget(plan.base, plan.seriesTitle, season, number, resolved.url, plan.organise),
      };
      await downloadTitle(item, resolved.url, resolved.userAgent);
      queued += 1;
    } catch (error) {
      logActionFailure(`Episode S${season}E${number} download`, error);
    }
  }
  return queued;
}
