// Sources that come in several at a time or from a file: the bulk list of
// portals (each address followed by its MAC addresses) and a playlist file
// the user picks for an M3U source. Nothing is added until all of it reads.
import { invoke } from '../../bridge';
import { openDialog } from '../../bridge/dialog';
import type { Source } from '../../common/settings/source';
import { EMPTY_FORM, isWebAddress, MAC_PATTERN, sourceOf } from './sourceForm';

export interface BulkPortal {
  url: string;
  /** The first is the primary MAC, the rest its backups; never empty. */
  macs: string[];
}

/**
 * The portals of a pasted list: each web address starts a portal, each MAC
 * address under it is one of its MACs; a portal without a MAC and lines that
 * are neither are left out.
 */
export function parseBulkPortals(text: string): BulkPortal[] {
  const portals: BulkPortal[] = [];
  let current: BulkPortal | null = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (isWebAddress(line)) {
      current = { url: line, macs: [] };
      portals.push(current);
    } else if (current !== null && MAC_PATTERN.test(line)) {
      const mac = line.toUpperCase();
      if (!current.macs.includes(mac)) current.macs.push(mac);
    }
  }
  return portals.filter((portal) => portal.macs.length > 0);
}

/** The portals as new sources after `count` others, named by their host. */
export function bulkPortalSources(portals: readonly BulkPortal[], count: number, makeId?: () => string): Source[] {
  return portals.map((portal, index) =>
    sourceOf(
      { ...EMPTY_FORM, type: 'stalker', name: new URL(portal.url).host, url: portal.url, mac: portal.macs[0], backupMacs: portal.macs.slice(1) },
      null,
      count + index,
      makeId,
    ),
  );
}

export const NOT_A_PLAYLIST = 'The playlist file is not an M3U playlist';

/**
 * The guide address a playlist's header names (`url-tvg` or `x-tvg-url`,
 * the first of a list), or null; fails with NOT_A_PLAYLIST for a text that
 * is not an M3U playlist (no #EXTM3U header and no #EXTINF entry).
 */
export function readPlaylistHeader(text: string): { epgUrl: string | null } {
  const body = text.replace(/^\uFEFF/, '').trimStart();
  const header = body.startsWith('#EXTM3U') ? body.slice(0, body.search(/\r?\n|$/)) : null;
  if (header === null && !/^#EXTINF:/m.test(body)) throw new Error(NOT_A_PLAYLIST);
  const named = header === null ? null : /(?:url-tvg|x-tvg-url)\s*=\s*"([^"]*)"/i.exec(header);
  const first = named?.[1].split(',')[0].trim() ?? '';
  return { epgUrl: isWebAddress(first) ? first : null };
}

export interface PickedPlaylist {
  path: string;
  /** The file's name without its extension, to name the source. */
  name: string;
  epgUrl: string | null;
}

/**
 * Asks the user for a playlist file through the desktop's file dialog and
 * reads it; null when the dialog was closed. Fails with a text that says why
 * for a file that cannot be read or is not a playlist.
 */
export async function pickPlaylistFile(title: string): Promise<PickedPlaylist | null> {
  const picked = await openDialog({ title, multiple: false, filters: [{ name: 'M3U Playlist', extensions: ['m3u', 'm3u8'] }] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (typeof path !== 'string' || path === '') return null;
  const text = await invoke<string>('read_local_playlist_file', { path });
  const { epgUrl } = readPlaylistHeader(text);
  const file = path.split('/').pop() ?? path;
  return { path, name: file.replace(/\.m3u8?$/i, ''), epgUrl };
}
