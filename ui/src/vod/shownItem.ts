// What a card or a detail page shows of a library row: the row with the
// user's corrections, and the posters to try in order (a poster the user
// chose, else the rated poster of a matched title, then the provider's).
import type { VodItem } from './browse';
import { applyVodOverride, useVodOverride, type OverrideMediaType, type VodMetadataOverride } from './metadataOverrides';
import { rpdbBackdropUrl, rpdbPosterUrl, useRatingPosterSettings } from './ratingPosters';

export interface ShownVodItem {
  item: VodItem;
  posters: string[];
}

function providerPoster(item: VodItem, type: OverrideMediaType): string | undefined {
  const poster = type === 'movie' ? (item.stream_icon ?? item.cover) : (item.cover ?? item.stream_icon);
  return typeof poster === 'string' && poster.trim() !== '' ? poster : undefined;
}

export function shownVodItem(
  row: VodItem,
  type: OverrideMediaType,
  override: VodMetadataOverride | undefined,
  ratingKey: string | undefined,
): ShownVodItem {
  const item = applyVodOverride(row, override);
  const posters: string[] = [];
  const own = override?.poster ? providerPoster(item, type) : undefined;
  const id = Number(item.tmdb_id);
  if (own !== undefined) posters.push(own);
  else if (ratingKey !== undefined && Number.isInteger(id) && id > 0) posters.push(rpdbPosterUrl(ratingKey, id, type));
  const provided = providerPoster(item, type);
  if (provided !== undefined && !posters.includes(provided)) posters.push(provided);
  return { item, posters };
}

/** The shown form of a row, following the user's corrections and rating-poster key. */
export function useShownVodItem(row: VodItem, type: OverrideMediaType): ShownVodItem {
  const override = useVodOverride(row, type);
  const { key } = useRatingPosterSettings();
  return shownVodItem(row, type, override, key);
}

/**
 * The rated backdrop of a matched title when the user wants them and the key's
 * tier has them; drawn on the page only (the address carries the key).
 */
export function useRatedBackdrop(row: VodItem, type: OverrideMediaType): string | undefined {
  const { key, backdrops } = useRatingPosterSettings();
  const id = Number(row.tmdb_id);
  return key !== undefined && backdrops && Number.isInteger(id) && id > 0 ? rpdbBackdropUrl(key, id, type) : undefined;
}
