// Live reads of the detail pages: the row itself, the facts the metadata
// service adds, the episodes of a series and the names of the sources.
import { useCallback, useEffect, useRef, useState } from 'react';
import { db } from '../data/database';
import { useDbQuery } from '../data/useDbQuery';
import { localizeNativeError } from '../i18n';
import type { Source } from '../common/settings/source';
import { providerTrailerInfo, syncSeriesEpisodes } from '../sources';
import type { VodItem, VodKind } from './browse';
import { lookupDetailFacts, writeBackFacts, type DetailFacts } from './detailLookups';
import { getTmdbClient } from './metadataService';
import { applyVodOverride, useVodOverride } from './metadataOverrides';
import { lacksSeriesFacts, titleFactsOf, type TitleFacts } from './providerFacts';
import { providerInfoOf } from './providerInfo';
import { lookupTvmazeFacts } from './tvmazeFacts';
import type { EpisodeRow } from '../data/watchHistory';

/** The row as the library holds it now, else the row the page was opened with. */
export function useLiveRow(kind: VodKind, row: VodItem): VodItem {
  const table = kind === 'movie' ? 'vodMovies' : 'vodSeries';
  const key = kind === 'movie' ? 'stream_id' : 'series_id';
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  const live = useDbQuery(
    () => (id === undefined ? Promise.resolve([]) : db.query<VodItem>(`SELECT * FROM ${table} WHERE ${key} = $1`, [id]).catch(() => [])),
    [table, key, id],
    undefined,
    0,
    table,
  );
  return live?.[0] ?? row;
}

/** The row with the user's corrections laid over it, following saves. */
export function useCorrectedRow(kind: VodKind, row: VodItem): VodItem {
  return applyVodOverride(row, useVodOverride(row, kind));
}

/**
 * The facts of the metadata service for a title, looked up once per title
 * and key while the page is open; a series the service cannot be asked
 * about (no key, or no match) gets TVmaze's. Failures leave the page with
 * what it has.
 */
export function useDetailFacts(kind: VodKind, row: VodItem, key: string | undefined): { facts: DetailFacts | null; loading: boolean } {
  const [facts, setFacts] = useState<DetailFacts | null>(null);
  const [loading, setLoading] = useState(false);
  const rowRef = useRef(row);
  rowRef.current = row;
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  useEffect(() => {
    setFacts(null);
    if (id === undefined || (key === undefined && kind !== 'series')) return;
    let active = true;
    setLoading(true);
    const current = rowRef.current;
    const providerId = async (): Promise<number | undefined> => {
      const answer = await providerInfoOf('movie', current).catch(() => null);
      const id = Number(providerTrailerInfo(answer?.info ?? {}).tmdbId);
      return Number.isInteger(id) && id > 0 ? id : undefined;
    };
    const lookup = async () => {
      const found = key === undefined ? null : await lookupDetailFacts(kind, current, getTmdbClient(key), new Date(), providerId);
      return found ?? (kind === 'series' ? lookupTvmazeFacts(current) : null);
    };
    lookup()
      .then(async (outcome) => {
        if (!active || outcome === null) return;
        setFacts(outcome.facts);
        await writeBackFacts(kind, current, outcome.updates);
      })
      .catch(() => undefined)
      .finally(() => {
        if (active) setLoading(false);
      });
    return () => {
      active = false;
    };
  }, [kind, id, key]);
  return { facts, loading };
}

/**
 * The provider's own facts of a title: always for a movie, for a series
 * only when its row lacks some (its list answer usually carries them). A
 * failed request leaves the page with what the row has.
 */
export function useProviderFacts(kind: VodKind, row: VodItem): { facts: TitleFacts | null; loading: boolean } {
  const rowRef = useRef(row);
  rowRef.current = row;
  const wanted = () => kind === 'movie' || lacksSeriesFacts(rowRef.current);
  const [state, setState] = useState<{ facts: TitleFacts | null; loading: boolean }>(() => ({ facts: null, loading: wanted() }));
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  useEffect(() => {
    if (!wanted()) {
      setState({ facts: null, loading: false });
      return;
    }
    let active = true;
    setState({ facts: null, loading: true });
    providerInfoOf(kind, rowRef.current)
      .then((answer) => active && setState({ facts: answer === null ? null : titleFactsOf(answer.info), loading: false }))
      .catch(() => active && setState({ facts: null, loading: false }));
    return () => {
      active = false;
    };
    // The row is read through the reference: a live update of it (a look-up written back) does not ask again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, id]);
  return state;
}

export interface SeriesEpisodes {
  episodes: EpisodeRow[];
  seasons: Map<number, EpisodeRow[]>;
  loading: boolean;
  error: string | null;
  refetch(): void;
}

/**
 * The episodes of a provider series: the stored rows live, and once per
 * series fresh ones from its source.
 */
export function useSeriesEpisodes(series: VodItem): SeriesEpisodes {
  const seriesId = series.series_id;
  const sourceId = typeof series.source_id === 'string' ? series.source_id : undefined;
  const stored = useDbQuery(
    () =>
      seriesId === undefined
        ? Promise.resolve([])
        : db
            .query<EpisodeRow>('SELECT * FROM vodEpisodes WHERE series_id = $1 ORDER BY season_num, episode_num', [seriesId])
            .catch(() => []),
    [seriesId],
    undefined,
    0,
    'vodEpisodes',
  );
  const [fetching, setFetching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (seriesId === undefined) return;
    let active = true;
    setError(null);
    setFetching(true);
    void (async () => {
      const source = sourceId === undefined ? undefined : ((await window.storage?.getSource(sourceId))?.data as Source | undefined);
      if (source === undefined) throw new Error('Source not found');
      await syncSeriesEpisodes(source, seriesId);
    })()
      .catch((e: unknown) => {
        if (!active) return;
        const message = e instanceof Error ? e.message : String(e);
        setError(localizeNativeError(message) || message || 'Failed to fetch episodes');
      })
      .finally(() => {
        if (active) setFetching(false);
      });
    return () => {
      active = false;
    };
  }, [seriesId, sourceId, attempt]);
  const episodes = stored ?? [];
  const seasons = new Map<number, EpisodeRow[]>();
  for (const episode of episodes) {
    const season = Number(episode.season_num) || 0;
    const list = seasons.get(season) ?? [];
    list.push(episode);
    seasons.set(season, list);
  }
  for (const list of seasons.values()) list.sort((a, b) => (Number(a.episode_num) || 0) - (Number(b.episode_num) || 0));
  const refetch = useCallback(() => setAttempt((n) => n + 1), []);
  return { episodes, seasons, loading: stored === undefined || (fetching && episodes.length === 0), error, refetch };
}

/** Source id -> name of every source, for badges and sidebar groups. */
export function useSourceNames(): Map<string, string> {
  const [names, setNames] = useState<Map<string, string>>(new Map());
  useEffect(() => {
    let active = true;
    void (async () => {
      const sources = ((await window.storage?.getSources())?.data ?? []) as Source[];
      if (active) setNames(new Map(sources.map((s) => [s.id, String(s.name ?? '')])));
    })().catch(() => undefined);
    return () => {
      active = false;
    };
  }, []);
  return names;
}
