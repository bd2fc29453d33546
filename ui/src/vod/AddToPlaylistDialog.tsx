// "Add to playlist" of a movie page, a series page and an episode card: pick
// a playlist (or name a new one) and, for a series, the episodes. A title the
// playlist holds already is added only when the user says so. Titles and
// names are rendered as text only.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useModalDialog } from '../common/useModalDialog';
import { duplicatesIn, useVodPlaylistsStore, type NewPlaylistItem, type VodPlaylist } from '../vodPlaylists';
import type { VodItem } from './browse';
import { episodeItemOf, movieItemOf, type EpisodeOf } from './playlistEntries';
import { useSourceNames } from './useVodDetail';
import './playlists.css';

/** How long the "selected" chip shows after a select-all, and the dialog stays after adding. */
const CHIP_MS = 500;
const CLOSE_AFTER_ADD_MS = 1200;

export interface AddToPlaylistDialogProps {
  isOpen: boolean;
  onClose(): void;
  movie?: VodItem;
  series?: VodItem;
  seasons?: ReadonlyMap<number, readonly EpisodeOf[]>;
  preselectedEpisode?: EpisodeOf;
  sourceName?: string;
  posterUrl?: string;
}

/** The question for items the playlist holds already, or null when none does. */
export function duplicateQuestion(
  t: (key: string, values?: Record<string, unknown>) => string,
  playlist: VodPlaylist,
  candidates: readonly NewPlaylistItem[],
): string | null {
  const dupes = duplicatesIn(playlist.items, candidates);
  if (dupes.length === 0) return null;
  const name = playlist.name;
  if (candidates[0]?.itemType === 'movie') return t('vod:movieAlreadyInPlaylistMsg', { movie: candidates[0].title, name });
  if (candidates.length === 1) return t('vod:episodeAlreadyInPlaylistMsg', { title: dupes[0].title, name });
  if (dupes.length === candidates.length) return t('vod:allEpisodesAlreadyInPlaylistMsg', { count: candidates.length, name });
  return t('vod:someEpisodesAlreadyInPlaylistMsg', { count: dupes.length, total: candidates.length, name });
}

export function AddToPlaylistDialog(props: AddToPlaylistDialogProps) {
  if (!props.isOpen) return null;
  return <AddToPlaylistContent {...props} />;
}

function AddToPlaylistContent({ onClose, movie, series, seasons, preselectedEpisode, sourceName, posterUrl }: AddToPlaylistDialogProps) {
  const { t } = useTranslation();
  const playlists = useVodPlaylistsStore((s) => s.playlists);
  const modal = useModalDialog();
  const [newName, setNewName] = useState('');
  const [added, setAdded] = useState<string | null>(null);
  const [chip, setChip] = useState<number | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const later = (ms: number, run: () => void) => timers.current.push(setTimeout(run, ms));

  const seasonNumbers = useMemo(() => {
    const numbers = [...(seasons?.keys() ?? [])].sort((a, b) => a - b);
    return numbers.length > 0 ? numbers : [1];
  }, [seasons]);
  const firstSeason = preselectedEpisode ? Number(preselectedEpisode.season_num ?? seasonNumbers[0]) : seasonNumbers[0];
  const [season, setSeason] = useState(firstSeason);
  const [selected, setSelected] = useState<Set<string>>(() =>
    preselectedEpisode
      ? new Set([String(preselectedEpisode.id)])
      : new Set((seasons?.get(firstSeason) ?? []).map((e) => String(e.id))),
  );
  const episodes = seasons?.get(season) ?? [];
  const allEpisodes = useMemo(() => [...(seasons?.values() ?? [])].flat(), [seasons]);

  const flashChip = (next: Set<string>) => {
    setChip(next.size);
    later(CHIP_MS, () => setChip(null));
  };
  const setAll = (list: readonly EpisodeOf[], on: boolean) => {
    const next = new Set(selected);
    for (const episode of list) {
      if (on) next.add(String(episode.id));
      else next.delete(String(episode.id));
    }
    setSelected(next);
    flashChip(next);
  };
  const toggle = (id: string) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setSelected(next);
  };

  const candidates = (): NewPlaylistItem[] => {
    const given = { sourceName, posterUrl };
    if (movie !== undefined) return [movieItemOf(movie, given)];
    if (series === undefined) return [];
    return allEpisodes.filter((e) => selected.has(String(e.id))).map((e) => episodeItemOf(series, e, given));
  };

  const addTo = (playlist: VodPlaylist) => {
    const items = candidates();
    if (items.length === 0) {
      modal.showInfo(t('vod:noEpisodesSelected'), t('vod:selectEpisodesFirst'));
      return;
    }
    const commit = () => {
      useVodPlaylistsStore.getState().addItemsToPlaylist(playlist.id, items);
      setAdded(playlist.name);
      later(CLOSE_AFTER_ADD_MS, onClose);
    };
    const question = duplicateQuestion(t, playlist, items);
    if (question === null) commit();
    else modal.showConfirm(t('vod:movieAlreadyInPlaylistTitle'), question, commit, undefined, t('vod:addAnyway'));
  };
  const createAndAdd = () => {
    if (newName.trim() === '') return;
    const items = candidates();
    if (items.length === 0) {
      modal.showInfo(t('vod:noEpisodesSelected'), t('vod:selectEpisodesFirst'));
      return;
    }
    addTo(useVodPlaylistsStore.getState().createPlaylist(newName));
    setNewName('');
  };

  const title = movie !== undefined ? String(movie.title ?? movie.name ?? '') : String(series?.title ?? series?.name ?? '');
  return (
    <Dialog title={t('vod:addToPlaylist')} onClose={onClose} className="add-to-playlist-dialog" backdrop>
      <p className="add-to-playlist-title">{title}</p>
      {series !== undefined && (
        <section className="add-to-playlist-episodes" aria-label={t('vod:episodes')}>
          <div className="add-to-playlist-season-bar">
            <select aria-label={t('vod:selectSeason')} value={season} onChange={(event) => setSeason(Number(event.target.value))}>
              {seasonNumbers.map((n) => (
                <option key={n} value={n}>
                  {t('vod:seasonNum', { num: n })} ({seasons?.get(n)?.length ?? 0})
                </option>
              ))}
            </select>
            {seasonNumbers.length > 1 && (
              <>
                <button type="button" onClick={() => setAll(allEpisodes, true)}>{t('vod:selectAllSeasons')}</button>
                <button type="button" onClick={() => setAll(allEpisodes, false)}>{t('vod:deselectAllSeasons')}</button>
              </>
            )}
            <button type="button" onClick={() => setAll(episodes, true)}>{t('vod:selectAllEpisodes')}</button>
            <button type="button" onClick={() => setAll(episodes, false)}>{t('vod:deselectAllEpisodes')}</button>
            {chip !== null && <span className="add-to-playlist-chip" role="status">✓ {t('vod:episodesSelected', { count: chip })}</span>}
          </div>
          <ul className="add-to-playlist-episode-list">
            {episodes.map((episode) => {
              const id = String(episode.id);
              const n = Number(episode.episode_num ?? 0);
              return (
                <li key={id}>
                  <label>
                    <input type="checkbox" checked={selected.has(id)} onChange={() => toggle(id)} />
                    <span className="add-to-playlist-episode-number">{n}</span>
                    <span>{episode.title || t('vod:episodeNum', { num: n })}</span>
                  </label>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {added !== null ? (
        <p className="add-to-playlist-added" role="status">✓ {t('vod:addedToPlaylist', { name: added })}</p>
      ) : (
        <>
          <ul className="add-to-playlist-lists">
            {playlists.map((playlist) => (
              <li key={playlist.id}>
                <button type="button" className="add-to-playlist-target" onClick={() => addTo(playlist)}>
                  <span className="add-to-playlist-name">{playlist.name}</span>
                  <span className="add-to-playlist-count">{playlist.items.length}</span>
                </button>
              </li>
            ))}
          </ul>
          <form
            className="add-to-playlist-create"
            onSubmit={(event) => {
              event.preventDefault();
              createAndAdd();
            }}
          >
            <input
              type="text"
              value={newName}
              placeholder={t('vod:playlistNamePlaceholder')}
              aria-label={t('vod:createNewPlaylist')}
              onChange={(event) => setNewName(event.target.value)}
            />
            <button type="submit" disabled={newName.trim() === ''}>{t('vod:createPlaylist')}</button>
          </form>
        </>
      )}
      <modal.ModalComponent />
    </Dialog>
  );
}

/** The "Add to playlist" button of a detail page or an episode card, with its dialog. */
export function AddToPlaylistButton(props: Omit<AddToPlaylistDialogProps, 'isOpen' | 'onClose' | 'sourceName'> & { className: string; label?: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const sourceNames = useSourceNames();
  const { className, label, ...dialog } = props;
  const sourceId = String((props.movie ?? props.series)?.source_id ?? '');
  return (
    <>
      <button type="button" className={className} onClick={() => setOpen(true)}>
        ＋ {label ?? t('vod:addToPlaylist')}
      </button>
      <AddToPlaylistDialog {...dialog} isOpen={open} onClose={() => setOpen(false)} sourceName={sourceNames.get(sourceId) || undefined} />
    </>
  );
}
