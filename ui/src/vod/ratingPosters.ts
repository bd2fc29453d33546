// Posters and backdrops with ratings drawn on them, from the rating-poster
// service. The key sits in the path of every address, so these addresses are
// handed to an image element only: never logged, never sent to another
// service, never stored.
import { endpointFor } from '../bridge/endpoints';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { desktopFetch, type ProviderFetch } from '../sources';

export const RATING_POSTER_SERVICE = 'rpdb';
const REAL_BASE = 'https://api.ratingposterdb.com';

const base = () => endpointFor(RATING_POSTER_SERVICE, REAL_BASE);

/** The subscription tier a key carries ("t2-..." is 2), or nothing. */
export function rpdbTier(key: string | null | undefined): number | undefined {
  const text = (key ?? '').trim();
  if (text.length < 3) return undefined;
  const found = /^[tT](\d)/.exec(text);
  return found === null ? undefined : Number(found[1]);
}

/** Backdrops come with tier 2 and up. */
export function rpdbBackdropsAllowed(key: string | null | undefined): boolean {
  return (rpdbTier(key) ?? 0) >= 2;
}

/** Asks the service whether it knows the key; a transport failure counts as not valid. */
export async function validateRpdbKey(key: string, fetch: ProviderFetch = desktopFetch): Promise<boolean> {
  try {
    const answer = await fetch(`${base()}/${encodeURIComponent(key.trim())}/isValid`, { Accept: 'application/json' });
    if (answer.status !== 200) return false;
    return (JSON.parse(answer.text) as { valid?: unknown }).valid === true;
  } catch {
    return false;
  }
}

type PosterKind = 'movie' | 'series';

function imageUrl(key: string, folder: string, id: number | string, kind: PosterKind): string {
  return `${base()}/${encodeURIComponent(key.trim())}/tmdb/${folder}/${kind}-${encodeURIComponent(String(id))}.jpg`;
}

/** The rated poster of a title. */
export function rpdbPosterUrl(key: string, id: number | string, kind: PosterKind): string {
  return imageUrl(key, 'poster-default', id, kind);
}

/** The rated backdrop of a title, which only tier 2 and up have. */
export function rpdbBackdropUrl(key: string, id: number | string, kind: PosterKind): string | undefined {
  return rpdbBackdropsAllowed(key) ? imageUrl(key, 'backdrop-default', id, kind) : undefined;
}

export interface RatingPosterSettings {
  /** The user's key, or nothing. */
  key: string | undefined;
  /** Rated backdrops are wanted and the key's tier has them. */
  backdrops: boolean;
}

/** The rating-poster settings as the screens read them, following changes. */
export function useRatingPosterSettings(): RatingPosterSettings {
  const stored = useSettingsStore((s) => s.posterDbApiKey);
  const wanted = useSettingsStore((s) => s.rpdbBackdropsEnabled);
  const key = typeof stored === 'string' && stored.trim() !== '' ? stored.trim() : undefined;
  return { key, backdrops: key !== undefined && wanted === true && rpdbBackdropsAllowed(key) };
}
