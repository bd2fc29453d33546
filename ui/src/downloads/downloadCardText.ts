// What a download's card says, read from its record: the badge, the title's
// show and episode lines, and the post-processing line.
import i18next from 'i18next';
import type { DownloadRecord } from './downloadsStore';

const EPISODE_TITLE = /^(.+?) - (S\d+E\d+)(?: - (.+))?$/i;
const COUNTED = /(\d+)\s*(?:subtitles?|streams?)/i;

/** The badge of a record; none for a completed one. */
export function downloadBadge(record: DownloadRecord): string | null {
  switch (record.status) {
    case 'downloading':
      if (!record.statusText) return i18next.t('dvr:badgeDownloading');
      return /subtitle/i.test(record.statusText)
        ? i18next.t('dvr:badgeExtractingSubtitles')
        : i18next.t('dvr:badgePostProcessing');
    case 'queued':
      return i18next.t('dvr:badgeQueued');
    case 'paused':
      return i18next.t('dvr:badgePaused');
    case 'failed':
      return i18next.t('dvr:badgeFailed');
    case 'canceled':
      return i18next.t('dvr:badgeCanceled');
    default:
      return null;
  }
}

/** "Show - S01E02 - Title" as the show and "S01E02 · Title"; any other title as it is. */
export function splitEpisodeTitle(title: string): { name: string; episode?: string } {
  const match = EPISODE_TITLE.exec(title);
  if (match === null) return { name: title };
  return { name: match[1], episode: match[3] ? `${match[2]} · ${match[3]}` : match[2] };
}

/** The second line while the desktop post-processes a finished video. */
export function extractingLine(statusText: string): string {
  const match = COUNTED.exec(statusText);
  if (match === null) return i18next.t('dvr:extractingSubtitles');
  return i18next.t('dvr:extractingCount', { count: Number(match[1]) });
}

/** The watched share of a played download in whole percent, when it has both figures. */
export function watchedPercent(record: DownloadRecord): number | null {
  if (record.status !== 'completed' || !record.watchProgressSeconds || !record.durationSecs) return null;
  return Math.min(100, Math.round((record.watchProgressSeconds / record.durationSecs) * 100));
}

export const clampPercent = (value: number) => Math.min(100, Math.max(0, value || 0));
