// Where season downloads land. Folder and file names come from provider
// titles, so each becomes one plain name (`safeName`).
import { safeName, separatorOf } from '../common/fileNames';

export { safeName, separatorOf };

/** The download base, with a "Series" subfolder unless turned off or already there. */
export function seriesDownloadBase(downloadsPath: string, separateFolders: boolean | undefined): string {
  const sep = separatorOf(downloadsPath);
  const trimmed = downloadsPath.replace(/[\\/]+$/, '');
  const last = trimmed.split(/[\\/]/).pop() ?? '';
  if (separateFolders === false || last.toLowerCase() === 'series') return trimmed;
  return `${trimmed}${sep}Series`;
}

/** The target file of one episode of a season download. */
export function episodeDownloadTarget(
  base: string,
  seriesTitle: string,
  season: number,
  episode: number,
  resolvedUrl: string,
  organise: boolean,
): string {
  const sep = separatorOf(base);
  const folder = organise ? [base, safeName(seriesTitle), `Season ${season}`].join(sep) : base;
  const extension = resolvedUrl.includes('.m3u8') ? '.ts' : '.mp4';
  return `${folder}${sep}${safeName(`${seriesTitle} - S${season}E${episode}`, 50)}${extension}`;
}
