// Export: the M3U writer is its own script, fetched the first time the user
// exports; nothing may import ./playlist-export statically, or it would be
// folded into the main script. The text goes to the desktop's save dialog.
import { safeName } from '../../common/fileNames';
import { localizeNativeError } from '../../i18n';
import type { Source } from '../../common/settings/source';

export type PlaylistExportChunk = typeof import('./playlist-export');

let loading: Promise<PlaylistExportChunk> | null = null;

export function loadPlaylistExport(): Promise<PlaylistExportChunk> {
  loading ??= import('./playlist-export').catch((error: unknown) => {
    // A failed load is tried again on the next export.
    loading = null;
    throw error;
  });
  return loading;
}

/** What an export came to, as the screens report it. */
export type ExportOutcome = { kind: 'saved' } | { kind: 'canceled' } | { kind: 'failed'; error: string };

const errorText = (error: unknown) => localizeNativeError(error instanceof Error ? error.message : String(error));

/** Writes the owner's M3U text and offers it to the save dialog under the owner's name. */
export async function exportPlaylistFile(ownerId: string, ownerName: string, sources?: readonly Source[]): Promise<ExportOutcome> {
  try {
    const { generateM3uForPlaylist } = await loadPlaylistExport();
    const text = await generateM3uForPlaylist(ownerId, sources);
    const storage = window.storage;
    if (storage === undefined) return { kind: 'failed', error: 'no storage' };
    // The proposed name is the owner's, made a plain file name (a provider may put "/" in it).
    const answer = await storage.saveM3UFile(text, safeName(ownerName));
    return 'canceled' in answer ? { kind: 'canceled' } : { kind: 'saved' };
  } catch (error) {
    return { kind: 'failed', error: errorText(error) };
  }
}
