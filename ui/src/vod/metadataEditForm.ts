// The fields of the title-correction dialog: filled from the user's earlier
// correction or the provider's row, taken from a metadata search result, and
// turned into the correction to store.
import type { VodItem } from './browse';
import { tmdbImageUrl, type TmdbSearchResult } from './metadataService';
import type { OverrideFields, OverrideMediaType, VodMetadataOverride } from './metadataOverrides';

export interface MetadataEditForm {
  title: string;
  year: string;
  poster: string;
  plot: string;
  tmdbId: string;
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));

/** The form as the dialog opens: the correction's values, else the provider's. */
export function editFormOf(item: VodItem, type: OverrideMediaType, override: VodMetadataOverride | undefined): MetadataEditForm {
  const provided = {
    title: text(item.title || item.name),
    year: text(item.year).replace(/["']/g, ''),
    poster: text(type === 'movie' ? item.stream_icon : item.cover),
    plot: text(item.plot),
    tmdbId: Number(item.tmdb_id) > 0 ? String(item.tmdb_id) : '',
  };
  if (override === undefined) return provided;
  return {
    title: override.title ?? provided.title,
    year: override.year ?? provided.year,
    poster: override.poster ?? provided.poster,
    plot: override.plot ?? provided.plot,
    tmdbId: override.tmdb_id !== null ? String(override.tmdb_id) : provided.tmdbId,
  };
}

/** What "Use this" puts into the form from a search result. */
export function formOfResult(result: TmdbSearchResult & { overview?: string }, current: MetadataEditForm): MetadataEditForm {
  const date = String(result.release_date || result.first_air_date || '');
  const image = result.poster_path || result.backdrop_path;
  return {
    title: String(result.title || result.name || current.title),
    year: date.slice(0, 4),
    poster: (image ? tmdbImageUrl(image, 'original') : undefined) ?? current.poster,
    plot: typeof result.overview === 'string' ? result.overview : current.plot,
    tmdbId: String(result.id),
  };
}

/**
 * The correction a save stores: trimmed texts, empty as nothing, the id as a
 * number (0 as nothing). A field left as the provider has it is stored as
 * nothing too, so it keeps following the provider.
 */
export function fieldsOfForm(form: MetadataEditForm, provided: MetadataEditForm): OverrideFields {
  const own = (field: keyof MetadataEditForm) => {
    const value = form[field].trim();
    return value === '' || value === provided[field].trim() ? null : value;
  };
  const id = Number(own('tmdbId'));
  return {
    title: own('title'),
    year: own('year'),
    poster: own('poster'),
    plot: own('plot'),
    tmdb_id: Number.isInteger(id) && id > 0 ? id : null,
  };
}
