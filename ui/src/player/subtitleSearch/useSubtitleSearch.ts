// The state of the subtitle dialog: the loaded tracks, the chosen language,
// and the search through SubSource or OpenSubtitles down to a loaded file.
// The last automatic SubSource search is kept page-wide for five minutes, so
// reopening the dialog for the same title shows it again without asking.
import i18next from 'i18next';
import { useCallback, useEffect, useRef, useState } from 'react';
import { addToast } from '../../common/toastStore';
import { errorMessage } from '../../common/redact';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ensureOpenSubtitlesToken, searchOpenSubtitles, searchSubsourceMovies, searchSubsourceSubtitles, extractImdbId } from '../../subtitles';
import { Bridge } from '../Bridge';
import type { PlayerTrack } from '../tracks/trackChoice';
import {
  fetchOpenSubtitle, fetchSubsourceArchive, loadArchiveEntry, loadLocalFile, loadTracks, log, openSubtitleRow, subsourceRow,
  type PendingArchive, type ResultRow,
} from './subtitleActions';
import { resolveItemIds, type ItemIds } from './itemIds';
import { cleanSearchTitle, freshSearch, searchCacheKey, trackLanguage, type SearchCacheEntry } from './subtitleRules';
import type { ZipSubtitleEntry } from '../../subtitles';

export type Provider = 'subsource' | 'opensubtitles';
export type SearchView = 'tracks' | 'movies' | 'subtitles' | 'zip-files';
export type Movie = Record<string, unknown>;

export interface SubtitleItem {
  title: string;
  year?: string | number | null;
  seasonNum?: number | null;
  episodeNum?: number | null;
  tmdbId?: string | number | null;
  imdbId?: string | null;
  mediaId?: string | null;
  sourceId?: string | null;
}

let searchCache: SearchCacheEntry<Movie, ResultRow> | null = null;

/** Forgets the remembered search (tests start from nothing). */
export function forgetSubtitleSearch(): void {
  searchCache = null;
}

const yearDigits = (year: SubtitleItem['year']) => String(year ?? '').replace(/\D/g, '').slice(0, 4);
const movieId = (movie: Movie) => String(movie.movieId ?? movie.id ?? '');
const fail = (error: unknown, fallback: string) => (error instanceof Error ? errorMessage(error) : fallback);

function chooseMovie(movies: Movie[], item: SubtitleItem, ids: ItemIds): Movie | null {
  const tmdb = ids.tmdbId ?? '';
  const imdb = extractImdbId(ids.imdbId);
  const same = movies.find((movie) => (tmdb !== '' && String(movie.tmdbId ?? movie.tmdb_id ?? '') === tmdb) || (imdb !== null && extractImdbId(String(movie.imdbId ?? movie.imdb_id ?? '')) === imdb));
  if (same !== undefined) return same;
  if ((item.seasonNum ?? 0) > 0) {
    const series = movies.find((movie) => movie.type === 'tvseries' && Number(movie.season) === item.seasonNum);
    if (series !== undefined) return series;
  }
  return movies[0] ?? null;
}

export function useSubtitleSearch(isOpen: boolean, item: SubtitleItem) {
  const settings = useSettingsStore((s) => s.subtitleSettings);
  const key = String(settings?.subsourceApiKey ?? '').trim();
  const token = String(settings?.openSubtitlesToken ?? '').trim();
  const provider: Provider = settings?.preferredProvider === 'opensubtitles' && token !== '' ? 'opensubtitles' : 'subsource';
  const defaultLanguage = typeof settings?.defaultLanguage === 'string' && settings.defaultLanguage !== '' ? settings.defaultLanguage : 'en';
  const [tracks, setTracks] = useState<PlayerTrack[] | null>(null);
  const [selected, setSelected] = useState(0);
  const [language, setLanguage] = useState('off');
  const [query, setQuery] = useState('');
  const [view, setView] = useState<SearchView>('tracks');
  const [movies, setMovies] = useState<Movie[]>([]);
  const [movie, setMovie] = useState<Movie | null>(null);
  const [results, setResults] = useState<ResultRow[]>([]);
  const [episode, setEpisode] = useState<number | null>(null);
  const [archive, setArchive] = useState<PendingArchive | null>(null);
  const [searching, setSearching] = useState(false);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const armed = useRef('');
  const ids = useRef<ItemIds>({ tmdbId: null, imdbId: null });

  const reloadTracks = useCallback(async () => {
    const list = await loadTracks();
    setTracks(list);
    const current = list.find((track) => track.selected === true);
    setSelected(current?.id ?? 0);
    return current;
  }, []);

  const searchLanguage = language === 'off' ? defaultLanguage : language;

  const showSubtitles = useCallback((rows: ResultRow[]) => {
    setResults(rows);
    const episodes = new Set(rows.map((row) => row.episode));
    setEpisode(item.episodeNum !== null && item.episodeNum !== undefined && episodes.has(item.episodeNum) ? item.episodeNum : null);
    setView('subtitles');
  }, [item.episodeNum]);

  const subsourceSubtitles = useCallback(async (chosen: Movie, lang: string): Promise<ResultRow[] | string> => {
    const answer = await searchSubsourceSubtitles(key, movieId(chosen), lang);
    log('search', `SubSource subtitles of ${movieId(chosen)} in ${lang}: ${answer.success ? answer.subtitles.length : answer.error}`);
    return answer.success ? answer.subtitles.map((row) => subsourceRow(row, lang)) : answer.error;
  }, [key]);

  const searchOpen = useCallback(async (title: string, lang: string) => {
    const session = token !== '' ? token : (await ensureOpenSubtitlesToken(settings, true)).token;
    if (session === '') return setError(i18next.t('subtitles:loginRequiredSearch'));
    if (lang === 'off') return;
    setSearching(true);
    setError(null);
    try {
      const years = yearDigits(item.year) || (/\b(19|20)\d{2}\b/.exec(title)?.[0] ?? '');
      const episodeSearch = (item.seasonNum ?? 0) > 0 || (item.episodeNum ?? 0) > 0;
      const common = { languages: lang, type: episodeSearch ? 'episode' : 'movie', seasonNumber: item.seasonNum, episodeNumber: item.episodeNum };
      const { tmdbId, imdbId } = ids.current;
      const tmdb = tmdbId !== null ? Number(tmdbId) : null;
      let answer = tmdb !== null || imdbId !== null ? await searchOpenSubtitles(session, { ...common, tmdbId: tmdb, imdbId }) : null;
      const cleaned = cleanSearchTitle(title);
      if ((answer === null || !answer.success || answer.subtitles.length === 0) && cleaned !== '') {
        answer = await searchOpenSubtitles(session, { ...common, query: cleaned, year: years !== '' ? Number(years) : null });
      }
      if (answer === null || !answer.success) {
        const message = answer?.success === false && answer.error !== '' ? answer.error : i18next.t('subtitles:openSubtitlesSearchFailed');
        setError(message);
        addToast(message, 'error');
        return;
      }
      if (answer.subtitles.length === 0) return setError(i18next.t('subtitles:noOpenSubtitlesFound', { title: cleaned }));
      showSubtitles(answer.subtitles.map(openSubtitleRow));
    } finally {
      setSearching(false);
    }
  }, [token, settings, item.year, item.seasonNum, item.episodeNum, showSubtitles]);

  const autoSearch = useCallback(async (lang: string) => {
    const cleaned = cleanSearchTitle(item.title);
    if (key === '' || cleaned === '' || lang === 'off') return;
    const cacheKey = searchCacheKey(item.title, yearDigits(item.year), item.seasonNum, lang);
    const cached = freshSearch(searchCache, cacheKey, Date.now());
    if (cached !== null) {
      log('search', `reusing the SubSource search for ${cleaned}`);
      setMovies(cached.movies);
      setMovie(cached.selectedMovie);
      if (cached.view === 'subtitles') showSubtitles(cached.subtitles);
      else setView('movies');
      return;
    }
    setSearching(true);
    setResults([]);
    setError(null);
    try {
      const search = { query: cleaned, year: yearDigits(item.year), type: 'all', season: item.seasonNum ?? null };
      const imdb = ids.current.imdbId;
      let answer = await searchSubsourceMovies(key, { ...search, imdb });
      if (imdb !== null && (!answer.success || answer.movies.length === 0)) answer = await searchSubsourceMovies(key, search);
      if (!answer.success) return setError(answer.error || i18next.t('subtitles:autoSearchFailed'));
      if (answer.movies.length === 0) return setError(i18next.t('subtitles:noMoviesAutoSearch'));
      const chosen = chooseMovie(answer.movies, item, ids.current);
      if (chosen === null) return setError(i18next.t('subtitles:noSuitableMatch'));
      setMovies(answer.movies);
      setMovie(chosen);
      const rows = await subsourceSubtitles(chosen, lang);
      const found = Array.isArray(rows) ? rows : [];
      if (found.length > 0) showSubtitles(found);
      else setView('movies');
      searchCache = { query: cacheKey, movies: answer.movies, selectedMovie: chosen, subtitles: found, view: found.length > 0 ? 'subtitles' : 'movies', timestamp: Date.now() };
    } catch (failure) {
      setError(fail(failure, i18next.t('subtitles:autoSearchFailed')));
    } finally {
      setSearching(false);
    }
  }, [key, item, showSubtitles, subsourceSubtitles]);

  // Opening: the tracks first (their selection names the language), then the automatic search once per title.
  useEffect(() => {
    if (!isOpen) return;
    setTracks(null);
    setView('tracks');
    setArchive(null);
    setError(null);
    setQuery([cleanSearchTitle(item.title), yearDigits(item.year)].filter(Boolean).join(' '));
    void Promise.all([reloadTracks(), resolveItemIds(item)]).then(([current, resolved]) => {
      ids.current = resolved;
      setLanguage(current !== undefined ? trackLanguage(current) || 'off' : 'off');
      const arming = `${item.title}|${String(item.year ?? '')}|${String(item.seasonNum ?? '')}`;
      if (item.title === '' || defaultLanguage === 'off' || armed.current === arming) return;
      armed.current = arming;
      if (provider === 'opensubtitles') void searchOpen(item.title, defaultLanguage);
      else void autoSearch(defaultLanguage);
    });
    // Only a new opening or a new title starts this again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, item.title, item.year, item.seasonNum]);

  const manualSearch = useCallback(async (chosenProvider: Provider = provider) => {
    const text = query.trim();
    if (text === '') return;
    if (chosenProvider === 'opensubtitles') return searchOpen(text, searchLanguage);
    if (key === '') return setError(i18next.t('subtitles:configureApiKey'));
    setSearching(true);
    setError(null);
    try {
      const answer = await searchSubsourceMovies(key, { query: cleanSearchTitle(text), year: yearDigits(item.year), type: 'all', season: item.seasonNum ?? null });
      if (!answer.success) return setError(answer.error || i18next.t('subtitles:searchFailed'));
      if (answer.movies.length === 0) return setError(i18next.t('subtitles:noResultsQuery'));
      setMovies(answer.movies);
      setView('movies');
    } catch (failure) {
      setError(fail(failure, i18next.t('subtitles:searchFailed')));
    } finally {
      setSearching(false);
    }
  }, [provider, query, key, item.year, item.seasonNum, searchOpen, searchLanguage]);

  const chooseMovieRow = useCallback(async (chosen: Movie) => {
    setMovie(chosen);
    setSearching(true);
    setError(null);
    try {
      const rows = await subsourceSubtitles(chosen, searchLanguage);
      if (!Array.isArray(rows)) {
        setError(i18next.t('subtitles:loadSubtitlesFailed2'));
        return setView('tracks');
      }
      if (rows.length === 0) {
        const name = new Intl.DisplayNames(['en'], { type: 'language' }).of(searchLanguage) ?? searchLanguage;
        setError(i18next.t('subtitles:noLangSubtitles', { lang: name.toLowerCase(), title: String(chosen.title ?? query) }));
        return setView('tracks');
      }
      showSubtitles(rows);
      if (searchCache !== null) searchCache = { ...searchCache, selectedMovie: chosen, subtitles: rows, view: 'subtitles' };
    } catch {
      setError(i18next.t('subtitles:loadSubtitlesFailed'));
      setView('tracks');
    } finally {
      setSearching(false);
    }
  }, [subsourceSubtitles, searchLanguage, query, showSubtitles]);

  const finish = useCallback(async (outcome: { ok: true } | { ok: false; error: string }) => {
    if (!outcome.ok) return setError(outcome.error);
    setArchive(null);
    setView('tracks');
    const current = await reloadTracks();
    if (current !== undefined) setLanguage(trackLanguage(current) || 'off');
  }, [reloadTracks]);

  const downloadRow = useCallback(async (row: ResultRow) => {
    setDownloading(row.id);
    setError(null);
    try {
      if (row.openSubtitle !== undefined) {
        if (token === '') {
          setError(i18next.t('subtitles:loginRequired'));
          return addToast(i18next.t('subtitles:loginRequired'), 'error');
        }
        const outcome = await fetchOpenSubtitle(token, row);
        if (!outcome.ok) addToast(outcome.error, 'error');
        return await finish(outcome);
      }
      const answer = await fetchSubsourceArchive(key, row);
      if (!answer.ok) return setError(answer.error);
      if (answer.archive.entries.length === 1) return await finish(await loadArchiveEntry(answer.archive, answer.archive.entries[0]));
      setArchive(answer.archive);
      setView('zip-files');
    } catch (failure) {
      setError(fail(failure, row.openSubtitle !== undefined ? i18next.t('subtitles:downloadFailed') : i18next.t('subtitles:downloadSubtitleFailed2')));
    } finally {
      setDownloading(null);
    }
  }, [token, key, finish]);

  const loadEntry = useCallback(async (entry: ZipSubtitleEntry) => {
    if (archive === null) return;
    setDownloading(entry.fileName);
    try {
      await finish(await loadArchiveEntry(archive, entry));
    } catch (failure) {
      setError(fail(failure, i18next.t('subtitles:extractSubtitleFailed')));
    } finally {
      setDownloading(null);
    }
  }, [archive, finish]);

  const openLocal = useCallback(async () => {
    try {
      if (await loadLocalFile()) await finish({ ok: true });
    } catch (failure) {
      log('load', `local file failed: ${errorMessage(failure)}`);
      setError(i18next.t('subtitles:openLocalFileFailed'));
    }
  }, [finish]);

  const selectTrack = useCallback(async (id: number) => {
    log('select', id > 0 ? `track #${id}` : 'subtitles off');
    await Bridge.setSubtitleTrack(id, { userInitiated: true }).catch((failure: unknown) => log('select', `failed: ${errorMessage(failure)}`));
    const list = await loadTracks();
    for (const track of list) {
      log('tracks', `  #${track.id} [${track.selected === true ? 'SELECTED' : 'not-selected'}][${track.external === true ? 'EXT' : 'EMB'}] codec=${track.codec ?? ''} lang=${track.lang ?? ''} file=${track['external-filename'] ?? '(embedded)'}`);
    }
    const state = await Promise.all(['sid', 'sub-visibility', 'sub-enabled'].map((name) => Bridge.getProperty(name).catch(() => null)));
    log('state', `sid=${String(state[0])} sub-visibility=${String(state[1])} sub-enabled=${String(state[2])}`);
    setTracks(list);
    setSelected(list.find((track) => track.selected === true)?.id ?? 0);
  }, []);

  const removeTrack = useCallback(async (track: PlayerTrack) => {
    const file = track['external-filename'];
    if (typeof file !== 'string') return;
    await Bridge.removeSubtitleFile(file).catch((failure: unknown) => log('load', `remove failed: ${errorMessage(failure)}`));
    await reloadTracks();
  }, [reloadTracks]);

  const switchProvider = useCallback((next: Provider) => {
    if (next === 'opensubtitles' && token === '') return;
    useSettingsStore.getState().setSubtitleSettings({ preferredProvider: next });
    setView('tracks');
    setResults([]);
    if (query.trim() !== '' && (next === 'subsource' ? key !== '' : true)) void manualSearch(next);
  }, [token, key, query, manualSearch]);

  const chooseLanguage = useCallback((code: string) => {
    setLanguage(code);
    setResults([]);
    setError(null);
  }, []);

  return {
    tracks, selected, language, chooseLanguage, query, setQuery, view, setView, movies, movie, results, episode, setEpisode,
    archive, searching, downloading, error, provider, hasKey: key !== '', hasToken: token !== '', searchLanguage,
    manualSearch: () => void manualSearch(), chooseMovie: (m: Movie) => void chooseMovieRow(m), downloadRow: (row: ResultRow) => void downloadRow(row),
    loadEntry: (entry: ZipSubtitleEntry) => void loadEntry(entry), openLocal: () => void openLocal(), selectTrack: (id: number) => void selectTrack(id),
    removeTrack: (track: PlayerTrack) => void removeTrack(track), switchProvider, reloadTracks,
  };
}

export type SubtitleSearch = ReturnType<typeof useSubtitleSearch>;
