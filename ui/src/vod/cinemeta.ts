// The public catalogue rows of the home view: the installed Cinemeta addon's
// catalogues, fetched through the addon client and shaped like library rows
// so the same cards draw them. They are not playable: choosing one searches
// the library for its title. Without that addon the rows stay empty.
import { useEffect, useState } from 'react';
import { fetchAddonCatalog, type InstalledAddon } from '../addons';
import { readStoredText } from '../common/storage';
import type { VodItem, VodKind } from './browse';

const CINEMETA_ID = 'com.linvo.cinemeta';
// The installed addons as the addon view keeps them in page storage.
const ADDONS_KEY = 'stremio-addons';

/** The installed, enabled addons; anything unreadable counts as none. */
export function readInstalledAddons(): InstalledAddon[] {
  try {
    const parsed: unknown = JSON.parse(readStoredText(ADDONS_KEY) ?? 'null');
    const holder = (parsed as { state?: { addons?: unknown } } | null)?.state?.addons ?? parsed;
    if (!Array.isArray(holder)) return [];
    return holder.filter(
      (a): a is InstalledAddon =>
        a !== null && typeof a === 'object' && typeof a.baseUrl === 'string' && /^https?:\/\//i.test(a.baseUrl) && a.enabled !== false,
    );
  } catch {
    return [];
  }
}

/** The addon that serves the rows: Cinemeta by its id, else one whose address names it. */
export function findCinemetaAddon(addons: readonly InstalledAddon[]): InstalledAddon | undefined {
  return addons.find((a) => a.id === CINEMETA_ID || a.manifest?.id === CINEMETA_ID) ?? addons.find((a) => a.baseUrl.toLowerCase().includes('cinemeta'));
}

export interface CinemetaMeta {
  id?: string;
  name?: string;
  poster?: string;
  background?: string;
  logo?: string;
  description?: string;
  genres?: string[];
  year?: string | number;
  releaseInfo?: string;
  imdbRating?: string | number;
  runtime?: string;
}

const webAddress = (value: unknown) => (typeof value === 'string' && /^https?:\/\//i.test(value.trim()) ? value.trim() : '');

/** A catalogue title shaped like a library row of its kind. */
export function cinemetaRow(meta: CinemetaMeta, type: VodKind, backdrops = false): VodItem {
  const name = String(meta.name ?? '');
  const poster = webAddress(meta.poster);
  const background = webAddress(meta.background);
  const image = backdrops ? background || poster : poster;
  const rating = Number(meta.imdbRating);
  const year = meta.year !== undefined && meta.year !== null && String(meta.year) !== '' ? String(meta.year) : String(meta.releaseInfo ?? '');
  const common: VodItem = {
    name,
    title: name,
    plot: String(meta.description ?? ''),
    genre: Array.isArray(meta.genres) ? meta.genres.join(', ') : '',
    year,
    rating: Number.isFinite(rating) ? String(meta.imdbRating) : '',
    rating_5based: Number.isFinite(rating) ? rating / 2 : '',
    source_id: 'cinemeta',
    _cinemetaLogo: webAddress(meta.logo),
    _cinemetaRuntime: String(meta.runtime ?? ''),
    _cinemetaReleaseInfo: String(meta.releaseInfo ?? ''),
    _cinemetaBackground: background,
  };
  if (type === 'movie') {
    const id = `cinemeta-movie-${String(meta.id ?? '')}`;
    return { ...common, stream_id: id, movie_id: id, stream_icon: image, cover: background || poster };
  }
  return { ...common, series_id: `cinemeta-series-${String(meta.id ?? '')}`, cover: image };
}

/** Whether a row is a catalogue title, which is searched for rather than opened. */
export function isCatalogueItem(item: VodItem): boolean {
  return item.source_id === 'cinemeta' || item.source_id === 'tmdb';
}

export interface CatalogueRows {
  items: VodItem[];
  loading: boolean;
}

/**
 * One catalogue of the Cinemeta addon as rows, cut to the limit. It reloads
 * only when the addon's address, the catalogue, the kind, the limit or the
 * genre change.
 */
export function useCinemetaCatalog(
  catalogId: string,
  type: VodKind,
  limit = 20,
  backdrops = false,
  extra: { genre?: string } = {},
  pick?: (metas: CinemetaMeta[]) => CinemetaMeta[],
): CatalogueRows {
  const baseUrl = findCinemetaAddon(readInstalledAddons())?.baseUrl;
  const genre = extra.genre;
  const [state, setState] = useState<CatalogueRows>({ items: [], loading: baseUrl !== undefined });
  useEffect(() => {
    if (baseUrl === undefined) {
      setState({ items: [], loading: false });
      return;
    }
    let live = true;
    setState((current) => ({ items: current.items, loading: true }));
    fetchAddonCatalog(baseUrl, type, catalogId, { limit: String(limit), genre })
      .then((answer) => {
        const metas = Array.isArray(answer.metas) ? (answer.metas as CinemetaMeta[]) : [];
        const chosen = (pick ?? ((m) => m.slice(0, limit)))(metas);
        if (live) setState({ items: chosen.map((meta) => cinemetaRow(meta, type, backdrops)), loading: false });
      })
      .catch(() => live && setState({ items: [], loading: false }));
    return () => {
      live = false;
    };
    // `pick` is a fixed rule of each row.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [baseUrl, catalogId, type, limit, genre, backdrops]);
  return state;
}

export const usePopularCatalog = (type: VodKind) => useCinemetaCatalog('top', type);
export const useNewReleasesCatalog = (type: VodKind) => useCinemetaCatalog('year', type, 20, false, { genre: String(new Date().getFullYear()) });
export const useFeaturedCatalog = (type: VodKind) => useCinemetaCatalog('imdbRating', type);

const heroPick = (metas: CinemetaMeta[]) => metas.filter((m) => webAddress(m.background) !== '').slice(0, 5);
/** The hero: five of the best rated titles that have a backdrop. */
export const useHeroCatalog = (type: VodKind) => useCinemetaCatalog('imdbRating', type, 15, true, {}, heroPick);
