// The user's own corrections of a movie or series (title, year, poster,
// plot, metadata id), kept in `vod_metadata_overrides` and laid over the
// provider's row wherever the title shows. Every field is data: a poster is
// kept only as a web address, and titles and plots are rendered as text.
import { useEffect } from 'react';
import { create } from 'zustand';
import { db } from '../data/database';
import { logError } from '../common/logger';
import { errorMessage } from '../common/redact';
import type { VodItem } from './browse';

export type OverrideMediaType = 'movie' | 'series';

export interface VodMetadataOverride {
  override_key: string;
  media_id: string;
  media_type: OverrideMediaType;
  title: string | null;
  year: string | null;
  poster: string | null;
  plot: string | null;
  tmdb_id: number | null;
  updated_at: number;
}

export type OverrideFields = Partial<Pick<VodMetadataOverride, 'title' | 'year' | 'poster' | 'plot' | 'tmdb_id'>>;

const FIELDS = ['title', 'year', 'poster', 'plot', 'tmdb_id'] as const;

export function overrideKey(mediaId: string, mediaType: OverrideMediaType): string {
  return `${mediaType}:${mediaId}`;
}

/** A poster address the page may show: http or https only, else nothing. */
export function safePosterUrl(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? text : null;
  } catch {
    return null;
  }
}

function cleanField(field: (typeof FIELDS)[number], value: unknown): string | number | null {
  if (value === null || value === undefined) return null;
  if (field === 'tmdb_id') {
    const id = Number(value);
    return Number.isInteger(id) && id > 0 ? id : null;
  }
  if (field === 'poster') return safePosterUrl(value);
  const text = String(value).trim();
  return text === '' ? null : text;
}

interface OverrideStore {
  overrides: Record<string, VodMetadataOverride>;
  hydrated: boolean;
  hydrate(): Promise<void>;
  setOverride(mediaId: string, mediaType: OverrideMediaType, fields: OverrideFields): Promise<VodMetadataOverride>;
  clearOverride(mediaId: string, mediaType: OverrideMediaType): Promise<void>;
}

let hydrating: Promise<void> | null = null;

export const useVodMetadataOverrideStore = create<OverrideStore>((set, get) => ({
  overrides: {},
  hydrated: false,
  hydrate() {
    if (get().hydrated) return Promise.resolve();
    hydrating ??= db.vodMetadataOverrides
      .toArray()
      .then((rows) => {
        const overrides: Record<string, VodMetadataOverride> = {};
        for (const row of rows as unknown as VodMetadataOverride[]) overrides[row.override_key] = row;
        // Saves made while the table was read win over what it held.
        set((state) => ({ overrides: { ...overrides, ...state.overrides }, hydrated: true }));
      })
      .catch((error: unknown) => logError('[Metadata] Reading the title corrections failed:', errorMessage(error)))
      .finally(() => {
        hydrating = null;
      });
    return hydrating;
  },
  async setOverride(mediaId, mediaType, fields) {
    const key = overrideKey(mediaId, mediaType);
    const stored = get().overrides[key];
    const row = { override_key: key, media_id: mediaId, media_type: mediaType, updated_at: Date.now() } as VodMetadataOverride;
    for (const field of FIELDS) {
      const value = Object.hasOwn(fields, field) ? fields[field] : stored?.[field];
      (row as unknown as Record<string, unknown>)[field] = cleanField(field, value);
    }
    await db.vodMetadataOverrides.put(row as unknown as Record<string, unknown>);
    set((state) => ({ overrides: { ...state.overrides, [key]: row } }));
    return row;
  },
  async clearOverride(mediaId, mediaType) {
    const key = overrideKey(mediaId, mediaType);
    await db.vodMetadataOverrides.delete(key);
    set((state) => {
      const overrides = { ...state.overrides };
      delete overrides[key];
      return { overrides };
    });
  },
}));

/** The row with the user's corrections laid over it; the row itself without any. */
export function applyVodOverride<T extends VodItem>(row: T, override: VodMetadataOverride | null | undefined): T {
  if (override === null || override === undefined) return row;
  const copy: VodItem = { ...row };
  if (typeof override.title === 'string' && override.title.trim() !== '') {
    copy.title = override.title;
    copy.name = override.title;
  }
  if (override.year !== null && override.year !== undefined && String(override.year) !== '') copy.year = override.year;
  const poster = safePosterUrl(override.poster);
  if (poster !== null) {
    copy.stream_icon = poster;
    copy.cover = poster;
  }
  if (typeof override.plot === 'string' && override.plot !== '') copy.plot = override.plot;
  if (typeof override.tmdb_id === 'number' && override.tmdb_id > 0) copy.tmdb_id = override.tmdb_id;
  return copy as T;
}

/** The media id and type of a library row: a movie's stream id, a series' series id. */
export function overrideIdOf(row: VodItem, type: OverrideMediaType): string | undefined {
  const id = type === 'movie' ? row.stream_id : row.series_id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** The user's correction of a row, following saves; starts reading the table once. */
export function useVodOverride(row: VodItem, type: OverrideMediaType): VodMetadataOverride | undefined {
  const id = overrideIdOf(row, type);
  const override = useVodMetadataOverrideStore((s) => (id === undefined ? undefined : s.overrides[overrideKey(id, type)]));
  const hydrated = useVodMetadataOverrideStore((s) => s.hydrated);
  useEffect(() => {
    if (!hydrated) void useVodMetadataOverrideStore.getState().hydrate();
  }, [hydrated]);
  return override;
}
