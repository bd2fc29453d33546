// Where season downloads land. Folder and file names come from provider
// titles, so each becomes one plain name: no separators, no "." or "..", no
// control characters, never empty.

const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;

/** One path segment made from a provider title. */
export function safeName(title: string, maxLength = 200): string {
  let name = title.replace(UNSAFE, '_').trim();
  // A name of dots only would climb or stay put; a leading dot would hide it.
  name = name.replace(/^\.+/, (dots) => '_'.repeat(dots.length));
  name = Array.from(name).slice(0, maxLength).join('').trim();
  return name === '' ? '_' : name;
}

/** The separator a path already uses ("/" when it shows none). */
export function separatorOf(path: string): string {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/';
}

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
