// Whether a source may be saved with its addresses: the desktop resolves each
// host and judges the addresses it reaches with the same rules its downloads
// follow, so a name that points into the local network is caught as surely as
// an address typed as digits.
import { invoke } from '../../bridge';
import type { Source } from '../../common/settings/source';
import { isLocalPlaylistPath } from './sourceForm';

/** The desktop's answer for one address. */
export interface AddressVerdict {
  allowed: boolean;
  /** "local_network" when only `allowLanSources` would let it through, "refused" when nothing would. */
  reason?: 'local_network' | 'refused';
  message?: string;
}

export type SaveRefusal = { key: string } | { text: string };

/** The first refusal among the source's addresses, or null when it may be saved. */
export async function checkSourceAddress(
  source: Source,
  ask: (url: string) => Promise<AddressVerdict> = (url) => invoke<AddressVerdict>('check_source_address', { url }),
): Promise<SaveRefusal | null> {
  // A playlist file the user picked has no host to judge; the desktop reads it only from the picked path.
  const playlist = source.type === 'm3u' && typeof source.url === 'string' && isLocalPlaylistPath(source.url.trim()) ? undefined : source.url;
  const urls = [playlist, source.epg_url, ...(source.backup_urls ?? []), ...(source.additional_epg_urls ?? []), source.xtream_catchup?.url].filter(
    (url): url is string => typeof url === 'string' && url.trim() !== '',
  );
  for (const url of urls) {
    let verdict: AddressVerdict;
    try {
      verdict = await ask(url.trim());
    } catch {
      return { key: 'settings:sources.errSaveSource' };
    }
    if (verdict.allowed) continue;
    if (verdict.reason === 'local_network') return { key: 'settings:sources.errLanSources' };
    return verdict.message ? { text: verdict.message } : { key: 'settings:sources.errSaveSource' };
  }
  return null;
}
